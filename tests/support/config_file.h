// A configuration file as a test writes it: the 19 lines by name, each with a value most tests
// can use, and keyword lines after them.
#pragma once

#include <string>
#include <vector>

namespace qln::test_support {

/// The lines of a configuration file, in their order.
struct ConfigFile {
  std::string netmailDir = "C:\\NET";            ///< 1
  std::string reportBaseName = "C:\\OUT\\HOLD";  ///< 2
  std::string reportTitle;                       ///< 3
  std::string keepLog = "Y";                     ///< 4
  std::string closingText = "Bye_now";           ///< 5
  std::string ownAddress = "2:280/1.0";          ///< 6
  std::string separator = ".";                   ///< 7
  std::string attachSender = "Sysop";            ///< 8
  std::string showReportDate = "Y";              ///< 9
  std::string showUnlisted = "Y";                ///< 10
  std::string notifyFirstNumber = "0";           ///< 11
  std::string notifyMinBytes = "0";              ///< 12
  std::string notifyMinDays = "0";               ///< 13
  std::string notifyFrom = "Sysop";              ///< 14
  std::string notifyTo = "Sysop";                ///< 15
  std::string notifySubject = "Files waiting";   ///< 16
  std::string notifyTemplate;                    ///< 17
  std::string notifyAttributes = "0";            ///< 18
  std::string notifyFlags;                       ///< 19
  std::vector<std::string> keywordLines;         ///< after line 19, such as "Outbound C:\\OUTB"

  /// The file's bytes: every line ended by CR LF.
  std::string Text() const {
    const std::string lines[19] = {
        netmailDir,        reportBaseName, reportTitle,      keepLog,        closingText,
        ownAddress,        separator,      attachSender,     showReportDate, showUnlisted,
        notifyFirstNumber, notifyMinBytes, notifyMinDays,    notifyFrom,     notifyTo,
        notifySubject,     notifyTemplate, notifyAttributes, notifyFlags};
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    for (const std::string& l : keywordLines) s += l + "\r\n";
    return s;
  }
};

}  // namespace qln::test_support
