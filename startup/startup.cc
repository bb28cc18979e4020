// The entry point: the modules started, the one exit path set around everything, the
// configuration found and read, the report run between hiding and restoring the cursor.
#include "startup/startup.h"

#include <new>

#include "console/console.h"
#include "console/cursor.h"
#include "console/errors.h"
#include "console/failures.h"
#include "dosfs/dosaccess.h"
#include "dosfs/dosenv.h"
#include "dosfs/doserror.h"
#include "dosfs/dospath.h"
#include "dosfs/dossearch.h"
#include "pc/codepage.h"
#include "pc/display.h"
#include "report/json_document.h"
#include "report/run_sequence.h"
#include "report/run_state.h"
#include "startup/check.h"
#include "startup/config.h"
#include "startup/history_command.h"
#include "startup/options.h"
#include "util/numbers.h"

namespace qln {

namespace {

/// Exit statuses: a finished report (or N at a pause) 0, a fatal error or an "Error ...,
/// exiting..." stop 1 (kFatalStatus), no configuration file or a wrong command line 2.
constexpr int kStatusDone = 0;
constexpr int kStatusWrongCommandLine = 2;

/// Failures of the platform itself end as runtime errors: out of memory is 203, any other
/// exception (from the language's library: a length or range fault in the first place) 201.
constexpr std::uint16_t kOutOfMemory = 203;
constexpr std::uint16_t kLibraryFault = 201;

/// Brings the display up to date before the speaker waits through a tone.
void RefreshBeforeTone(void* context) {
  Machine& m = *static_cast<Machine*>(context);
  RefreshDisplay(m.display, m.screen, m.speaker, true);
}

void StartModules(Run& run, const StartOptions& options) {
  Machine& m = run.console.machine;
  run.console.screenUnseen = run.documentToOutput;
  if (options.realMachine && run.documentToOutput) {
    // Standard output is the document's: the screen model is kept at its usual 25 rows, so that
    // the run is the same on any terminal, and nothing is drawn, sounded or read from the keys.
    InitScreen(m.screen, 25);
    StartHiddenDisplay(m.display, m.screen);
  } else if (options.realMachine) {
    InitScreen(m.screen, DetectScreenRows());
    StartDisplay(m.display, m.screen, m.keys);
    OpenSpeaker(m.speaker);
    m.speaker.beforeWait = RefreshBeforeTone;
    m.speaker.waitContext = &m;
  }
  ResetTerminal(run.console.terminal, IoOf(run.console));
}

void ShowUsage(Run& run) {
  Console& con = run.console;
  ClearWindow(con.machine.screen);
  ConsoleWriteLine(con, "\x1b[1;33mUsage : QLN.EXE without parameters searches for QLN.CFG");
  ConsoleWriteLine(con, "\x1b[1;33m        QLN.EXE QLN1.CFG searches for QLN1.CFG");
  ConsoleWriteLine(con, "\x1b[1;33m        QLN.EXE QLN2.CFG searches for QLN2.CFG");
  ConsoleWriteLine(con, "\x1b[1;33m        and so on...");
}

/// The display's code page as the configuration asks; one the host does not know leaves 437 and
/// is a failure the scheduler hears of.
void UseCodePage(Run& run) {
  const std::int32_t n = run.settings.codePage;
  if (LoadCodePage(run.console.machine.screen.font, n)) return;
  ReportFailure(run.console.failures, run.settings.configPath,
                Text("code page ") + NumberToText(n).view() +
                    " is not known on this system; code page 437 is shown");
}

/// A run that never draws the screen (a wrong command line, --check) still tells standard error
/// what failed; the display is never started, so nothing else is written.
void PlainDiagnostics(Run& run, const StartOptions& options) {
  if (options.realMachine) run.console.machine.display.mode = DisplayMode::Transcript;
}

int RunConfigured(Run& run, int argc, const char* const* argv, const StartOptions& options,
                  bool& configured) {
  // The environment is read once, before anything looks at it; a file layer that was given its
  // drives already (a test's) keeps them.
  Machine& m = run.console.machine;
  m.environment = ReadEnvironment();
  if (!m.fs.drivesTaken) DosTakeDrives(m.fs, m.environment);
  const CommandLine line = ReadCommandLine(argc, argv);
  // A question about the program is answered on standard output before the screen starts.
  if (!line.answer.empty()) {
    WritePlainOutput(line.answer);
    return kStatusDone;
  }
  if (!line.problem.empty()) {
    PlainDiagnostics(run, options);
    ReportFailure(run.console.failures, line.badArgument, line.problem);
    ReportFailure(run.console.failures, "", ShortUsage());
    return kStatusWrongCommandLine;
  }
  Text name = line.configName.empty() ? Text("QLN.CFG") : Text(line.configName);
  if (line.mode == RunMode::kHistory) {
    PlainDiagnostics(run, options);
    std::string out;
    const int status = ShowHistory(run, name, {line.addresses, line.json, line.reset}, out);
    if (options.realMachine) WritePlainOutput(out);
    return status;
  }
  if (line.mode == RunMode::kCheck) {
    PlainDiagnostics(run, options);
    std::string out;
    const int status = CheckConfiguration(run, name, out);
    if (options.realMachine) WritePlainOutput(out);
    return status;
  }
  run.settings.notify.dryRun = line.mode == RunMode::kDryRun;
  run.documentToOutput = line.json;
  StartModules(run, options);
  run.settings.searchVariable = SearchVariable(run.console.machine.environment);
  run.settings.configPath = FindConfiguration(run, name);
  if (run.settings.configPath.empty()) {
    ShowUsage(run);
    // From cron the usage text goes unseen: standard error names the file that was not found.
    ReportNoConfiguration(run, name);
    return kStatusNoConfiguration;
  }
  configured = true;
  ConfigReading reading;
  ReadConfiguration(run, run.settings.configPath, &reading);
  ReportConfigMistakes(run, run.settings.configPath, reading);
  UseCodePage(run);
  HideCursor(run.console);
  RunHoldReport(run);
  NormalCursor(run.console);
  return kStatusDone;
}

/// --json: the document of the run as it ended goes to standard output, after standard error has
/// had its lines (it holds them too). Standard output that cannot take it ends the run as failed.
int WriteDocumentToOutput(Run& run, int status) {
  if (run.console.machine.display.mode == DisplayMode::None) return status;  // a test reads it
  if (WritePlainOutput(JsonDocument(run, status))) return status;
  const Text error = FatalErrorText(run.console, 101);
  WriteDiagnostics(run.console.machine.display, Text("qln: standard output: ") + error + "\n");
  return kFatalStatus;
}

}  // namespace

Text SearchVariable(const Environment& env) { return env.qln.empty() ? Text("PATH") : Text("QLN"); }

std::string_view SearchList(const Run& run) {
  return DirectoryList(run.console.machine.environment, run.settings.searchVariable.view());
}

std::string FindConfiguration(Run& run, std::string_view name) {
  return FileSearch(run.console.machine.fs, name, SearchList(run));
}

void ReportNoConfiguration(Run& run, std::string_view name) {
  DosFs& fs = run.console.machine.fs;
  ReportFailure(run.console.failures, name, ErrorTextFor(run.console, kFileNotFound));
  // The configuration the package's service runs on: named, never run in its place.
  constexpr std::string_view kPackageConfiguration = "/etc/qln/QLN.CFG";
  const PathAccess package = DosAccess(fs, kPackageConfiguration);
  if (package.exists && !package.directory)
    ReportFailure(run.console.failures, "",
                  Text("the package's configuration is ") + kPackageConfiguration + ": qln " +
                      kPackageConfiguration);
}

int RunProgram(Run& run, int argc, const char* const* argv, const StartOptions& options) {
  // Every end of the program, orderly or not, leaves this block and then goes through the exit
  // path exactly once.
  FatalError fatal{};
  bool failed = false;
  bool configured = false;
  int status = kStatusDone;
  try {
    status = RunConfigured(run, argc, argv, options, configured);
  } catch (const FatalError& f) {
    fatal = f;
    failed = true;
  } catch (const ProgramEnd& end) {
    status = end.status;
  } catch (const std::bad_alloc&) {
    fatal = FatalError{kOutOfMemory, kSrcPlatform, 0};
    failed = true;
  } catch (...) {
    fatal = FatalError{kLibraryFault, kSrcPlatform, 0};
    failed = true;
  }
  status = ExitHandler(run.console, failed ? &fatal : nullptr, failed ? kFatalStatus : status);
  if (run.documentToOutput && configured) status = WriteDocumentToOutput(run, status);
  return status;
}

}  // namespace qln
