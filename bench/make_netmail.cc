// Writes a realistic netmail system for the benchmarks:
//
//   qln_make_netmail DIR N
//
// DIR/netmail holds N stored messages in lower-case names ("17.msg") to about 300 destinations
// over three zones with points, with INTL and TOPT kludges and bodies of varied length; 10% are
// file attaches that name existing files in DIR/outbound, 5% are sent. DIR/qln/NAMES.QLN names
// most destinations (100 of them marked for notification); DIR/QLN.CFG is an unattended
// configuration with the run log on, DIR/NOTIFY.CFG the same with notifications from number 1.
// Every 600th message number is left free, as the mail software leaves gaps where it removed
// sent mail, so that notifications find free numbers far into a full directory; beyond 65535
// the numbers go on as software on Linux writes them.
//
// DIR/outb, DIR/outb.001 and DIR/outb.003 are a Binkley-style outbound of N / 20 nodes over the
// three zones (5,000 at 100,000 messages): each node has a held packet of 1 to 4 messages and a
// flow file naming 1 to 3 of the files in DIR/outbound, every tenth a point directory with a
// point's flow file, every fiftieth a session flag; DIR/OUTBOUND.CFG is QLN.CFG reading it, and
// DIR/JSON.CFG is OUTBOUND.CFG writing its JSON document to DIR/reports/qln.jsn too.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "msgbase/header.h"
#include "tests/support/packet_encode.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDestinations = 300;
constexpr int kOutboundFiles = 400;
constexpr int kNamed = 270;     ///< destinations 0..269 are in the name list
constexpr int kMarked = 100;    ///< of those, 0..99 carry "/WRITEMSG"
constexpr long kGapEvery = 600; ///< message numbers 600, 1200, ... are free

/// A small deterministic generator, so that every run builds the same system.
struct Rng {
  std::uint64_t s = 0x9E3779B97F4A7C15ull;
  std::uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 11);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
};

struct Destination {
  std::uint16_t zone, net, node, point;
};

Destination DestinationOf(int i) {
  // Three zones; every fourth destination is a point of a node.
  std::uint16_t zone = static_cast<std::uint16_t>(1 + i % 3);
  std::uint16_t net = static_cast<std::uint16_t>(100 + (i / 3) % 40);
  std::uint16_t node = static_cast<std::uint16_t>(1 + i / 4);
  std::uint16_t point = static_cast<std::uint16_t>(i % 4 == 3 ? 1 + i % 7 : 0);
  return {zone, net, node, point};
}

std::string AddressText(const Destination& d) {
  return std::to_string(d.zone) + ":" + std::to_string(d.net) + "/" + std::to_string(d.node) +
         "." + std::to_string(d.point);
}

qln::LocalTime DaysAgo(int days, int seconds) {
  std::time_t t = std::time(nullptr) - static_cast<std::time_t>(days) * 86400 - seconds;
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
          tm.tm_wday};
}

