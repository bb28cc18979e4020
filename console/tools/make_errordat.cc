// Builds the error text file from its readable table: 214 records of 36 bytes, record k holding
// the text of error number k + 1 as a length byte and 35 bytes of text, NUL-padded.
//
//   qln_make_errordat <table> <output>
//
// Table lines are "number<TAB>text"; empty lines and lines beginning with "#" are skipped.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 214;
constexpr std::size_t kTextWidth = 35;
constexpr const char* kGenericText = "Unknown error";

int Fail(const std::string& table, int lineNo, const std::string& why) {
  std::cerr << table << ":" << lineNo << ": " << why << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qln_make_errordat <table> <output>\n";
    return 2;
  }
  std::string table = argv[1];
  std::ifstream in(table, std::ios::binary);
  if (!in) return Fail(table, 0, "cannot be read");

  std::vector<std::string> texts(kRecords + 1);
  std::vector<bool> given(kRecords + 1, false);
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) return Fail(table, lineNo, "expected number<TAB>text");
    int number = 0;
    for (std::size_t i = 0; i < tab; ++i) {
      if (line[i] < '0' || line[i] > '9') return Fail(table, lineNo, "bad error number");
      number = number * 10 + (line[i] - '0');
      if (number > kRecords) return Fail(table, lineNo, "error number above 214");
    }
    if (number < 1) return Fail(table, lineNo, "error number below 1");
    if (given[number]) return Fail(table, lineNo, "error number given twice");
    std::string text = line.substr(tab + 1);
    if (text.size() > kTextWidth) return Fail(table, lineNo, "text longer than 35 characters");
    texts[number] = text;
    given[number] = true;
  }

  std::string out;
  for (int n = 1; n <= kRecords; ++n) {
    std::string text = given[n] ? texts[n] : kGenericText;
    out += static_cast<char>(text.size());
    out += text;
    out.append(kTextWidth - text.size(), '\0');
  }
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  file.write(out.data(), static_cast<std::streamsize>(out.size()));
  if (!file.flush()) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
