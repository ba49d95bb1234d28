// GPS positions shifted to OSGB36 through PROJ: the National Grid values of a shifted position are
// those of the OSGB36 position that PROJ's own cs2cs gives for it, to the centimetre; positions
// outside the transformation's area and positions PROJ fails on end the run at sites of their
// own; each thread's copy shifts exactly as the original does.
//
// The tests run with PROJ's network access off (tests/CMakeLists.txt). Where no OSTN15 grid is
// installed PROJ uses the Helmert transformation EPSG:1314, and the table below holds its results;
// where one is, the table's cases are skipped and say why.
#include "datum/datum_shift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "expect_fault.h"
#include "geodesy/projection.h"

namespace tavrok {
namespace {

DatumTransformation& transformation(Datum datum) {
    static auto wgs84 = choose_datum_transformation(Datum::wgs84);
    static auto etrs89 = choose_datum_transformation(Datum::etrs89);
    auto& chosen = datum == Datum::etrs89 ? etrs89 : wgs84;
    if (const std::string* message = std::get_if<std::string>(&chosen)) ADD_FAILURE() << *message;
    return std::get<DatumTransformation>(chosen);
}

// PROJ's names of the Helmert transformation from each datum, which the table was made with.
const char* helmert_name(Datum datum) {
    return datum == Datum::etrs89 ? "ETRS89 to WGS 84 (1) + Inverse of OSGB36 to WGS 84 (6)"
                                  : "Inverse of OSGB36 to WGS 84 (6)";
}

bool uses_helmert(Datum datum) {
    return transformation(datum).operation.name == helmert_name(datum);
}

struct Row {
    const char* place;
    double gps_lat, gps_lon;        // WGS84 (and ETRS89), decimal degrees
    double osgb36_lat, osgb36_lon;  // the same position on OSGB36
};

// The OSGB36 positions from
//   cs2cs -f %.9f EPSG:4326 EPSG:4277
// (PROJ 9.1.1, no grids installed: the Helmert transformation), which gives the same for
// EPSG:4258. The last row is the Ordnance Survey's worked example of that transformation ("A
// Guide to Coordinate Systems in Great Britain", Helmert transformation worked example): its
// ETRS89 X 3790644.900, Y -110149.210, Z 5111482.970 m become OSGB36 X 3790269.549, Y -110038.064,
// Z 5111050.261 m, here as latitude and longitude on GRS80 and on Airy 1830 (cs2cs +proj=cart
// +ellps=GRS80 +to +proj=longlat +ellps=GRS80, and the same with +ellps=airy). The Survey's point
// stands 300 m above the ellipsoid, the program's at 0: that moves it by under 7 mm.
const Row rows[] = {
    {"London", 51.508039, -0.128069, 51.507528669, -0.126462529},
    {"Edinburgh", 55.948610, -3.199930, 55.948667516, -3.198506883},
    {"Land's End", 50.068600, -5.716100, 50.067996304, -5.715174297},
    {"John o' Groats", 58.637300, -3.068900, 58.637678269, -3.067331493},
    {"Lerwick", 60.153000, -1.149300, 60.153531936, -1.147372161},
    {"Norwich", 52.630900, 1.297400, 52.630496014, 1.299219835},
    {"Cardiff", 51.481600, -3.179100, 51.481130747, -3.177844092},
    {"Stornoway", 58.209000, -6.384900, 58.209367563, -6.383808357},
    {"Lowestoft", 52.481100, 1.762700, 52.480670316, 1.764566400},
    {"OS worked example", 53.6119903576, -1.6644422264, 53.6117492313, -1.6629282365},
};

const GridCalibration& calibration() {
    static const GridCalibration c = [] {
        set_up_projection();
        ControlPoints points;
        points[0] = {"", 16822.42, 20995.62, 507000, 176000};
        points[1] = {"", 17260.29, 20762.94, 383000, 398000};
        points[2] = {"", 16829.85, 20640.80, 325000, 176000};
        return solve_calibration(points);
    }();
    return c;
}

GeoPosition position(double lat, double lon) {
    GeoPosition geo;
    geo.lat_degrees = std::floor(lat);
    geo.lat_minutes = (lat - geo.lat_degrees) * 60;
    geo.lat_decimal_degrees = lat;
    geo.lon_degrees = std::floor(std::abs(lon));
    geo.lon_minutes = (std::abs(lon) - geo.lon_degrees) * 60;
    geo.lon_decimal_degrees = lon;
    geo.lon_side = lon < 0 ? 'W' : 'E';
    return geo;
}

TEST(DatumShift, NamesInAnyCase) {
    EXPECT_EQ(datum_named("OSGB36"), Datum::osgb36);
    EXPECT_EQ(datum_named("wGs84"), Datum::wgs84);
    EXPECT_EQ(datum_named("etrs89"), Datum::etrs89);
    for (const char* name : {"", "WGS 84", "WGS84 ", "ETRS", "EPSG:4326", "osgb36x"})
        EXPECT_EQ(datum_named(name), std::nullopt) << name;
    for (const Datum datum : {Datum::osgb36, Datum::wgs84, Datum::etrs89})
        EXPECT_EQ(datum_named(datum_name(datum)), datum);
}

// PROJ's choice, as the panels tell it, and an area that holds Great Britain. Without the OSTN15
// grid (the tests' PROJ has neither the grid nor the network), the Helmert transformation is taken
// and the grid's transformation named as passed over, with the reason.
TEST(DatumShift, TheTransformationAndWhatThePanelsSayOfIt) {
    for (const Datum datum : {Datum::wgs84, Datum::etrs89}) {
        const DatumTransformation& t = transformation(datum);
        SCOPED_TRACE(t.operation.name);
        EXPECT_EQ(t.datum, datum);
        EXPECT_GT(t.operation.accuracy_m, 0);
        EXPECT_LT(t.operation.accuracy_m, 5);
        const DatumArea& a = t.shift.area;
        EXPECT_LT(a.west, -6.4);
        EXPECT_GT(a.east, 1.7);
        EXPECT_LT(a.south, 50.0);
        EXPECT_GT(a.north, 60.1);
        if (!uses_helmert(datum)) continue;
        const auto note = datum_note(t);
        const auto outside = outside_area_note(t);
        ASSERT_TRUE(t.passed_over);
        EXPECT_EQ(t.passed_over->reason, "OSTN15 grid missing");
        EXPECT_EQ(t.passed_over->missing_grid, "uk_os_OSTN15_NTv2_OSGBtoETRS.tif");
        EXPECT_EQ(t.passed_over->grid_label, "OSTN15");
        EXPECT_EQ(outside[0], "Position outside datum shift area of");
        EXPECT_EQ(outside[1], note[1]);
        if (datum == Datum::wgs84) {
            EXPECT_EQ(note[0], "WGS84 to OSGB36, 2 m; OSTN15 grid missing:");
            EXPECT_EQ(note[1], "Inverse of OSGB36 to WGS 84 (6), EPSG:1314");
            EXPECT_EQ(t.passed_over->operation.name, "Inverse of OSGB36 to WGS 84 (9)");
            EXPECT_EQ(datum_account(t),
                      "WGS84 to OSGB36, 2 m; OSTN15 grid missing: Inverse of OSGB36 to WGS 84 "
                      "(6), EPSG:1314 (not taken: Inverse of OSGB36 to WGS 84 (9), EPSG:7710, "
                      "accuracy 1 m: OSTN15 grid missing: hgridshift: could not find required "
                      "grid(s).)");
        } else {
            EXPECT_EQ(note[0], "ETRS89 to OSGB36, 3 m; OSTN15 grid missing:");
            EXPECT_EQ(note[1], "EPSG:1149 + inverse of EPSG:1314");
            EXPECT_EQ(t.passed_over->operation.name, "Inverse of OSGB36 to ETRS89 (2)");
        }
    }
}

// The note's rows keep to their width and to printable ASCII whatever PROJ's names, codes and
// accuracy, and name the operation as used.
TEST(DatumShift, NoteRowsOfAnyTransformation) {
    using Step = DatumOperation::Step;
    struct Case {
        Datum datum;
        DatumOperation operation;
        const char* passed_reason;  // nullptr: none passed over
        const char* first;
        const char* second;
    };
    const std::string long_name =
        "Caf\xc3\xa9 grid \t+ Inverse of a transformation with a name far too long for a row";
    const Case cases[] = {
        {Datum::wgs84,
         {"Inverse of OSGB36 to WGS 84 (9)", {{"EPSG:7710", true}}, 1},
         nullptr,
         "WGS84 to OSGB36 by PROJ, accuracy 1 m:",
         "Inverse of OSGB36 to WGS 84 (9), EPSG:7710"},
        {Datum::etrs89,
         {"Inverse of OSGB36 to ETRS89 (2)", {{"EPSG:7709", true}}, 0.03},
         nullptr,
         "ETRS89 to OSGB36 by PROJ, accuracy 0.03 m:",
         "Inverse of OSGB36 to ETRS89 (2), EPSG:7709"},
        {Datum::wgs84,
         {"Inverse of OSGB36 to WGS 84 (6)", {{"EPSG:1314", true}}, 2},
         "OSTN15 grid unreadable",
         "WGS84 to OSGB36, 2 m; OSTN15 grid unreadable:",
         "Inverse of OSGB36 to WGS 84 (6), EPSG:1314"},
        // Name and codes too long for the row: the codes alone, with their directions.
        {Datum::etrs89,
         {"ETRS89 to WGS 84 (1) + Inverse of OSGB36 to WGS 84 (6)",
          {{"EPSG:1149", false}, {"EPSG:1314", true}},
          3},
         nullptr,
         "ETRS89 to OSGB36 by PROJ, accuracy 3 m:",
         "EPSG:1149 + inverse of EPSG:1314"},
        // No code, no stated accuracy, characters that are not printable ASCII, too long.
        {Datum::etrs89,
         {long_name, {{"", false}}, -1},
         nullptr,
         "ETRS89 to OSGB36 by PROJ, accuracy not stated:",
         "Caf?? grid ?+ Inverse of a transformation with"},
        {Datum::wgs84,
         {long_name, {{"EPSG:1", false}}, 2},
         "a reason far too long for the row",
         "WGS84 to OSGB36, 2 m; a reason far too long fo",
         "EPSG:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        DatumTransformation t;
        t.datum = c.datum;
        t.operation = c.operation;
        if (c.passed_reason != nullptr) {
            t.passed_over.emplace();
            t.passed_over->reason = c.passed_reason;
            t.passed_over->operation = {
                "Inverse of OSGB36 to WGS 84 (9)", {Step{"EPSG:7710", true}}, 1};
        }
        const auto note = datum_note(t);
        EXPECT_EQ(note[0], c.first);
        EXPECT_EQ(note[1], c.second);
        for (const std::string& row : note)
            EXPECT_LE(row.size(), datum_note_width);
    }
}

// The table: the shifted position's National Grid values are those of cs2cs's position, to the
// centimetre; the result keeps the position as given.
TEST(DatumShift, NationalGridOfShiftedPositionsIsThatOfCs2cs) {
    for (const Datum datum : {Datum::wgs84, Datum::etrs89}) {
        if (!uses_helmert(datum)) {
            GTEST_SKIP() << "PROJ uses " << transformation(datum).operation.name << ", not "
                         << helmert_name(datum) << ", which the table holds";
        }
        DatumShift& shift = transformation(datum).shift;
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << datum_name(datum) << ", " << row.place);
            const GeoPosition given = position(row.gps_lat, row.gps_lon);
            const ConversionResult shifted = convert_given_position(calibration(), &shift, given);
            const ConversionResult expected =
                convert_position(calibration(), position(row.osgb36_lat, row.osgb36_lon));
            EXPECT_NEAR(shifted.grid.easting, expected.grid.easting, 0.01);
            EXPECT_NEAR(shifted.grid.northing, expected.grid.northing, 0.01);
            EXPECT_NEAR(shifted.north_angle_deg, expected.north_angle_deg, 1e-6);
            EXPECT_EQ(shifted.geo.lat_decimal_degrees, given.lat_decimal_degrees);
            EXPECT_EQ(shifted.geo.lon_decimal_degrees, given.lon_decimal_degrees);
            EXPECT_EQ(shifted.geo.lon_minutes, given.lon_minutes);
            // Taken as OSGB36 the same position lands tens of metres away.
            const GridPosition unshifted = convert_position(calibration(), given).grid;
            EXPECT_GT(std::hypot(unshifted.easting - shifted.grid.easting,
                                 unshifted.northing - shifted.grid.northing),
                      60);
        }
    }
}

// Without a shift the conversion is convert_position's, bit for bit.
TEST(DatumShift, NoShiftIsTheOsgb36Conversion) {
    for (const Row& row : rows) {
        const GeoPosition geo = position(row.gps_lat, row.gps_lon);
        const ConversionResult a = convert_given_position(calibration(), nullptr, geo);
        const ConversionResult b = convert_position(calibration(), geo);
        EXPECT_EQ(std::memcmp(&a.grid, &b.grid, sizeof a.grid), 0);
        EXPECT_EQ(std::memcmp(&a.fs, &b.fs, sizeof a.fs), 0);
        EXPECT_EQ(a.north_angle_deg, b.north_angle_deg);
    }
}

// Outside the transformation's rectangle (or not a number): the run ends before PROJ is asked,
// and the position is left as it was.
TEST(DatumShift, PositionsOutsideTheAreaEndTheRun) {
    DatumShift& shift = transformation(Datum::wgs84).shift;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, double> outside[] = {
        {48.8566, 2.3522},  // Paris
        {40.0, -3.0},       // Madrid
        {49.0, -2.0},       // the National Grid's true origin, in the Channel
        {64.0, -1.0},       // north of Shetland
        {52.0, 2.5},        // the southern North Sea, east of the area
        {95.0, -1.0},       // no latitude at all
        {nan, -1.0},       {52.0, nan},
    };
    for (const auto& [lat, lon] : outside) {
        SCOPED_TRACE(testing::Message() << lat << ", " << lon);
        double la = lat, lo = lon;
        expect_fault([&] { shift_to_osgb36(shift, la, lo); }, messages::outside_datum_area,
                     site::datum_area);
        EXPECT_TRUE(la == lat || std::isnan(lat));
        EXPECT_TRUE(lo == lon || std::isnan(lon));
    }
}

// A typed position outside the area gives nothing, and the run goes on; one inside is converted
// as convert_given_position converts it, bit for bit; without a shift it is convert_position's.
TEST(DatumShift, ConvertPositionInsideRefusesOutsideWithoutEndingTheRun) {
    DatumShift& shift = transformation(Datum::wgs84).shift;
    const GeoPosition outside[] = {position(62, -1), position(48.8566, 2.3522),
                                   position(52.0, 2.5)};
    for (const GeoPosition& geo : outside) {
        SCOPED_TRACE(geo.lat_decimal_degrees);
        EXPECT_FALSE(convert_position_inside(calibration(), &shift, geo));
        double lat = geo.lat_decimal_degrees, lon = geo.lon_decimal_degrees;
        EXPECT_EQ(try_shift_to_osgb36(shift, lat, lon), ShiftOutcome::outside_area);
        EXPECT_EQ(lat, geo.lat_decimal_degrees);
        EXPECT_EQ(lon, geo.lon_decimal_degrees);
    }
    for (const Row& row : rows) {
        const GeoPosition geo = position(row.gps_lat, row.gps_lon);
        const std::optional<ConversionResult> inside =
            convert_position_inside(calibration(), &shift, geo);
        ASSERT_TRUE(inside) << row.place;
        const ConversionResult given = convert_given_position(calibration(), &shift, geo);
        EXPECT_EQ(std::memcmp(&inside->grid, &given.grid, sizeof given.grid), 0) << row.place;
        EXPECT_EQ(inside->north_angle_deg, given.north_angle_deg);
        const std::optional<ConversionResult> plain =
            convert_position_inside(calibration(), nullptr, geo);
        ASSERT_TRUE(plain);
        const ConversionResult osgb36 = convert_position(calibration(), geo);
        EXPECT_EQ(std::memcmp(&plain->grid, &osgb36.grid, sizeof osgb36.grid), 0);
    }
}

// The faster form for many positions shifts every position to the same bits as the transformation
// chosen, for both datums, on the table's positions and on a grid of positions over the area.
TEST(DatumShift, CarryingTheHeightThroughShiftsToTheSameBits) {
    for (const Datum datum : {Datum::wgs84, Datum::etrs89}) {
        SCOPED_TRACE(datum_name(datum));
        auto chosen = choose_datum_transformation(datum);
        ASSERT_TRUE(std::holds_alternative<DatumTransformation>(chosen));
        DatumTransformation& t = std::get<DatumTransformation>(chosen);
        std::vector<std::pair<double, double>> positions;
        for (const Row& row : rows)
            positions.emplace_back(row.gps_lat, row.gps_lon);
        for (double lat = 50.0; lat < 60.8; lat += 0.37)
            for (double lon = -7.9; lon < 1.7; lon += 0.41)
                positions.emplace_back(lat, lon);
        std::vector<std::pair<double, double>> before;
        for (auto [lat, lon] : positions) {
            shift_to_osgb36(t.shift, lat, lon);
            before.emplace_back(lat, lon);
        }
        const std::string name = t.operation.name;
        ASSERT_TRUE(carry_height_through(t));
        EXPECT_EQ(t.operation.name, name);
        DatumShift copy = copy_datum_shift(t.shift);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            double lat = positions[i].first, lon = positions[i].second;
            shift_to_osgb36(copy, lat, lon);
            EXPECT_EQ(lat, before[i].first) << i;
            EXPECT_EQ(lon, before[i].second) << i;
        }
    }
}