bool WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string Config(const fs::path& dir, int firstNumber) {
  const std::string lines[] = {
      "C:\\NETMAIL", "C:\\REPORTS\\HOLD", "Benchmark_hub", "Y", "End of report",
      "2:100/1.0", ".", "SYSOP", "Y", "Y", std::to_string(firstNumber), "0", "0", "Quorlen",
      "Sysop", "Files waiting", "C:\\QLN\\NOTIFY.TPL", "$0181", ""};
  (void)dir;
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

/// Dates a file the given number of seconds back.
bool Backdate(const fs::path& p, long seconds) {
  std::time_t t = std::time(nullptr) - seconds;
  timespec times[2] = {{t, 0}, {t, 0}};
  return ::utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
}

/// Eight hexadecimal digits, as outbound names write them.
std::string Hex8(std::uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

/// A flow file of 1 to 3 lines naming files of the attached-file folder, with the prefixes
/// mailers and tossers write; now and then a line already sent.
std::string FlowFile(Rng& rng, const std::vector<std::string>& files) {
  static const char* const kPrefixes[] = {"", "^", "#", "~"};
  std::string text;
  int lines = 1 + rng.Below(3);
  for (int l = 0; l < lines; ++l)
    text += std::string(kPrefixes[rng.Below(4)]) + "C:\\OUTBOUND\\" +
            files[static_cast<std::size_t>(rng.Below(kOutboundFiles))] + "\r\n";
  return text;
}

/// The outbound of nodes nodes over zones 1 to 3 (zone 2 the own one).
bool WriteOutbound(const fs::path& dir, long nodes, const std::vector<std::string>& files) {
  Rng rng;
  rng.s = 0xD1B54A32D192ED03ull;  // apart from the netmail's, which stays as it was
  const fs::path zoneDirs[] = {dir / "outb.001", dir / "outb", dir / "outb.003"};
  for (const fs::path& z : zoneDirs) fs::create_directories(z);
  for (long i = 0; i < nodes; ++i) {
    const fs::path& zone = zoneDirs[i % 3];
    long k = i / 3;
    auto net = static_cast<std::uint16_t>(100 + k % 200);
    auto node = static_cast<std::uint16_t>(1 + k / 200);
    std::string base = Hex8(static_cast<std::uint32_t>(net) << 16 | node);
    std::string packet = qln::PacketHeaderBytes({2, 100, 1, 0}, {2, net, node, 0});
    int messages = 1 + rng.Below(4);
    for (int m = 0; m < messages; ++m) {
      qln::Text date = qln::MessageDateText(DaysAgo(rng.Below(30), rng.Below(86400)));
      qln::AppendPackedMessage(
          packet, {100, 1, net, node, qln::attr::Private, date.view(), "Sysop", "Benchmark",
                   "Held netmail", "\x01PID: Benchmark 1.0\rA held message.\r"});
    }
    qln::ClosePacket(packet);
    long age = static_cast<long>(rng.Below(30)) * 86400 + rng.Below(86400);
    if (!WriteFile(zone / (base + ".hut"), packet) ||
        !WriteFile(zone / (base + ".flo"), FlowFile(rng, files)) ||
        !Backdate(zone / (base + ".flo"), age))
      return false;
    if (i % 50 == 0 && !WriteFile(zone / (base + ".bsy"), "")) return false;
    if (i % 10 == 0) {
      fs::create_directories(zone / (base + ".pnt"));
      fs::path point =
          zone / (base + ".pnt") / (Hex8(1 + static_cast<std::uint32_t>(i % 7)) + ".hlo");
      if (!WriteFile(point, FlowFile(rng, files)) || !Backdate(point, age)) return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qln_make_netmail DIR N\n");
    return 2;
  }
  fs::path dir = argv[1];
  long n = std::strtol(argv[2], nullptr, 10);
  fs::remove_all(dir);
  for (const char* sub : {"netmail", "outbound", "qln", "reports", "vx"})
    fs::create_directories(dir / sub);

  Rng rng;
  std::vector<std::string> outbound;
  for (int i = 0; i < kOutboundFiles; ++i) {
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 at -O3 sees an overlapping copy in "f" + a temporary string, which cannot overlap
// (its bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    std::string name = "f" + std::to_string(i) + ".zip";
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    std::size_t size = 100 + static_cast<std::size_t>(rng.Below(200000));
    if (!WriteFile(dir / "outbound" / name, std::string(size, 'x'))) return 1;
    outbound.push_back(name);
  }

  std::string names = "; benchmark name list\r\n";
  for (int i = 0; i < kNamed; ++i) {
    names += AddressText(DestinationOf(i)) + " Destination number " + std::to_string(i);
    if (i < kMarked) names += " /WRITEMSG";
    names += "\r\n";
  }
  if (!WriteFile(dir / "qln" / "NAMES.QLN", names)) return 1;
  if (!WriteFile(dir / "qln" / "NOTIFY.TPL",
                 "Hello @NAME,\r\n@BYTES bytes wait for @NODE since @DAYS days (@DATE).\r\n"))
    return 1;
  if (!WriteFile(dir / "QLN.CFG", Config(dir, 0))) return 1;
  if (!WriteFile(dir / "NOTIFY.CFG", Config(dir, 1))) return 1;
  if (!WriteFile(dir / "OUTBOUND.CFG", Config(dir, 0) + "Outbound C:\\OUTB\r\n")) return 1;
  if (!WriteFile(dir / "JSON.CFG",
                 Config(dir, 0) + "Outbound C:\\OUTB\r\nJsonFile C:\\REPORTS\\QLN.JSN\r\n"))
    return 1;

  static const char kWords[] = "the quick brown fox jumps over the lazy dog while files wait ";
  for (long m = 1; m <= n; ++m) {
    int d = rng.Below(kDestinations);
    // Every marked destination gets file attaches early, so that it has a row to notify.
    bool attach = rng.Below(10) == 0 || (m <= kMarked);
    if (m <= kMarked) d = static_cast<int>(m - 1);
    Destination to = DestinationOf(d);
    qln::MessageHeader h;
    h.fromName = "Sysop";
    h.toName = "Destination " + std::to_string(d);
    h.dateText = qln::MessageDateText(DaysAgo(rng.Below(60), rng.Below(86400)));
    h.toNet = to.net;
    h.toNode = to.node;
    h.fromNet = 100;
    h.fromNode = 1;
    h.attributes = qln::attr::Local | qln::attr::Private;
    if (rng.Below(20) == 0 && m > kMarked) h.attributes |= qln::attr::Sent;
    std::string subject = "Netmail number " + std::to_string(m);
    if (attach) {
      h.attributes |= qln::attr::File;
      subject.clear();
      int files = 1 + rng.Below(3);
      for (int f = 0; f < files; ++f) {
        if (f) subject += ' ';
        subject += "C:\\OUTBOUND\\" + outbound[static_cast<std::size_t>(rng.Below(kOutboundFiles))];
      }
    }
    h.subject = subject;
    std::uint8_t header[qln::kHeaderSize];
    qln::EncodeHeader(h, header);
    std::string bytes(reinterpret_cast<const char*>(header), qln::kHeaderSize);
    bytes += "\x01INTL " + std::to_string(to.zone) + ":" + std::to_string(to.net) + "/" +
             std::to_string(to.node) + " 2:100/1\r";
    if (to.point) bytes += "\x01TOPT " + std::to_string(to.point) + "\r";
    bytes += "\x01MSGID: 2:100/1 " + std::to_string(0x10000000 + m) + "\r";
    bytes += "\x01PID: Benchmark 1.0\r";
    int lines = 1 + rng.Below(40);
    for (int l = 0; l < lines; ++l) {
      int len = 10 + rng.Below(65);
      for (int c = 0; c < len; ++c) bytes += kWords[(l * 7 + c) % (sizeof kWords - 1)];
      bytes += '\r';
    }
    bytes += "--- Benchmark\r * Origin: Benchmark hub (2:100/1)\r";
    bytes += '\0';
    long number = m + (m - 1) / (kGapEvery - 1);
    if (!WriteFile(dir / "netmail" / (std::to_string(number) + ".msg"), bytes)) return 1;
  }
  if (!WriteOutbound(dir, n / 20, outbound)) return 1;
  return 0;
}
