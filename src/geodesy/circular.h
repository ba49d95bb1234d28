// The circular functions of the projection and the calibration: the sine, cosine and tangent of a
// radian value and the arctangent, each the correctly rounded value or within one unit in the last
// place of it, for every finite argument, whatever C library the program is built with.
//
// With glibc they are the C library's own. mingw-w64's sine and cosine are the x87 instructions,
// which reduce by a pi held to 66 bits: their error grows with the argument, about 10^-20 of it
// (a millionth at 10^14 radians), until for huge ones, such as the radian value of a latitude of
// 10^300 degrees, they are wholly wrong (another sign). Its tangent and arctangent come from
// msvcrt.dll, which differs from one Windows to another (Wine has its own). So on Windows: for an
// argument within fast_limit, the x87 sine and cosine and mingw-w64's own long double tangent and
// arctangent, rounded to double (code linked into the program, the same on every Windows); beyond
// it, libquadmath's, which reduces a double exactly and computes the function to 113 bits, rounded
// to double. No latitude on Earth takes the slow way: six times 90 degrees is 9.4 radians.
//
// glibc's functions are themselves off by one unit in the last place for about one value in a
// thousand, and the two builds' last bits can differ there; that changes no figure of the listing.
#pragma once

#include <cmath>

namespace tavrok {

#if defined(__MINGW32__)

namespace circular_detail {
// Radians up to which the x87 functions are used: their reduction's error stays below 3 x 10^-19.
inline constexpr double fast_limit = 16;
double sine_far(double x);
double cosine_far(double x);
double tangent_far(double x);
}  // namespace circular_detail

inline double sine(double x) {
    if (std::fabs(x) <= circular_detail::fast_limit) return std::sin(x);
    return circular_detail::sine_far(x);
}
inline double cosine(double x) {
    if (std::fabs(x) <= circular_detail::fast_limit) return std::cos(x);
    return circular_detail::cosine_far(x);
}
inline double tangent(double x) {
    if (std::fabs(x) <= circular_detail::fast_limit)
        return static_cast<double>(std::tan(static_cast<long double>(x)));
    return circular_detail::tangent_far(x);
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
