// The two ways of filling one digit field, exposed so that tests, benchmarks and the fuzzer can
// compare them. format_with_template (field_template.h) uses append_digit_field, which takes the
// fast path when it can vouch for its result and the exact rule otherwise.
//
// A digit field's shape: `integer_places` (P, the "#" before the point), `decimals` (D, the "#"
// after it) and `has_point`. Every function here requires a shape that a template can hold:
// 0 <= P, 0 <= D, P + D + (has_point ? 1 : 0) <= 24, D == 0 without a point, and at least one "#"
// (P >= 1 without a point, D >= 1 with one).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace tavrok {

// The exact rule: the 16-significant-digit decimal form of |x|, rounded half away from zero to the
// field's decimals, placed with its sign, "0" and overflow marks. An infinity or a NaN gives "%"
// followed by the field as the template writes it ("%##.##").
void append_digit_field_exact(double x, int integer_places, int decimals, bool has_point,
                              std::string& out);

// The fast path: rounds |x| * 10^D in binary (fast_field::fill below). When it cannot guarantee the
// exact rule's result (x close to a rounding half, too large, not finite, overflowing its field,
// more than 15 decimals) it appends nothing and returns false; otherwise it appends exactly what
// append_digit_field_exact would and returns true.
bool append_digit_field_fast(double x, int integer_places, int decimals, bool has_point,
                             std::string& out);

// The fast path, falling back on the exact rule.
void append_digit_field(double x, int integer_places, int decimals, bool has_point,
                        std::string& out);

