// <regex> for the tests, without GCC 12's false warning inside it.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 with the sanitizers at -O2 sees an uninitialized std::function inside the regex
// compiler's own states, which it initializes (its bug 105616).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif
