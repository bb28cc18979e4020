// The configuration of a run: the 19 positional lines, the keyword lines after them, and where
// the file was found.
#pragma once

#include <cstdint>
#include <vector>

#include "msgbase/address.h"
#include "util/text.h"

namespace qln {

/// One Outbound line: a Binkley-style outbound directory and the zone of the files in it that
/// have no zone in their names.
struct OutboundSetting {
  Text dir;
  std::uint16_t zone = 0;  ///< 0: the own zone (of line 6)
};

/// One FileBox line: the directory whose files wait for one address.
struct FileBoxSetting {
  NodeAddress address;
  Text dir;
};

/// The values of the configuration file, in file order, and where the file was found.
struct Settings {
  std::string configPath;   ///< the path as found, whole
  Text searchVariable;      ///< "QLN" or "PATH"
  Text netmailDir;          ///< 1; prepared by the scan: "\" appended, upper-cased
  Text reportBaseName;      ///< 2
  Text reportTitle;         ///< 3
  char keepLog = 0;         ///< 4: "Y"/"y" keeps the run log; 0 when the line is empty
  Text closingText;         ///< 5
  Text ownAddress;          ///< 6
  Text thousandsSeparator;  ///< 7: one character, or empty for no grouping
  Text attachSender;        ///< 8: up to 35, upper-cased
  bool showReportDate = false;  ///< 9
  bool showUnlisted = false;    ///< 10
  std::int32_t notifyFirstNumber = 0;  ///< 11
  std::int32_t notifyMinBytes = 0;     ///< 12
  std::int32_t notifyMinDays = 0;      ///< 13
  Text notifyFrom;          ///< 14: up to 35
  Text notifyTo;            ///< 15: up to 35
  Text notifySubject;       ///< 16: up to 70
  Text notifyTemplate;      ///< 17: up to 79
  std::uint16_t notifyAttributes = 0;  ///< 18: low 16 bits
  Text notifyFlags;         ///< 19: up to 80

  // Keyword lines after line 19; each is empty or off when its keyword is absent.
  std::vector<OutboundSetting> outbounds;  ///< Outbound, in file order; a line without a
                                           ///< directory drops those before it
  std::vector<Text> fileBoxDirs;  ///< FileBoxes: directories of one box per address, in file
                                  ///< order; a line without a directory drops those before it
  std::vector<FileBoxSetting> fileBoxes;  ///< FileBox: one address's box each, in file order
  std::int32_t notifyEvery = 0;  ///< NotifyEvery: days between two notifications of a
                                 ///< destination; 0: every run
  std::int32_t codePage = 437;   ///< Codepage: how the display draws codes 128 to 255; 0: 437
  Text jsonFile;                 ///< JsonFile: where each run writes its JSON document; empty:
                                 ///< none
  Text dataDir;  ///< DataDir: the directory of the list file and the notification records;
                 ///< empty: c:\vx (notify/data_files.h gives their paths)
};

}  // namespace qln
