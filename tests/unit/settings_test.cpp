#include "app/settings.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <map>
#include <string>

namespace tavrok {
namespace {

// An environment of its own for each case, so that the tests never read the developer's.
Environment environment_of(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const char* name) -> const char* {
        const auto it = variables.find(name);
        return it == variables.end() ? nullptr : it->second.c_str();
    };
}

TEST(Settings, DefaultsWhenNothingIsSet) {
    const auto settings = std::get<Settings>(read_settings(environment_of({})));
    EXPECT_EQ(settings.printer_device, "/dev/lp0");
    EXPECT_EQ(settings.printer_timeout.count(), 30000);
    EXPECT_EQ(settings.threads, usable_cpus());
    EXPECT_FALSE(settings.no_colour);
    EXPECT_EQ(settings.network_timeout.count(), 5);
}

// Unset (or empty), the batch run takes every CPU of the process's affinity mask.
TEST(Settings, ThreadsDefaultToTheCpusOfTheAffinityMask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(usable_cpus(), static_cast<unsigned>(CPU_COUNT(&set)));
    const auto settings =
        std::get<Settings>(read_settings(environment_of({{"TAVROK_THREADS", ""}})));
    EXPECT_EQ(settings.threads, usable_cpus());
}

TEST(Settings, ThreadsInRange) {
    const std::pair<const char*, unsigned> rows[] = {
        {"1", 1}, {"15", 15}, {"0004", 4}, {"1024", 1024}};
    for (const auto& [value, threads] : rows) {
        SCOPED_TRACE(value);
        const auto settings =
            std::get<Settings>(read_settings(environment_of({{"TAVROK_THREADS", value}})));
        EXPECT_EQ(settings.threads, threads);
    }
}

TEST(Settings, ThreadsThatAreNotAWholeNumberInRangeAreRefused) {
    for (const char* value :
         {"0", "1025", "4294967297", "-1", "+2", " 2", "2 ", "abc", "2.0", "max"}) {
        SCOPED_TRACE(value);
        const auto result = read_settings(environment_of({{"TAVROK_THREADS", value}}));
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(std::get<std::string>(result),
                  std::string("TAVROK_THREADS=\"") + value +
                      "\" is not a whole number of threads from 1 to 1024");
    }
}

// NO_COLOR counts when it is set and not empty, whatever its value ("0" included).
// TAVROK_PROJ_LIBRARY is taken as it is written (the library is opened only by a GPS run); empty or
// unset, the names PROJ's library goes by are used.
TEST(Settings, ProjLibraryAsWritten) {
    const std::pair<const char*, const char*> rows[] = {
        {"libproj.so.25", "libproj.so.25"},
        {"/opt/proj/lib/libproj.so", "/opt/proj/lib/libproj.so"},
        {"C:\\PROJ\\bin\\proj_9_3.dll", "C:\\PROJ\\bin\\proj_9_3.dll"},
        {" libproj.so ", " libproj.so "},
        {"", ""}};
    for (const auto& [value, library] : rows) {
        SCOPED_TRACE(value);
        const auto settings =
            std::get<Settings>(read_settings(environment_of({{"TAVROK_PROJ_LIBRARY", value}})));
        EXPECT_EQ(settings.proj_library, library);
    }
    EXPECT_EQ(std::get<Settings>(read_settings(environment_of({}))).proj_library, "");
}

TEST(Settings, NoColorWhenSetAndNotEmpty) {
    const std::pair<const char*, bool> rows[] = {
        {"1", true}, {"0", true}, {"yes", true}, {"", false}};
    for (const auto& [value, no_colour] : rows) {
        SCOPED_TRACE(value);
        const auto settings =
            std::get<Settings>(read_settings(environment_of({{"NO_COLOR", value}})));
        EXPECT_EQ(settings.no_colour, no_colour);
    }
}

// TAVROK_DATUM names the datum in any case; empty counts as unset (OSGB36, today's run).
TEST(Settings, DatumNamedInAnyCase) {
    const std::pair<const char*, Datum> rows[] = {
        {"", Datum::osgb36},       {"OSGB36", Datum::osgb36}, {"osgb36", Datum::osgb36},
        {"WGS84", Datum::wgs84},   {"wgs84", Datum::wgs84},   {"Wgs84", Datum::wgs84},
        {"ETRS89", Datum::etrs89}, {"etrs89", Datum::etrs89}};
    EXPECT_EQ(std::get<Settings>(read_settings(environment_of({}))).datum, Datum::osgb36);
    for (const auto& [value, datum] : rows) {
        SCOPED_TRACE(value);
        const auto settings =
            std::get<Settings>(read_settings(environment_of({{"TAVROK_DATUM", value}})));
        EXPECT_EQ(settings.datum, datum);
    }
}

TEST(Settings, DatumThatIsNoneOfTheThreeIsRefused) {
    for (const char* value : {"WGS 84", "WGS-84", "EPSG:4326", "wgs84 ", " ETRS89", "OSGB",
                              "ETRS89X", "4326", "GRS80", "wgs\xc3\xa9"}) {
        SCOPED_TRACE(value);
        const auto result = read_settings(environment_of({{"TAVROK_DATUM", value}}));
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(std::get<std::string>(result),
                  std::string("TAVROK_DATUM=\"") + value +
                      "\" is not a datum: it takes OSGB36, WGS84 or ETRS89");
    }
}

TEST(Settings, PrinterDeviceAndTimeout) {
    struct Row {
        std::map<std::string, std::string> variables;
        const char* device;
        long long timeout_ms;
    };
    const Row rows[] = {
        {{{"TAVROK_PRINTER", "/dev/usb/lp0"}, {"TAVROK_PRINTER_TIMEOUT_MS", "250"}},
         "/dev/usb/lp0",
         250},
        {{{"TAVROK_PRINTER", ""}, {"TAVROK_PRINTER_TIMEOUT_MS", ""}}, "/dev/lp0", 30000},
        {{{"TAVROK_PRINTER_TIMEOUT_MS", "1"}}, "/dev/lp0", 1},
        {{{"TAVROK_PRINTER_TIMEOUT_MS", "0003600000"}}, "/dev/lp0", 3600000},
    };
    for (const Row& row : rows) {
        const auto settings = std::get<Settings>(read_settings(environment_of(row.variables)));
        EXPECT_EQ(settings.printer_device, row.device);
        EXPECT_EQ(settings.printer_timeout.count(), row.timeout_ms);
    }
}

// A time-out the program cannot use is refused with a message naming the variable, never wrapped
// or cut to something else: 4294967296 once timed out at once and 2147483648 waited for ever.
TEST(Settings, TimeoutThatIsNotAWholeNumberInRangeIsRefused) {
    for (const char* value : {"0", "3600001", "4294967296", "2147483648", "18446744073709551617",
                              "-5", "+5", " 5", "5 ", "5s", "soon", "1e3", "0x10", "2.5"}) {
        SCOPED_TRACE(value);
        const auto result = read_settings(environment_of({{"TAVROK_PRINTER_TIMEOUT_MS", value}}));
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(std::get<std::string>(result),
                  std::string("TAVROK_PRINTER_TIMEOUT_MS=\"") + value +
                      "\" is not a whole number of milliseconds from 1 to 3600000");
    }
}

// How long a run waits for a grid from PROJ's network: whole seconds from 1 to an hour, anything
// else refused with a message that names the variable.
TEST(Settings, NetworkTimeoutInWholeSeconds) {
    const std::pair<const char*, long long> rows[] = {
        {"", 5}, {"1", 1}, {"5", 5}, {"030", 30}, {"3600", 3600}};
    for (const auto& [value, seconds] : rows) {
        const auto settings =
            std::get<Settings>(read_settings(environment_of({{"TAVROK_NETWORK_TIMEOUT", value}})));
        EXPECT_EQ(settings.network_timeout.count(), seconds) << value;
    }
    for (const char* value : {"0", "3601", "4294967301", "-1", "+5", " 5", "5 s", "2.5", "never"}) {
        SCOPED_TRACE(value);
        const auto result = read_settings(environment_of({{"TAVROK_NETWORK_TIMEOUT", value}}));
        ASSERT_TRUE(std::holds_alternative<std::string>(result));
        EXPECT_EQ(std::get<std::string>(result),
                  std::string("TAVROK_NETWORK_TIMEOUT=\"") + value +
                      "\" is not a whole number of seconds from 1 to 3600");
    }
}

}  // namespace
}  // namespace tavrok
