// The environment read from the process once; PATH turned into DOS form.
#include "dosfs/dosenv.h"

#include <cstdlib>

namespace qln {

namespace {

/// The value of an environment variable; empty when unset.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

/// A host directory list (":" between entries) in DOS form (";" between them). An empty host
/// entry means the current directory; DOS has no empty entries, so it says ".".
std::string InDosForm(const std::string& text) {
  if (text.empty()) return std::string();
  std::string dos;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(':', start);
    std::string_view entry = std::string_view(text).substr(start, end - start);
    if (start > 0) dos += ';';
    dos += entry.empty() ? std::string_view(".") : entry;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return dos;
}

}  // namespace

Environment ReadEnvironment() {
  Environment env;
  env.qln = Variable("QLN");
  env.path = InDosForm(Variable("PATH"));
  env.pointNet = Variable("POINTNET");
  env.threads = Variable("QLN_THREADS");
  env.lockWait = Variable("QLN_LOCK_WAIT");
  std::string name = "QLN_DRIVE_X";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    name.back() = letter;
    env.drives[static_cast<unsigned char>(letter - 'A')] = Variable(name.c_str());
  }
  return env;
}

std::string_view DirectoryList(const Environment& env, std::string_view variable) {
  if (variable == "QLN") return env.qln;
  if (variable == "PATH") return env.path;
  return std::string_view();
}

}  // namespace qln
