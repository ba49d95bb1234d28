// The circular functions of the projection and the calibration: the sine, cosine and tangent of a
// radian value and the arctangent, each the correctly rounded value or within one unit in the last
// place of it, for every finite argument, whatever C library the program is built with.
//
// With glibc they are the C library's own. mingw-w64's sine and cosine are the x87 instructions,
// which reduce by a pi held to 66 bits: their error grows with the argument, about 10^-20 of it
// (a millionth at 10^14 radians), until for huge ones, such as the radian value of a latitude of
// 10^300 degrees, they are wholly wrong (another sign); and near a multiple of pi, where the sine
// is small, even a small error is a large part of it. Its tangent and arctangent come from
// msvcrt.dll, which differs from one Windows to another (Wine has its own). So on Windows the x87
// result (mingw-w64's sine and cosine, its long double tangent and arctangent, code linked into the
// program), rounded to double, is kept where the reduction cannot have moved it by a unit in the
// last place: up to pi/4 (no reduction), and up to 16 radians, where the reduction's error is below
// 10^-19 (measured: 5.4 x 10^-20), for a sine or cosine of at least 1/256 and a tangent from 1/256
// to 256. Elsewhere the value is libquadmath's, which reduces the double exactly and computes the
// function to 113 bits, rounded to double. A position over Great Britain takes the slow way only
// for the sine of six times a latitude within 0.04 degrees of 60 north.
//
// glibc's functions are themselves off by one unit in the last place for about one value in a
// thousand, and the x87 instructions' last bit may differ from one processor to another: the two
// builds' last bits can differ there. That changes no figure of the listing.
#pragma once

#include <cmath>

namespace tavrok {

#if defined(__MINGW32__)

namespace circular_detail {
double sine_far(double x);
double cosine_far(double x);
double tangent_far(double x);

// Whether the x87 value r at x is kept (see above).
inline bool x87_holds(double x, double r) {
    const double ax = std::fabs(x), ar = std::fabs(r);
    return ax <= 0.785 || (ax <= 16 && ar >= 1.0 / 256 && ar <= 256);
}
}  // namespace circular_detail

inline double sine(double x) {
    const double r = std::sin(x);
    return circular_detail::x87_holds(x, r) ? r : circular_detail::sine_far(x);
}
inline double cosine(double x) {
    const double r = std::cos(x);
    return circular_detail::x87_holds(x, r) ? r : circular_detail::cosine_far(x);
}
inline double tangent(double x) {
    const double r = static_cast<double>(std::tan(static_cast<long double>(x)));
    return circular_detail::x87_holds(x, r) ? r : circular_detail::tangent_far(x);
}
inline double arc_tangent(double x) {
    return static_cast<double>(std::atan(static_cast<long double>(x)));
}

#else

inline double sine(double x) {
    return std::sin(x);
}
inline double cosine(double x) {
    return std::cos(x);
}
inline double tangent(double x) {
    return std::tan(x);
}
inline double arc_tangent(double x) {
    return std::atan(x);
}

#endif

}  // namespace tavrok
