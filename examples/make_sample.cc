// Writes the sample system's netmail directory, the files its messages attach, and its
// Binkley-style outbound, dated relative to today so that the ages in the sample report stay
// meaningful whatever the date.
//
//   qln_make_sample SYSTEM_DIR
//
// SYSTEM_DIR gets netmail/ (lower-case *.msg as Linux mail software writes them), outbound/ (the
// attached files) and outb/ with outb.001/ (packets and flow files, as a mailer keeps them).
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "msgbase/header.h"
#include "tests/support/packet_encode.h"

namespace {

namespace fs = std::filesystem;
using qln::MessageHeader;

/// One sample message.
struct SampleMessage {
  const char* file;
  const char* from;
  const char* to;
  const char* subject;
  std::uint16_t toNet, toNode;
  std::uint16_t attributes;
  int daysOld;
  const char* kludges;  ///< kludge lines, each ended by "\r"
  const char* body;
};

constexpr std::uint16_t kOwnNet = 280, kOwnNode = 5;
constexpr std::uint16_t L = qln::attr::Local, F = qln::attr::File, S = qln::attr::Sent,
                        K = qln::attr::KillSent, P = qln::attr::Private;

const SampleMessage kMessages[] = {
    {"1.msg", "Sysop", "Hub Ten", "C:\\OUTBOUND\\NODELIST.Z52 C:\\OUTBOUND\\NODEDIFF.A52", 280,
     10, L | F | K, 12, "\x01INTL 2:280/10 2:280/5\r\x01PID: Tosser 1.0\r", "Weekly files.\r"},
    {"2.msg", "Sysop", "Hub Ten", "Meeting next week", 280, 10, L | P, 20,
     "\x01INTL 2:280/10 2:280/5\r", "Hello, see you on Friday.\rSysop\r"},
    {"3.msg", "Sysop", "Point One", "C:\\OUTBOUND\\POINTS.ZIP", 999, 1, L | F, 3, "",
     "Your point files.\r"},
    {"4.msg", "Sysop", "Faraway Node", "C:\\OUTBOUND\\FARAWAY.ZIP", 105, 42, L | F | K, 30,
     "\x01INTL 1:105/42 2:280/5\r\x01MSGID: 2:280/5 6a1b2c3d\r", "Files for the other zone.\r"},
    {"5.msg", "Sysop", "Point Three", "C:\\OUTBOUND\\MISSING.ZIP C:\\OUTBOUND\\EMPTY.TIC", 280,
     12, L | F, 7, "\x01INTL 2:280/12 2:280/5\r\x01TOPT 3\r", "A missing and an empty file.\r"},
    {"6.msg", "Sysop", "Node Eleven", "C:\\OUTBOUND\\OLDSTUFF.ZIP", 280, 11, L | F | S, 40,
     "\x01INTL 2:280/11 2:280/5\r", "Already sent.\r"},
    {"7.msg", "Sysop", "Node Eleven", "C:\\OUTBOUND\\WEEKLY.ARC", 280, 11, L | F, 0,
     "\x01INTL 2:280/11 2:280/5\r", "Fresh today.\r"},
    {"8.msg", "Sysop", "Stranger", "C:\\OUTBOUND\\UNLISTED.LZH", 633, 260, L | F, 5,
     "\x01INTL 3:633/260 2:280/5\r", "For a system not in the name list.\r"},
    {"9.msg", "Joe Point", "Node Eleven", "C:\\OUTBOUND\\JOESFILE.ZIP", 280, 11, L | F, 2,
     "\x01INTL 2:280/11 2:280/5\r\x01FMPT 2\r", "Attached by a point, not counted.\r"},
    {"10.msg", "Node Eleven", "Sysop", "Re: Meeting", kOwnNet, kOwnNode, S | P, 1,
     "\x01INTL 2:280/5 2:280/11\r", "Thanks.\r"},
};

/// Outbound files and their sizes; MISSING.ZIP is left out on purpose.
struct SampleFile {
  const char* name;
  std::size_t size;
};
const SampleFile kFiles[] = {
    {"nodelist.z52", 154321}, {"nodediff.a52", 12345}, {"points.zip", 2048},
    {"faraway.zip", 1234567}, {"empty.tic", 0},        {"weekly.arc", 45678},
    {"unlisted.lzh", 9999},   {"oldstuff.zip", 777},   {"joesfile.zip", 5555},
    {"hubmail.zip", 33333},   {"longnode.zip", 4321},  {"point3.tic", 512},
    {"faraway2.zip", 2222},
};

/// One file of the outbound: its place, its contents, and how many days ago it was queued.
struct OutboundFile {
  const char* path;
  const char* text;  ///< a flow file's lines; empty for a packet or a flag
  int daysOld;
};
const OutboundFile kOutbound[] = {
    {"outb/0118000a.hlo", "^C:\\OUTBOUND\\HUBMAIL.ZIP\r\n~C:\\OUTBOUND\\OLDMAIL.ZIP\r\n", 4},
    {"outb/0118000d.flo", "C:\\OUTBOUND\\LONGNODE.ZIP\n", 9},
    {"outb/0118000d.bsy", "", 0},
    {"outb/0118000b.req", "FILES\r\n", 1},
    {"outb/0118000c.pnt/00000003.hlo", "#C:\\OUTBOUND\\POINT3.TIC\r\n", 6},
    {"outb.001/0069002a.clo", "C:\\OUTBOUND\\FARAWAY2.ZIP\r\n", 1},
};

qln::LocalTime DaysAgo(int days) {
  std::time_t t = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  std::tm tm{};
  localtime_r(&t, &tm);
  return qln::LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                        tm.tm_min,         tm.tm_sec,     tm.tm_wday};
}

