#include "input/fatal_error.h"

#include <gtest/gtest.h>

namespace tavrok {
namespace {

TEST(FatalReport, LineNamesModuleAndAddress) {
    const FatalError error(messages::input_past_end, FaultSite::field_past_end);
    EXPECT_EQ(fatal_report_line(error),
              "Input past end of file in module TAVROK   at address 10A0:0112");
}

TEST(FatalReport, StopWithErrorThrowsTheMessage) {
    try {
        stop_with_error(messages::overflow, FaultSite::number_overflow);
        FAIL() << "stop_with_error returned";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.message(), "Overflow");
        EXPECT_EQ(error.site(), FaultSite::number_overflow);
        EXPECT_FALSE(error.is_break());
    }
}

}  // namespace
}  // namespace tavrok
