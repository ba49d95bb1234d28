#include "input/interactive_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "base/fatal_error.h"
#include "exact_double.h"
#include "output/results_screen.h"
#include "output/title_frame.h"

namespace tavrok {
namespace {

const std::string enter = "\r";
const std::string right_arrow("\0M", 2);
const std::string left_arrow("\0K", 2);

TEST(TypedAngle, Split) {
    struct Row {
        const char* item;
        double degrees, minutes, seconds;
    };
    const Row rows[] = {
        {"51", 51, 0, 0},
        {"51 30.25", 51, 30.25, 0},
        {"51 30 15", 51, 30, 15},
        {"51   30   15", 51, 30, 15},
        {"51 30 15 20", 51, 30, 1520},  // a fourth group joins the third
        {"", 0, 0, 0},
        {"5.5 1.25 2.5", 5.5, 1.25, 2.5},
        {"51 -1", 51, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        const TypedAngle a = split_typed_angle(row.item);
        EXPECT_EQ(a.degrees, row.degrees);
        EXPECT_EQ(a.minutes, row.minutes);
        EXPECT_EQ(a.seconds, row.seconds);
    }
}

TEST(TypedAngle, Ranges) {
    struct Row {
        const char* item;
        bool latitude, longitude;
    };
    const Row rows[] = {
        {"49 0 0", true, false},    {"65 59 59.9", true, false},   {"48 59 59", false, false},
        {"66", false, false},       {"65 60", false, false},       {"51 -1", false, false},
        {"51 30 60", false, false}, {"51.5", false, false},        {"0", false, true},
        {"9 59 59", false, true},   {"10", false, false},          {"9.5", false, false},
        {"", false, true},          {"51 30 15 20", false, false}, {"5 59.99 59.99", false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        const TypedAngle a = split_typed_angle(row.item);
        EXPECT_EQ(latitude_accepted(a), row.latitude);
        EXPECT_EQ(longitude_accepted(a), row.longitude);
    }
}

ControlPoints names() {
    ControlPoints points;
    points[0].name = "North field";
    return points;
}

TEST(EnterPosition, SideKeys) {
    struct Row {
        const char* what;
        std::string keys;
        char side;
        double lon;
    };
    const Row rows[] = {
        {"E", "E", 'E', 1.5},
        {"e", "e", 'E', 1.5},
        {"right arrow", right_arrow, 'E', 1.5},
        {"scan code 109 upper-cases to the right arrow", std::string("\0m", 2), 'E', 1.5},
        {"W", "W", 'W', -1.5},
        {"w", "w", 'W', -1.5},
        {"left arrow", left_arrow, 'W', -1.5},
        {"scan code 107 upper-cases to the left arrow", std::string("\0k", 2), 'W', -1.5},
        {"RETURN", enter, 'W', -1.5},
        {"other keys are ignored", std::string("x5 \x1b\0;\0H", 8) + "e", 'E', 1.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Console c = make_script_console("51 30 0" + enter + "1 30" + enter + row.keys);
        const GeoPosition g = enter_position(c, names());
        EXPECT_EQ(g.lon_side, row.side);
        EXPECT_EQ(g.lon_decimal_degrees, row.lon);
        EXPECT_EQ(g.lat_decimal_degrees, 51.5);
        EXPECT_EQ(cell_at(screen_of(c), 14, 55).ch, static_cast<std::uint8_t>(row.side));
        EXPECT_EQ(screen_of(c).fg, 15);
        EXPECT_EQ(screen_of(c).bg, 1);
    }
}

TEST(EnterPosition, ValuesAndEchoes) {
    struct Row {
        const char* what;
        std::string keys;
        double lat_minutes, lat_decimal_degrees, lon_decimal_degrees;
        const char* row13;
        const char* row14;
    };
    const Row rows[] = {
        {"seconds fold into the minutes", "51 30 0" + enter + "0 7 30" + enter + enter, 30, 51.5,
         -0.125, "              ║                 Latitude    51° 30.00'N        ║",
         "              ║                Longitude     0°  7.50'W        ║"},
        {"decimal minutes with seconds are not checked again", "50 59.5 45" + enter + enter + "E",
         60.25, 50 + 60.25 / 60, 0,
         "              ║                 Latitude    50° 60.25'N        ║",
         "              ║                Longitude     0°  0.00'E        ║"},
        {"the echo rounds, the value does not", "51 59 59.9" + enter + "9 59 59" + enter + "e",
         59 + 59.9 / 60, 51 + (59 + 59.9 / 60) / 60, 9 + (59 + 59.0 / 60) / 60,
         "              ║                 Latitude    51° 60.00'N        ║",
         "              ║                Longitude     9° 59.98'E        ║"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Console c = make_script_console(row.keys);
        const GeoPosition g = enter_position(c, names());
        EXPECT_TRUE(same_bits(g.lat_minutes, row.lat_minutes));
        EXPECT_TRUE(same_bits(g.lat_decimal_degrees, row.lat_decimal_degrees));
        EXPECT_TRUE(same_bits(g.lon_decimal_degrees, row.lon_decimal_degrees));
        EXPECT_EQ(row_text(screen_of(c), 13), row.row13);
        EXPECT_EQ(row_text(screen_of(c), 14), row.row14);
    }
}

TEST(EnterPosition, RefusedAnglesAreTypedAgainOverTheOldText) {
    // RETURN alone is 0 degrees: refused as a latitude. "66 1" is out of range; then "52".
    Console c = make_script_console(enter + "66 1" + enter + "52" + enter + enter + "w");
    const GeoPosition g = enter_position(c, names());
    EXPECT_EQ(g.lat_degrees, 52);
    EXPECT_TRUE(same_bits(g.lon_decimal_degrees, -0.0));  // west of 0: minus zero
    EXPECT_EQ(row_text(screen_of(c), 13),
              "              ║                 Latitude    52°  0.00'N        ║");
    EXPECT_EQ(cell_at(screen_of(c), 13, 27), (Cell{' ', 14, 1}));
    EXPECT_EQ(cell_at(screen_of(c), 13, 45), (Cell{'5', 15, 1}));
}

TEST(EnterPosition, PanelAndHints) {
    Console c = make_script_console("");
    try {
        (void)enter_position(c, names());
    } catch (const FatalError&) {  // the keys end at once
    }
    EXPECT_EQ(row_text(screen_of(c), 9),
              "              ╠═════════════════╩══════════════════════════════╣");
    EXPECT_EQ(row_text(screen_of(c), 10),
              "              ║  Enter coordinates as  DD MM SS  or  DD MM.MM  ║");
    EXPECT_EQ(row_text(screen_of(c), 13),
              "              ║           Enter Latitude    ## ## ##           ║");
    EXPECT_EQ(row_text(screen_of(c), 24),
              "              ╚════════════════════════════════════════════════╝");
    EXPECT_EQ(cell_at(screen_of(c), 10, 40), (Cell{'D', 15, 1}));
    EXPECT_EQ(cell_at(screen_of(c), 10, 54), (Cell{'D', 15, 1}));
    EXPECT_EQ(cell_at(screen_of(c), 10, 39), (Cell{' ', 14, 1}));
    EXPECT_EQ(cell_at(screen_of(c), 13, 45), (Cell{'#', 15, 1}));
    EXPECT_EQ(screen_of(c).row, 13);
    EXPECT_EQ(screen_of(c).column, 45);
}

// The note's rows stand in the panel's empty rows 11 and 12 in the frame's colours; rows written
// over them later leave nothing of the earlier ones, and the colours end at 15 on 1.
TEST(EnterPosition, NoteRowsAndTheirRewriting) {
    Console c = make_script_console("");
    const std::string first[] = {"Position outside datum shift area of",
                                 "Inverse of OSGB36 to WGS 84 (6), EPSG:1314"};
    try {
        (void)enter_position(c, names(), first);
    } catch (const FatalError&) {  // the keys end at once
    }
    EXPECT_EQ(row_text(screen_of(c), 11),
              "              ║ Position outside datum shift area of           ║");
    EXPECT_EQ(cell_at(screen_of(c), 11, 17), (Cell{'P', 14, 1}));
    const std::string then[] = {"WGS84 to OSGB36, 2 m:", "EPSG:1314"};
    rewrite_entry_note(c, then);
    EXPECT_EQ(row_text(screen_of(c), 11),
              "              ║ WGS84 to OSGB36, 2 m:                          ║");
    EXPECT_EQ(row_text(screen_of(c), 12),
              "              ║ EPSG:1314                                      ║");
    EXPECT_EQ(cell_at(screen_of(c), 12, 62), (Cell{' ', 14, 1}));
    EXPECT_EQ(row_text(screen_of(c), 13),
              "              ║           Enter Latitude    ## ## ##           ║");
    write_text_at(c, 23, 20, "x");  // in the colours the rewriting left
    EXPECT_EQ(cell_at(screen_of(c), 23, 20), (Cell{'x', 15, 1}));
}

TEST(ResultsScreen, RowsAndColours) {
    Console c = make_script_console("51 30 0" + enter + "0 7 30" + enter + enter);
    (void)enter_position(c, names());
    ConversionResult r;
    r.fs = {12345.678, 23456.789};
    r.grid = {530123.4, 180456.7};
    r.north_angle_deg = -1.44;
    r.north_angle_side = 'W';
    show_results(c, r);
    EXPECT_EQ(row_text(screen_of(c), 10),
              "              ║  Press RETURN to continue or ESC to terminate  ║");
    EXPECT_EQ(row_text(screen_of(c), 16),
              "              ║         Flight Simulator    12345.68N          ║");
    EXPECT_EQ(row_text(screen_of(c), 17),
              "              ║         grid coordinates    23456.79E          ║");
    EXPECT_EQ(row_text(screen_of(c), 19),
              "              ║         OS national grid    530123E            ║");
    EXPECT_EQ(row_text(screen_of(c), 20),
              "              ║              coordinates    180457N            ║");
    EXPECT_EQ(row_text(screen_of(c), 22),
              "              ║         FS north is  1.4°W of True north       ║");
    EXPECT_EQ(cell_at(screen_of(c), 10, 24), (Cell{'R', 15, 1}));
    EXPECT_EQ(cell_at(screen_of(c), 10, 46), (Cell{'E', 15, 1}));
    EXPECT_EQ(cell_at(screen_of(c), 10, 31), (Cell{'t', 14, 1}));
    EXPECT_EQ(cell_at(screen_of(c), 16, 25), (Cell{'F', 14, 1}));
    EXPECT_EQ(cell_at(screen_of(c), 16, 47), (Cell{'3', 15, 1}));
    EXPECT_EQ(cell_at(screen_of(c), 22, 42), (Cell{'W', 15, 1}));
    EXPECT_EQ(screen_of(c).row, 10);
    EXPECT_EQ(screen_of(c).column, 49);
    EXPECT_EQ(screen_of(c).fg, 7);
    EXPECT_EQ(screen_of(c).bg, 0);
}

TEST(ResultsScreen, ZeroAngleAndOverflow) {
    Console c = make_script_console("");
    ConversionResult r;
    r.fs = {-123.456, 123456.7};
    r.grid = {-1234, 99999999};
    r.north_angle_deg = 0;
    r.north_angle_side = ' ';
    show_results(c, r);
    EXPECT_EQ(row_text(screen_of(c), 22),
              "                        FS north is  0.0°  of True north");
    EXPECT_EQ(row_text(screen_of(c), 16), "                        Flight Simulator     -123.46N");
    EXPECT_EQ(row_text(screen_of(c), 17),
              "                        grid coordinates    %123456.70E");
    EXPECT_EQ(row_text(screen_of(c), 19), "                        OS national grid     -1234E");
    EXPECT_EQ(row_text(screen_of(c), 20), "                             coordinates   %99999999N");
}

}  // namespace
}  // namespace tavrok