bool WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

/// Dates a file the given number of days back, as if it had been written then.
bool Backdate(const fs::path& p, int days) {
  std::time_t t = std::time(nullptr) - static_cast<std::time_t>(days) * 86400;
  timespec times[2] = {{t, 0}, {t, 0}};
  return ::utimensat(AT_FDCWD, p.c_str(), times, 0) == 0;
}

/// The held netmail packet for Hub Ten: two messages, 25 and 16 days old.
std::string HubTenPacket() {
  std::string p = qln::PacketHeaderBytes({2, kOwnNet, kOwnNode, 0}, {2, 280, 10, 0});
  for (int days : {16, 25}) {
    qln::Text date = qln::MessageDateText(DaysAgo(days));
    qln::AppendPackedMessage(p, {kOwnNet, kOwnNode, 280, 10, L | qln::attr::Hold, date.view(),
                                 "Hub Ten", "Sysop", "Held netmail", "Exported, not picked up.\r"});
  }
  qln::ClosePacket(p);
  return p;
}

/// A destination of an earlier day's run: what waited for it then.
qln::HistoryDestination Earlier(const char* address, const char* name,
                                std::vector<qln::HistoryItem> items) {
  qln::HistoryDestination d;
  d.address = address;
  d.name = name;
  d.flavours = "h";
  for (const qln::HistoryItem& i : items) {
    d.bytes += i.size;
    ++d.files;
  }
  d.items = std::move(items);
  return d;
}

/// Records the runs of the three days before today (at 06:00) in the history database, as the
/// configuration's runs: Faraway Node's file waits all along, Hub Ten collects the day's file
/// every day, Node Eleven's bundle grows. Today's run then has something to compare with.
bool WriteEarlierDays(const std::string& database, const std::string& configuration) {
  for (int days = 3; days >= 1; --days) {
    qln::LocalTime t = DaysAgo(days);
    t.hour = 6;
    t.minute = t.second = 0;
    std::tm tm{};
    tm.tm_year = t.year - 1900;
    tm.tm_mon = t.month - 1;
    tm.tm_mday = t.day;
    tm.tm_hour = 6;
    tm.tm_isdst = -1;
    const std::time_t when = std::mktime(&tm);
    t.utcOffsetMinutes = static_cast<int>(tm.tm_gmtoff / 60);
    qln::HistoryRun run;
    run.time = {static_cast<std::int64_t>(when), qln::IsoTimeText(t).str()};
    run.configuration = configuration;
    const std::string daily = "C:\\OUTBOUND\\DAILY" + std::to_string(days) + ".ZIP";
    run.destinations = {
        Earlier("1:105/42.0", "Faraway Node in zone 1",
                {{'f', "C:\\OUTBOUND\\FARAWAY.ZIP", 1234567}}),
        Earlier("2:280/10.0", "Hub Ten - Sample Valley",
                {{'f', "C:\\OUTBOUND\\HUBMAIL.ZIP", 33333}, {'f', daily, 5000}}),
        Earlier("2:280/11.0", "Node Eleven",
                {{'f', "C:\\OUTBOUND\\WEEKLY.ARC", 45678 - 10000 * days}}),
    };
    for (const qln::HistoryDestination& d : run.destinations) run.totalBytes += d.bytes;
    const qln::HistoryError e = qln::RecordHistoryRun(database, run, qln::kHistoryDefaultDays);
    if (e.failed()) {
      std::fprintf(stderr, "qln_make_sample: %s: %s\n", database.c_str(), e.text.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: qln_make_sample SYSTEM_DIR [HISTORY_DB CONFIGURATION]\n");
    return 2;
  }
  fs::path root = argv[1];
  fs::create_directories(root / "netmail");
  fs::create_directories(root / "outbound");
  fs::create_directories(root / "outb" / "0118000c.pnt");
  fs::create_directories(root / "outb.001");

  for (const SampleMessage& m : kMessages) {
    MessageHeader h;
    h.fromName = m.from;
    h.toName = m.to;
    h.subject = m.subject;
    h.dateText = qln::MessageDateText(DaysAgo(m.daysOld));
    h.toNet = m.toNet;
    h.toNode = m.toNode;
    h.fromNet = kOwnNet;
    h.fromNode = kOwnNode;
    h.attributes = m.attributes;
    std::uint8_t header[qln::kHeaderSize];
    qln::EncodeHeader(h, header);
    std::string bytes(reinterpret_cast<const char*>(header), qln::kHeaderSize);
    bytes += m.kludges;
    bytes += m.body;
    bytes += '\0';
    if (!WriteFile(root / "netmail" / m.file, bytes)) {
      std::fprintf(stderr, "qln_make_sample: cannot write %s\n", m.file);
      return 1;
    }
  }
  for (const SampleFile& f : kFiles) {
    std::string bytes(f.size, '\0');
    for (std::size_t i = 0; i < f.size; ++i) bytes[i] = static_cast<char>('A' + i % 26);
    if (!WriteFile(root / "outbound" / f.name, bytes)) {
      std::fprintf(stderr, "qln_make_sample: cannot write %s\n", f.name);
      return 1;
    }
  }
  bool written = WriteFile(root / "outb" / "0118000a.hut", HubTenPacket());
  for (const OutboundFile& f : kOutbound)
    written = written && WriteFile(root / f.path, f.text) && Backdate(root / f.path, f.daysOld);
  if (!written) {
    std::fprintf(stderr, "qln_make_sample: cannot write the outbound\n");
    return 1;
  }
  if (argc == 4 && !WriteEarlierDays(argv[2], argv[3])) return 1;
  return 0;
}
