// The state of one run, in one place: everything the program keeps from start to end.
#pragma once

#include <cstdint>

#include "console/colours.h"
#include "console/console.h"
#include "console/report_files.h"
#include "console/runlog.h"
#include "msgbase/address.h"
#include "msgbase/reader.h"
#include "platform/machine.h"
#include "report/hold_table.h"
#include "report/name_list.h"
#include "startup/settings.h"
#include "terminal/interpreter.h"
#include "util/text.h"

namespace qln {

/// One run of the program.
struct Run {
  Machine machine;          ///< file layer, clock, screen, display, keys, speaker
  Terminal terminal;        ///< the interpreter and the music settings
  Settings settings;
  Pager pager;
  ReportFiles reports;
  RunLog log;
  ColourScheme colours;
  AddressTables addresses;
  NameList names;
  HoldTable hold;
  MessageSummary summary;
  LineSlots slots;
  ReadBuffer readBuffer;    ///< one stored message as read

  bool reportToFiles = false;
  bool notifyEnabled = false;
  std::uint16_t pointNet = 0;
  Text reportTitle;
  std::uint32_t messageFilesFound = 0;
  std::int64_t totalBytes = 0;
  std::int32_t totalFiles = 0;
};

/// The interpreter's view of the run's screen and speaker.
inline TerminalIo IoOf(Run& run) { return TerminalIo{run.machine.screen, run.machine.speaker}; }

}  // namespace qln
