// The caret form of control characters.
#include "util/caret.h"

#include <gtest/gtest.h>

namespace qln {
namespace {

TEST(CaretForm, ControlCharactersAndTheirForms) {
  struct Case {
    char c;
    const char* form;
  };
  // Adding 64 to the code gives the second character: 27 becomes 91, the '['. The value 127 is
  // handled apart, as '?'.
  for (Case k : {Case{'\x01', "^A"}, Case{'\0', "^@"}, Case{'\x1b', "^["}, Case{'\x1f', "^_"},
                 Case{'\x7f', "^?"}}) {
    EXPECT_TRUE(IsControlCharacter(k.c)) << int(k.c);
    EXPECT_EQ(CaretForm(k.c).view(), k.form) << int(k.c);
  }
  // Where char is signed, '\x80' and '\xff' are negative; the unsigned comparison keeps them from
  // counting as below 32.
  for (char c : {' ', 'A', '~', '\x80', '\xff'}) EXPECT_FALSE(IsControlCharacter(c)) << int(c);
}

}  // namespace
}  // namespace qln