// A position PROJ itself fails on (here, past the pole, with the area check opened to the whole
// world) ends the run at a site of its own.
TEST(DatumShift, PositionsProjFailsOnEndTheRun) {
    DatumShift shift = copy_datum_shift(transformation(Datum::wgs84).shift);
    shift.area = {-180, -1000, 180, 1000};
    double lat = 95, lon = -1;
    expect_fault([&] { shift_to_osgb36(shift, lat, lon); }, messages::datum_shift_failed,
                 site::datum_shift_step);
    // The shift still works afterwards.
    lat = rows[0].gps_lat;
    lon = rows[0].gps_lon;
    shift_to_osgb36(shift, lat, lon);
    EXPECT_NEAR(lat, rows[0].osgb36_lat, 1e-6);
}

// A copy on another thread, with a context of its own, gives the same doubles as the original.
TEST(DatumShift, CopiesOnOtherThreadsShiftAlike) {
    DatumShift& original = transformation(Datum::etrs89).shift;
    std::vector<std::pair<double, double>> expected;
    for (const Row& row : rows) {
        double lat = row.gps_lat, lon = row.gps_lon;
        shift_to_osgb36(original, lat, lon);
        expected.emplace_back(lat, lon);
    }
    std::vector<DatumShift> copies;
    for (int i = 0; i < 4; ++i)
        copies.push_back(copy_datum_shift(original));
    std::vector<int> mismatches(copies.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int pass = 0; pass < 200; ++pass) {
                for (std::size_t r = 0; r < std::size(rows); ++r) {
                    double lat = rows[r].gps_lat, lon = rows[r].gps_lon;
                    shift_to_osgb36(copies[i], lat, lon);
                    if (lat != expected[r].first || lon != expected[r].second) ++mismatches[i];
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (const int m : mismatches)
        EXPECT_EQ(m, 0);
}

// The records a grid fetch tells, as the run reads them back: only whole lines count, the last
// progress and the last failure win, and anything else is no record.
TEST(DatumShift, WhatAFetchTold) {
    struct Told {
        const char* records;
        bool fetched;
        int percent;
        const char* failure;
    };
    const Told cases[] = {
        {"", false, -1, ""},
        {"fetched\n", true, -1, ""},
        {"progress 12\nprogress 40\nfetched\n", true, 40, ""},
        {"progress 12\nprogress 4", false, 12, ""},  // killed as it wrote
        {"fetched", false, -1, ""},
        {"failed Cannot open http://127.0.0.1:9/x.tif: refused\n", false, -1,
         "Cannot open http://127.0.0.1:9/x.tif: refused"},
        {"failed one\nfailed two\n", false, -1, "two"},
        {"progress 101\nprogress -1\nprogress 5x\nprogress \nfetched now\nFETCHED\n", false, -1,
         ""},
        {"progress 0\nprogress 100\n", false, 100, ""},
    };
    for (const Told& row : cases) {
        SCOPED_TRACE(row.records);
        const FetchReport report = read_fetch_report(row.records);
        EXPECT_EQ(report.fetched, row.fetched);
        EXPECT_EQ(report.percent, row.percent);
        EXPECT_EQ(report.failure, row.failure);
    }
}

// A grid that was not fetched keeps the better transformation passed over, with why: out of time,
// or missing with the fetch's words; the panels and standard error say it.
TEST(DatumShift, AGridNotFetchedSaysWhy) {
    DatumTransformation t =
        std::get<DatumTransformation>(choose_datum_transformation(Datum::wgs84));
    if (!t.passed_over || t.passed_over->missing_grid.empty())
        GTEST_SKIP() << "PROJ passes no transformation over for a missing grid here";
    note_grid_not_fetched(t, true, "network did not answer in 5 s");
    EXPECT_EQ(t.passed_over->reason, "OSTN15 grid timed out");
    EXPECT_EQ(datum_note(t)[0], "WGS84 to OSGB36, 2 m; OSTN15 grid timed out:");
    EXPECT_TRUE(datum_account(t).ends_with(
        "accuracy 1 m: OSTN15 grid timed out: network did not answer in 5 s)"))
        << datum_account(t);
    note_grid_not_fetched(t, false, "Cannot open it");
    EXPECT_EQ(t.passed_over->reason, "OSTN15 grid missing");
    EXPECT_EQ(t.passed_over->detail, "Cannot open it");
    // Nothing passed over: nothing to say.
    t.passed_over.reset();
    note_grid_not_fetched(t, true, "words");
    EXPECT_FALSE(t.passed_over);
    EXPECT_EQ(grid_to_fetch(t), nullptr);
}

// The tests' PROJ has its network off: nothing to fetch. With it on, the fetch gets a staging
// folder of its own inside PROJ's user folder, which goes with the fetch.
TEST(DatumShift, AGridIsFetchedOnlyWithTheNetworkOn) {
    DatumTransformation t =
        std::get<DatumTransformation>(choose_datum_transformation(Datum::wgs84));
    if (!t.passed_over || t.passed_over->missing_grid.empty())
        GTEST_SKIP() << "PROJ passes no transformation over for a missing grid here";
    const char* was = std::getenv("PROJ_NETWORK");
    const std::string before = was != nullptr ? was : "";
    ::setenv("PROJ_NETWORK", "OFF", 1);
    EXPECT_EQ(grid_to_fetch(t), nullptr);
    ::setenv("PROJ_NETWORK", "ON", 1);
    std::string staging;
    {
        const std::unique_ptr<GridFetch> fetch = grid_to_fetch(t);
        ASSERT_NE(fetch, nullptr);
        EXPECT_EQ(fetch->grid, "uk_os_OSTN15_NTv2_OSGBtoETRS.tif");
        EXPECT_TRUE(fetch->staging.starts_with(fetch->folder + "/.tavrok-fetch-"))
            << fetch->staging;
        EXPECT_TRUE(std::filesystem::is_directory(fetch->staging));
        std::ofstream(fetch->staging + "/left.part") << "a piece";
        staging = fetch->staging;
    }
    EXPECT_FALSE(std::filesystem::exists(staging));
    if (was != nullptr)
        ::setenv("PROJ_NETWORK", before.c_str(), 1);
    else
        ::unsetenv("PROJ_NETWORK");
}

}  // namespace
}  // namespace tavrok
