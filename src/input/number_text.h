// The number rule: how every text the program reads becomes a double.
#pragma once

#include <string_view>

namespace tavrok {

// The value of a number text (bytes of code page 437).
//
// Never refuses: a text that holds no number gives 0. Blanks, tabs, LFs and CRs are skipped inside
// the decimal form; "&H", "&O" and "&" introduce hexadecimal and octal forms. At most 18
// significant digits count. Ends the run through the fatal error report with "Overflow" for a value
// beyond the largest double and with "Type mismatch" for a misused "%" or "&" suffix.
double number_from_text(std::string_view text);

}  // namespace tavrok
