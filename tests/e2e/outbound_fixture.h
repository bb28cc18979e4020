// What the end-to-end tests of the outbound share: packets of held messages, files dated by
// hand, and report rows laid out as the report lays them out.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/packet_encode.h"

namespace qln::e2e {

/// A packet from 2:280/1 to 2:280/10 of held messages with the given date texts.
inline std::string Packet(const std::vector<std::string>& dates) {
  std::string p = PacketHeaderBytes({2, 280, 1, 0}, {2, 280, 10, 0});
  for (const std::string& d : dates)
    AppendPackedMessage(p, {280, 1, 280, 10, 0x0201, d, "Joe", "Sysop", "Hello", "Text\r"});
  ClosePacket(p);
  return p;
}

/// The unix time of noon of the given day (local time).
inline std::time_t Noon(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

/// Sets a file's modification time to noon of the given day (local time).
inline void Date(const std::string& path, int year, int month, int day) {
  timespec times[2] = {{Noon(year, month, day), 0}, {Noon(year, month, day), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

/// A report row: the label, the age in days, the bytes and the files in their columns.
inline std::string Row(const std::string& label, const std::string& age, const std::string& bytes,
                       const std::string& files) {
  return " " + label + std::string(51 - label.size(), ' ') + " " +
         std::string(3 - age.size(), ' ') + age + " " + std::string(15 - bytes.size(), ' ') +
         bytes + std::string(6 - files.size(), ' ') + files;
}

/// The totals line: the bytes and files end where a row's do.
inline std::string Totals(const std::string& bytes, const std::string& files) {
  return " Total" + std::string(66 - bytes.size(), ' ') + bytes +
         std::string(6 - files.size(), ' ') + files;
}

}  // namespace qln::e2e