// The fast path itself, inline so that a caller whose field shapes are constants (the listing
// line) gets it folded for those shapes; append_digit_field_fast is the same code with the shape
// as given.
namespace fast_field {

// The powers of ten the fast path scales by: exact as doubles and as integers.
inline constexpr int fast_max_decimals = 15;
inline constexpr double power_of_ten[fast_max_decimals + 1] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
inline constexpr std::array<std::uint64_t, fast_max_decimals + 1> integer_power_of_ten = [] {
    std::array<std::uint64_t, fast_max_decimals + 1> a{};
    std::uint64_t p = 1;
    for (std::uint64_t& e : a) {
        e = p;
        p *= 10;
    }
    return a;
}();

// The fast path takes only y = |x| * 10^D below this (about 1.8e13, so below 10^14).
inline constexpr double fast_limit = 0x1p44;

// Bound on |y - v * 10^D| relative to y, where v is the 16-digit decimal form of |x| (see fill).
inline constexpr double fast_margin = 7e-16;

// "00" to "99".
inline constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> a{};
    for (int i = 0; i < 100; ++i) {
        a[2 * i] = static_cast<char>('0' + i / 10);
        a[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return a;
}();

// Writes the two digits of `pair` (0 to 99) just before `end`; returns where they start.
inline char* write_pair_before(char* end, std::uint64_t pair) {
    end -= 2;
    end[0] = digit_pairs[2 * pair];
    end[1] = digit_pairs[2 * pair + 1];
    return end;
}

// Writes the `count` digits of n, leading zeros included, ending just before `end`.
inline char* write_digits_before(char* end, std::uint64_t n, int count) {
    for (; count >= 2; count -= 2) {
        const std::uint64_t q = n / 100;
        end = write_pair_before(end, n - q * 100);
        n = q;
    }
    if (count == 1) *--end = static_cast<char>('0' + n % 10);
    return end;
}

// Writes the digits of n > 0 ending just before `end`.
inline char* write_number_before(char* end, std::uint64_t n) {
    while (n >= 100) {
        const std::uint64_t q = n / 100;
        end = write_pair_before(end, n - q * 100);
        n = q;
    }
    if (n >= 10) {
        end = write_pair_before(end, n);
    } else {
        *--end = static_cast<char>('0' + n);
    }
    return end;
}

// The width of a field of this shape: P, and the point and D decimals when it has a point.
constexpr int width(int places, int decimals, bool has_point) {
    return places + (has_point ? 1 + decimals : 0);
}

// Writes the field's text for x, exactly width(P, D, has_point) characters, at `field` and returns
// true; or returns false when it cannot vouch for the result, having then written nothing that
// counts.
//
// Why it gives the exact rule's result. Let a = |x|, v its 16-digit decimal form, t = a * 10^D
// (exact) and y = fl(a * 10^D) the double computed; 10^D is exact for D <= 15. The exact rule
// gives round_half_up(v * 10^D); the fast path the integer nearest to y. With 10^E <= v < 10^(E+1):
//
// 1. v is a correctly rounded 16-digit form, so |v - a| <= 0.5 * 10^(E-15) <= 0.5e-15 * v, hence
//    v <= a / (1 - 0.5e-15) and |v - a| <= 5.0000001e-16 * a. (A 17-digit tie, which may go either
//    way, still meets this bound.)
// 2. One multiplication: |y - t| <= 2^-53 * t (half an ulp) while y is normal.
// 3. So |v * 10^D - y| <= (5.0000001e-16 + 1.1102231e-16) * t <= 6.2e-16 * y, and
//    fl(7e-16 * y) >= 6.99e-16 * y exceeds it.
// 4. With n = trunc(y) (< 2^44, exact as an integer and back), f = y - n is exact (Sterbenz for
//    n >= 1, trivially for n = 0), and f - 0.5 is exact when f >= 0.25 (Sterbenz again); for
//    f < 0.25 it is off by at most 2^-54, far inside |f - 0.5| > 0.25.
// 5. If |f - 0.5| > fl(7e-16 * y), then v * 10^D lies strictly on the same side of the half
//    n + 0.5 as y. Since y < 2^44 the margin is below 0.013, so v * 10^D also stays within
//    (n - 0.5, n + 1.5), and round_half_up(v * 10^D) = n + (f > 0.5) = k.
// 6. A y below the normal range (a subnormal product) has f = y < 0.25: both give 0 whatever the
//    absolute error of at most 2^-1075.
//
// Everything else (near a half, y >= 2^44, more than 15 decimals, not finite, overflow of the
// field) goes to the exact rule. The sign and the "0" before the point are placed as the exact
// rule places them.
[[gnu::always_inline]] inline bool fill(double x, int places, int decimals, bool has_point,
                                        char* field) {
    if (decimals > fast_max_decimals) return false;
    const double y = std::fabs(x) * power_of_ten[decimals];
    if (!(y < fast_limit)) return false;  // also infinities and NaN
    const auto whole_part = static_cast<std::int64_t>(y);
    const double from_half = (y - static_cast<double>(whole_part)) - 0.5;
    if (std::fabs(from_half) <= fast_margin * y) return false;
    const auto k = static_cast<std::uint64_t>(whole_part) + (from_half > 0 ? 1 : 0);
    const bool negative = x < 0;

    std::uint64_t integer = k;
    std::uint64_t fraction = 0;
    switch (decimals) {  // constant divisors for the program's fields
        case 0:
            break;
        case 1:
            integer = k / 10;
            fraction = k % 10;
            break;
        case 2:
            integer = k / 100;
            fraction = k % 100;
            break;
        default:
            integer = k / integer_power_of_ten[decimals];
            fraction = k % integer_power_of_ten[decimals];
            break;
    }
    // The integer digits that fit (k < 10^14, so 14 or more always do).
    const int room = places - (negative ? 1 : 0);
    if (room < 0 || (room < 14 && integer >= integer_power_of_ten[room])) return false;

    // Blanks over the whole field, then the text from the right.
    const int field_width = width(places, decimals, has_point);
    std::memset(field, ' ', static_cast<std::size_t>(field_width));
    char* p = write_digits_before(field + field_width, fraction, decimals);
    if (has_point) *--p = '.';
    if (integer != 0) {
        p = write_number_before(p, integer);
    } else if (room > 0) {
        *--p = '0';  // a value below 1 and a free position
    }
    if (negative) *--p = '-';
    return true;
}

}  // namespace fast_field

}  // namespace tavrok
