// GPS positions in: latitude and longitude on WGS84 or ETRS89 shifted to OSGB36 through the PROJ
// library, before the National Grid projection sees them.
//
// The transformation is chosen once at start-up, among those PROJ lists for the middle of Great
// Britain, best first: the first that runs there is taken (the OSTN15 grid, 0.03 m for ETRS89 and
// 1 m for WGS84, where the user has installed it or PROJ can fetch it now; otherwise the published
// Helmert transformation, EPSG:1314, 2 m, and 3 m from ETRS89 through WGS84), and a better one
// that could not run is named with the reason. A transformation that is no more than a guess
// (PROJ's "ballpark" offsets, which leave a position where it is) is never taken. Every position
// is then shifted by that one transformation, and only inside the rectangle PROJ gives as its
// area: one outside it is refused (it ends a batch run; a typed one is asked for again).
//
// PROJ's objects belong to one thread at a time: each thread shifts through a DatumShift of its
// own, with a PROJ context of its own (copy_datum_shift).
//
// None of the run's PROJ contexts uses the network, whatever PROJ_NETWORK says: there PROJ would
// fetch a grid piece by piece during any shift, and a network that does not answer would hold that
// shift without end. Where the network is on and the better transformation's grid is missing, the
// grid is fetched whole instead, before the run, by a process of its own that the run can kill at
// any moment (grid_to_fetch, fetch_grid; app waits for it), into PROJ's user folder, where
// projsync puts grids; the choice is then made again and finds it there.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/fatal_error.h"
#include "geodesy/calibration.h"
#include "geodesy/positions.h"

// PROJ's context (PJ_CONTEXT) and object (PJ); proj.h stays inside datum_shift.cpp.
struct pj_ctx;
struct PJconsts;

namespace tavrok {

// Where a datum shift ends the run: a position outside the transformation's area, a position
// PROJ fails on, and a thread's copy of the transformation that PROJ cannot make.
namespace site {
inline constexpr FaultSite datum_area{segment::datum, 0x0010};
inline constexpr FaultSite datum_shift_step{segment::datum, 0x0020};
inline constexpr FaultSite datum_thread_copy{segment::datum, 0x0030};
}  // namespace site

// The datum of the positions a run reads, typed or from a batch file (TAVROK_DATUM).
enum class Datum { osgb36, wgs84, etrs89 };

// "OSGB36", "WGS84" or "ETRS89" in any case; nothing for another name.
std::optional<Datum> datum_named(std::string_view name);
// The datum's name as the program writes it: "OSGB36", "WGS84", "ETRS89".
std::string_view datum_name(Datum datum);

// A rectangle of latitude and longitude, decimal degrees (north and east positive).
struct DatumArea {
    double west = 0;
    double south = 0;
    double east = 0;
    double north = 0;
};

struct ProjContextFree {
    void operator()(pj_ctx* context) const noexcept;
};
struct ProjObjectFree {
    void operator()(PJconsts* object) const noexcept;
};

// One thread's datum shift: the transformation on a PROJ context that no other thread uses.
struct DatumShift {
    std::unique_ptr<pj_ctx, ProjContextFree> context;
    std::unique_ptr<PJconsts, ProjObjectFree> operation;  // freed before its context
    DatumArea area;                                       // where the transformation holds
};

// One transformation PROJ has from the run's datum to OSGB36, as PROJ describes it.
struct DatumOperation {
    std::string name;  // PROJ's name as used, such as "Inverse of OSGB36 to WGS 84 (6)"
    // Its EPSG codes, one for each step PROJ made it of (one for most), each with whether the
    // step is used backwards, as "Inverse of OSGB36 to WGS 84 (6)" is EPSG:1314 backwards.
    struct Step {
        std::string code;  // "EPSG:1314"; empty when PROJ gives none
        bool inverse = false;
    };
    std::vector<Step> steps;
    double accuracy_m = -1;  // its stated accuracy, metres; negative when none is stated
};

// A more accurate transformation than the one taken, which could not run here.
struct PassedOver {
    DatumOperation operation;
    // A few words: "OSTN15 grid missing", "OSTN15 grid unreadable", "OSTN15 grid timed out".
    std::string reason;
    std::string detail;  // PROJ's own words for it, when it said any
    // When its grid was missing: the grid's file name ("uk_os_OSTN15_NTv2_OSGBtoETRS.tif"), which
    // PROJ's network may serve; empty otherwise.
    std::string missing_grid;
    std::string grid_label;  // the grid's short name in the reason ("OSTN15"), when it has a grid
};

// The transformation a run uses, with the main thread's shift.
struct DatumTransformation {
    Datum datum = Datum::wgs84;
    DatumOperation operation;
    std::optional<PassedOver> passed_over;  // the best one not taken, if a better one was listed
    bool through_wgs84 = false;             // found by way of WGS 84 (from ETRS89, Helmert)
    DatumShift shift;                       // for the thread that chose it
};

// The transformation taken from `datum` (WGS84 or ETRS89) to OSGB36 among those that run with what
// is on this machine, or a message that says why there is none. PROJ writes nothing to standard
// error, and uses no network. PROJ is loaded by the first call, once for the process: from
// `proj_library` when it names one (TAVROK_PROJ_LIBRARY: a name or a path, as the system looks
// for libraries; on Windows never in the current folder), else by the names PROJ's library goes
// by; a library that cannot be opened or lacks one of PROJ's functions is named in the message.
std::variant<DatumTransformation, std::string> choose_datum_transformation(
    Datum datum, std::string_view proj_library = {});

// The fetch of a grid that PROJ's network may serve.
struct GridFetch {
    std::string grid;     // its file name, as PROJ's network serves it
    std::string folder;   // PROJ's user folder, where it goes
    std::string staging;  // a folder of the fetch's own in there, for PROJ's files on the way

