// Doubles compared as the bits they are: the program promises the same bits on every machine, so
// its tests compare values exactly, and 0 and -0 differ.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>

namespace tavrok {

// A double as a hexfloat and as 17 significant digits, for a failure message.
inline std::string exact_text(double x) {
    std::ostringstream out;
    out << std::hexfloat << x << std::defaultfloat;
    out.precision(17);
    out << " (" << x << ")";
    return out.str();
}

// Use as EXPECT_TRUE(same_bits(got, want)).
inline testing::AssertionResult same_bits(double got, double want) {
    if (std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "got " << exact_text(got) << ", want " << exact_text(want);
}

}  // namespace tavrok
