// The circular functions the projection takes (geodesy/circular.h), in every build: within one unit
// in the last place of the correctly rounded value (computed to 2000 bits) for small, awkward and
// huge arguments. A C library whose reduction by pi falls short fails here by many units, or with
// the wrong sign.
#include "geodesy/circular.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "exact_double.h"

namespace tavrok {
namespace {

// The position of a double in the order of all doubles: neighbours differ by one, and 0 and -0 are
// neighbours too.
std::int64_t order_of(double x) {
    const auto bits = std::bit_cast<std::int64_t>(x);
    return bits < 0 ? -(bits & std::numeric_limits<std::int64_t>::max()) - 1 : bits;
}

testing::AssertionResult within_one_unit(double got, double want) {
    const std::int64_t a = order_of(got), b = order_of(want);
    const std::uint64_t apart = a >= b
                                    ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                                    : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
    if (apart <= 1) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << exact_text(got) << ", want " << exact_text(want)
                                       << ": " << apart << " units apart";
}

TEST(Circular, WithinOneUnitOfTheCorrectlyRoundedValue) {
    struct Row {
        const char* what;
        double x, sine, cosine, tangent;
    };
    const Row rows[] = {
        {"a latitude over Great Britain", 0x1.ccccccccccccdp-1, 0x1.91103985da841p-1,
         0x1.3e43a9692e21cp-1, 0x1.4299ba9c2a138p+0},
        {"60 degrees", 0x1.0c152382d7365p+0, 0x1.bb67ae8584caap-1, 0x1.0000000000001p-1,
         0x1.bb67ae8584ca8p+0},
        {"six times 60 degrees, near 2 pi", 0x1.921fb54442d18p+2, -0x1.1a62633145c07p-52, 0x1p+0,
         -0x1.1a62633145c07p-52},
        {"pi", 0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53, -0x1p+0, -0x1.1a62633145c07p-53},
        {"pi / 2", 0x1.921fb54442d18p+0, 0x1p+0, 0x1.1a62633145c07p-54, 0x1.d02967c31cdb5p+53},
        {"3 pi", 0x1.2d97c7f3321d2p+3, 0x1.a79394c9e8a0ap-52, -0x1p+0, -0x1.a79394c9e8a0ap-52},
        {"just below 16", 0x1.fffffffffffffp+3, -0x1.26d02085f20d9p-2, -0x1.ea5257e962f78p-1,
         0x1.33d8f03e7697dp-2},
        {"just above 16", 0x1.0000000000001p+4, -0x1.26d02085f2135p-2, -0x1.ea5257e962f6bp-1,
         0x1.33d8f03e769e6p-2},
        {"1000", 1000, 0x1.a75cc150a206bp-1, 0x1.1ff026793f1bbp-1, 0x1.786729f34311ap+0},
        {"10^15", 1e15, 0x1.b76f88136cebap-1, -0x1.06c154609d33fp-1, -0x1.ac23600a95be4p+0},
        {"10^22", 1e22, -0x1.b453ab76bf397p-1, 0x1.0be2cef01c8f4p-1, -0x1.a0f79c1b6b257p+0},
        {"10^300 degrees", 0x1.aafe6d51317bbp+990, -0x1.7e2250f537713p-1, -0x1.54c2a1d0296c1p-1,
         0x1.1f151f3d9b7a8p+0},
        {"minus 10^300 degrees", -0x1.aafe6d51317bbp+990, 0x1.7e2250f537713p-1,
         -0x1.54c2a1d0296c1p-1, -0x1.1f151f3d9b7a8p+0},
        {"the largest double", 0x1.fffffffffffffp+1023, 0x1.452fc98b34e97p-8, -0x1.fffe62ecfab75p-1,
         -0x1.4530cfe729484p-8},
        {"a tiny one", 1e-300, 1e-300, 1, 1e-300},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_TRUE(within_one_unit(sine(row.x), row.sine));
        EXPECT_TRUE(within_one_unit(cosine(row.x), row.cosine));
        EXPECT_TRUE(within_one_unit(tangent(row.x), row.tangent));
    }
}

TEST(Circular, ArcTangent) {
    struct Row {
        double x, want;
    };
    const Row rows[] = {
        {1, 0x1.921fb54442d18p-1},  // pi / 4, from which the program takes pi
        {-0.5, -0x1.dac670561bb4fp-2},
        {0x1.2f0add8576c89p-6, 0x1.2f0205308f92bp-6},  // a calibration's east turn
        {1e-300, 1e-300},
        {1e300, 0x1.921fb54442d18p+0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(exact_text(row.x));
        EXPECT_TRUE(within_one_unit(arc_tangent(row.x), row.want));
    }
}

// Zeros keep their sign, and what is not a finite number gives NaN.
TEST(Circular, ZerosInfinitiesAndNaN) {
    EXPECT_TRUE(same_bits(sine(-0.0), -0.0));
    EXPECT_TRUE(same_bits(tangent(-0.0), -0.0));
    EXPECT_TRUE(same_bits(arc_tangent(-0.0), -0.0));
    EXPECT_TRUE(same_bits(cosine(-0.0), 1));
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double x : {inf, -inf, nan}) {
        SCOPED_TRACE(exact_text(x));
        EXPECT_TRUE(std::isnan(sine(x)));
        EXPECT_TRUE(std::isnan(cosine(x)));
        EXPECT_TRUE(std::isnan(tangent(x)));
    }
    EXPECT_TRUE(same_bits(arc_tangent(inf), 0x1.921fb54442d18p+0));
    EXPECT_TRUE(std::isnan(arc_tangent(nan)));
}

}  // namespace
}  // namespace tavrok