    GridFetch() = default;
    GridFetch(const GridFetch&) = delete;
    GridFetch& operator=(const GridFetch&) = delete;
    ~GridFetch();  // removes the staging folder, with whatever the fetch left in it
};

// The fetch of the grid whose lack passed a better transformation over, when PROJ's network is on
// as the user has set it (PROJ_NETWORK, or PROJ's proj.ini); nullptr otherwise. Makes the staging
// folder; where PROJ's user folder cannot take it, the transformation passed over says so in its
// detail, and there is nothing to fetch.
std::unique_ptr<GridFetch> grid_to_fetch(DatumTransformation& transformation);

// In the fetch's own process, which the run may kill at any moment: PROJ fetches the grid whole
// into the staging folder through its network (PROJ_NETWORK_ENDPOINT, or PROJ's own), and it is
// then moved into PROJ's user folder in one step. What happens goes to `tell`, one record at a
// time, for read_fetch_report. PROJ's log goes nowhere.
void fetch_grid(const GridFetch& fetch, const std::function<void(std::string_view record)>& tell);

// What the records of a fetch told, in the order they came; a record cut off (the fetch was
// killed while it wrote) counts for nothing.
struct FetchReport {
    bool fetched = false;  // the grid is in PROJ's user folder
    int percent = -1;      // how much of it had come, by the last record that said; -1: none did
    std::string failure;   // PROJ's words for why the grid could not be fetched
};
FetchReport read_fetch_report(std::string_view records);

// The transformation passed over stays passed over, now with why its grid was not fetched: with
// `timed_out` its reason says that the fetch ran out of time ("OSTN15 grid timed out"), otherwise
// that the grid is missing; `detail` replaces PROJ's words.
void note_grid_not_fetched(DatumTransformation& transformation, bool timed_out, std::string detail);

// For a run that shifts many positions: the same transformation between the CRSs with an
// ellipsoidal height, where PROJ carries the height through instead of keeping it aside and
// putting it back, two steps fewer in every shift (about a quarter of PROJ's time), for the same
// latitude and longitude to the last bit. Listing PROJ's operations for those CRSs takes longer
// than the choice itself (10 to 25 ms), so a run of a few positions does without. Returns false,
// having changed nothing, where PROJ has no such operation or it shifts otherwise.
bool carry_height_through(DatumTransformation& transformation);

// The same transformation on a new PROJ context, for another thread. Ends the run when PROJ
// cannot make it.
DatumShift copy_datum_shift(const DatumShift& shift);

// What became of one position given to the shift.
enum class ShiftOutcome {
    shifted,
    outside_area,  // outside the transformation's area (or not a number): left as it was
    failed,        // PROJ failed on it: left as it was
};

// Latitude and longitude (decimal degrees) on the shift's datum into OSGB36, in place. A position
// outside the transformation's rectangle is refused before PROJ is asked; one that PROJ finds
// outside its grid counts as outside the area too.
ShiftOutcome try_shift_to_osgb36(DatumShift& shift, double& lat_decimal_degrees,
                                 double& lon_decimal_degrees) noexcept;

// The same, ending the run with "Position outside datum shift area" or "Datum shift failed".
void shift_to_osgb36(DatumShift& shift, double& lat_decimal_degrees, double& lon_decimal_degrees);

// A position as it was given, converted into both grids: shifted to OSGB36 first when `shift` is
// set, and otherwise exactly as convert_position does it. The result keeps the position as given;
// its grid values and north angle are those of the shifted position. A position the shift refuses
// ends the run (shift_to_osgb36).
ConversionResult convert_given_position(const GridCalibration& calibration, DatumShift* shift,
                                        const GeoPosition& geo);

// The same, but a position outside the shift's area gives nothing instead of ending the run (a
// typed position, which the user may type again). A position PROJ fails on still ends it.
std::optional<ConversionResult> convert_position_inside(const GridCalibration& calibration,
                                                        DatumShift* shift, const GeoPosition& geo);

// The two rows that tell which transformation the run uses, each at most datum_note_width
// characters (printable ASCII). The first gives the direction and the accuracy and, when a better
// transformation was passed over, why; the second names the transformation as used and its EPSG
// codes:
//   "WGS84 to OSGB36 by PROJ, accuracy 1 m:"        "WGS84 to OSGB36, 2 m; OSTN15 grid missing:"
//   "Inverse of OSGB36 to WGS 84 (9), EPSG:7710"    "Inverse of OSGB36 to WGS 84 (6), EPSG:1314"
// A name too long for the row beside its codes gives way to the codes alone, each step's with
// "inverse of" where it is used backwards ("EPSG:1149 + inverse of EPSG:1314").
inline constexpr std::size_t datum_note_width = 46;
std::array<std::string, 2> datum_note(const DatumTransformation& transformation);

// The rows in place of datum_note after a typed position outside the area: the first says so,
// the second is datum_note's second row.
std::array<std::string, 2> outside_area_note(const DatumTransformation& transformation);

// The transformation for standard error, in one line without its line end: the note's rows and,
// when a better one was passed over, which and why, in PROJ's own words.
std::string datum_account(const DatumTransformation& transformation);

}  // namespace tavrok
