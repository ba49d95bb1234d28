// The two ways of filling one digit field, exposed so that tests, benchmarks and the fuzzer can
// compare them. format_with_template (field_template.h) uses append_digit_field, which takes the
// fast path when it can vouch for its result and the exact rule otherwise.
//
// A digit field's shape: `integer_places` (P, the "#" before the point), `decimals` (D, the "#"
// after it) and `has_point`. Every function here requires a shape that a template can hold:
// 0 <= P, 0 <= D, P + D + (has_point ? 1 : 0) <= 24, D == 0 without a point, and at least one "#"
// (P >= 1 without a point, D >= 1 with one).
#pragma once

#include <string>

namespace tavrok {

// The exact rule: the 16-significant-digit decimal form of |x|, rounded half away from zero to the
// field's decimals, placed with its sign, "0" and overflow marks. An infinity or a NaN gives "%"
// followed by the field as the template writes it ("%##.##").
void append_digit_field_exact(double x, int integer_places, int decimals, bool has_point,
                              std::string& out);

// The fast path: rounds |x| * 10^D in binary. When it cannot guarantee the exact rule's result
// (x close to a rounding half, too large, not finite, overflowing its field, more than 15 decimals)
// it appends nothing and returns false; otherwise it appends exactly what
// append_digit_field_exact would and returns true.
bool append_digit_field_fast(double x, int integer_places, int decimals, bool has_point,
                             std::string& out);

// The fast path, falling back on the exact rule.
void append_digit_field(double x, int integer_places, int decimals, bool has_point,
                        std::string& out);

}  // namespace tavrok
