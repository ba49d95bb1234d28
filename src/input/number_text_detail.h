// The two halves of the number rule, exposed so that tests can compare them. Everything else uses
// number_from_text (number_text.h), which takes the fast path when it applies and the full rule
// otherwise.
#pragma once

#include <string_view>

namespace tavrok {

// The full number rule: skipping, sign, mantissa, exponent, suffixes, hexadecimal and
// octal forms, 18 significant digits, correctly rounded to the nearest double. Ends the run with
// "Overflow" for a value beyond the largest double and "Type mismatch" for a misused "%" or "&"
// suffix.
double number_from_text_exact(std::string_view text);

// The fast path: applies only to a text made of digits with at most one point and nothing else (no
// blank, sign, exponent or suffix), with at most 15 significant digits that need a scaling by at
// most 10^22. Then sets `value` to the same double as number_from_text_exact and returns true;
// otherwise returns false and leaves `value` alone. Never ends the run.
bool number_from_text_fast(std::string_view text, double& value);

}  // namespace tavrok
