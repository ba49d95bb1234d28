// PROJ is opened (dlopen) when a run first needs it, not linked to the program: linked, PROJ and
// the libraries it pulls in (SQLite, TIFF, curl and a TLS stack, some forty in all) would be
// loaded by every run, and the start of a run that never shifts a position would take about five
// times as long. Its functions are looked up once, by the thread that chooses the transformation,
// before any other thread uses them; the library stays loaded to the end of the process.
#include "datum/datum_shift.h"

#include <proj.h>
#include <proj_experimental.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <type_traits>
#include <vector>

#include "base/cp437.h"
#include "system/environment.h"
#include "system/library.h"

static_assert(std::is_same_v<PJ_CONTEXT, pj_ctx> && std::is_same_v<PJ, PJconsts>,
              "the header's names for PROJ's context and object are PROJ's own");

namespace tavrok {
namespace {

// The functions of PROJ the program uses, from the library named at build time (its soname) or the
// one the user names (TAVROK_PROJ_LIBRARY).
struct ProjFunctions {
    decltype(&proj_context_create) context_create = nullptr;
    decltype(&proj_context_destroy) context_destroy = nullptr;
    decltype(&proj_log_func) log_func = nullptr;
    decltype(&proj_context_errno) context_errno = nullptr;
    decltype(&proj_context_errno_string) context_errno_string = nullptr;
    decltype(&proj_create) create = nullptr;
    decltype(&proj_destroy) destroy = nullptr;
    decltype(&proj_clone) clone = nullptr;
    decltype(&proj_crs_promote_to_3D) crs_promote_to_3d = nullptr;
    decltype(&proj_create_operation_factory_context) create_factory = nullptr;
    decltype(&proj_operation_factory_context_destroy) factory_destroy = nullptr;
    decltype(&proj_operation_factory_context_set_allow_ballpark_transformations) factory_ballpark =
        nullptr;
    decltype(&proj_operation_factory_context_set_spatial_criterion) factory_spatial = nullptr;
    decltype(&proj_operation_factory_context_set_grid_availability_use) factory_grids = nullptr;
    decltype(&proj_operation_factory_context_set_area_of_interest) factory_area = nullptr;
    decltype(&proj_operation_factory_context_set_allow_use_intermediate_crs) factory_pivots =
        nullptr;
    decltype(&proj_operation_factory_context_set_allowed_intermediate_crs) factory_pivot_list =
        nullptr;
    decltype(&proj_create_operations) create_operations = nullptr;
    decltype(&proj_list_get_count) list_count = nullptr;
    decltype(&proj_list_get) list_get = nullptr;
    decltype(&proj_list_destroy) list_destroy = nullptr;
    decltype(&proj_normalize_for_visualization) normalize = nullptr;
    decltype(&proj_trans) trans = nullptr;
    decltype(&proj_errno) errno_of = nullptr;
    decltype(&proj_errno_reset) errno_reset = nullptr;
    decltype(&proj_get_area_of_use) get_area_of_use = nullptr;
    decltype(&proj_get_name) get_name = nullptr;
    decltype(&proj_get_id_auth_name) get_id_auth_name = nullptr;
    decltype(&proj_get_id_code) get_id_code = nullptr;
    decltype(&proj_coordoperation_get_accuracy) coordoperation_get_accuracy = nullptr;
    decltype(&proj_concatoperation_get_step_count) step_count = nullptr;
    decltype(&proj_concatoperation_get_step) step = nullptr;
    decltype(&proj_coordoperation_get_grid_used_count) grid_count = nullptr;
    decltype(&proj_coordoperation_get_grid_used) grid_used = nullptr;
    decltype(&proj_context_set_enable_network) set_enable_network = nullptr;
    decltype(&proj_context_is_network_enabled) is_network_enabled = nullptr;
    decltype(&proj_context_get_user_writable_directory) user_writable_directory = nullptr;
    decltype(&proj_download_file) download_file = nullptr;
};

struct LoadedProj {
    ProjFunctions functions;
    std::string failure;  // why PROJ could not be loaded; empty once it is
};

// The names PROJ's library goes by, best first, separated by ",": the soname it was built against,
// or on Windows the names PROJ's builds give its DLL.
constexpr std::string_view proj_library_names = TAVROK_PROJ_SONAME;

// The library of the first of those names that opens; `name` tells which, or nullptr and
// `failure` why none did (the system's words for the only name, or the names looked for).
void* open_proj_library(std::string& name, std::string& failure) {
    std::string_view names = proj_library_names;
    std::string last_failure;
    while (!names.empty()) {
        const std::size_t end = std::min(names.find(','), names.size());
        name.assign(names.substr(0, end));
        names.remove_prefix(std::min(end + 1, names.size()));
        last_failure.clear();
        if (void* library = open_library(name.c_str(), last_failure)) return library;
    }
    if (proj_library_names.find(',') == std::string_view::npos) {
        failure = last_failure;
        return nullptr;
    }
    // The names looked for, the run of them in between told by its ends.
    std::vector<std::string_view> looked_for;
    for (std::string_view rest = proj_library_names; !rest.empty();) {
        const std::size_t end = std::min(rest.find(','), rest.size());
        looked_for.push_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    std::string names_told(looked_for.front());
    const std::size_t count = looked_for.size();
    if (count > 4) {
        names_told += " down to ";
        names_told += looked_for[count - 3];
    }
    for (std::size_t i = count > 4 ? count - 2 : 1; i < count; ++i) {
        names_told += i + 1 == count ? " or " : ", ";
        names_told += looked_for[i];
    }
    failure =
        "no PROJ library in the program's folder or the system's (looked for " + names_told + ")";
    return nullptr;
}

template <typename Function>
bool look_up(void* library, const std::string& library_name, const char* name, Function& function,
             std::string& failure) {
    function = reinterpret_cast<Function>(find_in_library(library, name));
    if (function == nullptr && failure.empty()) failure = library_name + " has no " + name;
    return function != nullptr;
}

// The library the user named instead (TAVROK_PROJ_LIBRARY), told by the variable; or nullptr and
// `failure` the system's words for why it could not be opened, after the variable and its value.
void* open_named_proj_library(std::string_view named, std::string& name, std::string& failure) {
    name = "TAVROK_PROJ_LIBRARY=";
    name += named;
    std::string words;
    void* library = open_library(std::string(named).c_str(), words);
    if (library != nullptr) return library;
    // The system's words often begin with the name itself: it is told once.
    std::string_view told = words;
    if (told.starts_with(named) && told.substr(named.size()).starts_with(": "))
        told.remove_prefix(named.size() + 2);
    failure = name + ": " + std::string(told);
    return nullptr;
}

LoadedProj load_proj(std::string_view named) {
    LoadedProj loaded;
    std::string library_name;
    void* library = named.empty() ? open_proj_library(library_name, loaded.failure)
                                  : open_named_proj_library(named, library_name, loaded.failure);
    if (library == nullptr) return loaded;
    ProjFunctions& f = loaded.functions;
    std::string& why = loaded.failure;
    const auto look_up = [&](const char* name, auto& function) {
        return tavrok::look_up(library, library_name, name, function, why);
    };
    look_up("proj_context_create", f.context_create);
    look_up("proj_context_destroy", f.context_destroy);
    look_up("proj_log_func", f.log_func);
    look_up("proj_context_errno", f.context_errno);
    look_up("proj_context_errno_string", f.context_errno_string);
    look_up("proj_create", f.create);
    look_up("proj_destroy", f.destroy);
    look_up("proj_clone", f.clone);
    look_up("proj_crs_promote_to_3D", f.crs_promote_to_3d);
    look_up("proj_create_operation_factory_context", f.create_factory);
    look_up("proj_operation_factory_context_destroy", f.factory_destroy);
    look_up("proj_operation_factory_context_set_allow_ballpark_transformations",
            f.factory_ballpark);
    look_up("proj_operation_factory_context_set_spatial_criterion", f.factory_spatial);
    look_up("proj_operation_factory_context_set_grid_availability_use", f.factory_grids);
    look_up("proj_operation_factory_context_set_area_of_interest", f.factory_area);
    look_up("proj_operation_factory_context_set_allow_use_intermediate_crs", f.factory_pivots);
    look_up("proj_operation_factory_context_set_allowed_intermediate_crs", f.factory_pivot_list);
    look_up("proj_create_operations", f.create_operations);
    look_up("proj_list_get_count", f.list_count);
    look_up("proj_list_get", f.list_get);
    look_up("proj_list_destroy", f.list_destroy);
    look_up("proj_normalize_for_visualization", f.normalize);
    look_up("proj_trans", f.trans);
    look_up("proj_errno", f.errno_of);
    look_up("proj_errno_reset", f.errno_reset);
    look_up("proj_get_area_of_use", f.get_area_of_use);
    look_up("proj_get_name", f.get_name);
    look_up("proj_get_id_auth_name", f.get_id_auth_name);
    look_up("proj_get_id_code", f.get_id_code);
    look_up("proj_coordoperation_get_accuracy", f.coordoperation_get_accuracy);
    look_up("proj_concatoperation_get_step_count", f.step_count);
    look_up("proj_concatoperation_get_step", f.step);
    look_up("proj_coordoperation_get_grid_used_count", f.grid_count);
    look_up("proj_coordoperation_get_grid_used", f.grid_used);
    look_up("proj_context_set_enable_network", f.set_enable_network);
    look_up("proj_context_is_network_enabled", f.is_network_enabled);
    look_up("proj_context_get_user_writable_directory", f.user_writable_directory);
    look_up("proj_download_file", f.download_file);
    return loaded;
}

// PROJ, loaded on the first call (thread-safe: a static's initialisation): the library that call
// names, or by the names PROJ's library goes by when it names none.
const LoadedProj& loaded_proj(std::string_view named = {}) {
    static const LoadedProj loaded = load_proj(named);
    return loaded;
}

// PROJ's functions, once loaded_proj() has succeeded: every PROJ object the program holds was
// made through them, so they are there wherever one is used or freed.
const ProjFunctions& proj() {
    return loaded_proj().functions;
}

// A position for the shift: longitude first (the operation is normalised to that order once, at
// start), a height of 0 (across Great Britain's heights it moves the position by millimetres) and
// no time.
PJ_COORD coordinate(double lon, double lat) {
    PJ_COORD c;
    c.v[0] = lon;
    c.v[1] = lat;
    c.v[2] = 0;
    c.v[3] = HUGE_VAL;
    return c;
}

using ProjObject = std::unique_ptr<PJ, ProjObjectFree>;

struct ProjListFree {
    void operator()(PJ_OBJ_LIST* list) const noexcept { proj().list_destroy(list); }
};
using ProjList = std::unique_ptr<PJ_OBJ_LIST, ProjListFree>;

// The position at which the transformations are listed and tried: 54 degrees north, 2 degrees
// west, in the Pennines, inside the area of every transformation PROJ has for Great Britain as a
// whole (and of none for a part of it only), so that the most accurate of those comes first.
constexpr double probe_lat_deg = 54;
constexpr double probe_lon_deg = -2;
constexpr double probe_margin_deg = 0.01;

// The CRSs by their EPSG codes: geographic 2D WGS 84, ETRS89 and OSGB36.
const char* source_crs(Datum datum) {
    return datum == Datum::etrs89 ? "EPSG:4258" : "EPSG:4326";
}
constexpr const char* osgb36_crs = "EPSG:4277";

std::string setup_message(Datum datum, std::string_view why) {
    std::string text = "TAVROK_DATUM=";
    text += datum_name(datum);
    text += ": PROJ has no way from ";
    text += datum_name(datum);
    text += " to OSGB36 (";
    text += why;
    text += ')';
    return text;
}

// PROJ's own log goes to standard error unless a context has a log function of its own (whatever
// its log level), and the screen is the program's: these take it instead.
void drop_log(void*, int, const char*) {}
void keep_first_log(void* first, int, const char* message) {
    std::string& kept = *static_cast<std::string*>(first);
    if (message != nullptr && kept.empty()) kept = message;
}

// PROJ's words for the context's error: its first log message (the cause; later ones tell what
// failed because of it), else the text of its error number, else `otherwise`.
std::string proj_error_text(PJ_CONTEXT* context, const std::string& first_log,
                            std::string_view otherwise) {
    if (!first_log.empty()) return first_log;
    const int error = proj().context_errno(context);
    const char* text = error != 0 ? proj().context_errno_string(context, error) : nullptr;
    return text != nullptr ? std::string(text) : std::string(otherwise);
}

// A context that writes nothing to standard error (faults are the program's to report) and never
// uses the network, whatever PROJ_NETWORK or proj.ini say: PROJ would wait on it without end in a
// shift (the grid is fetched whole beforehand instead, fetch_grid).
std::unique_ptr<PJ_CONTEXT, ProjContextFree> quiet_context() {
    std::unique_ptr<PJ_CONTEXT, ProjContextFree> context(proj().context_create());
    if (context) {
        proj().log_func(context.get(), nullptr, drop_log);
        proj().set_enable_network(context.get(), 0);
    }
    return context;
}

bool inside(const DatumArea& a, double lat, double lon) {
    // Written so that a NaN is outside.
    return lat >= a.south && lat <= a.north && lon >= a.west && lon <= a.east;
}

std::string text_of(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

// One step's code as "EPSG:1314", and whether PROJ uses it backwards: PROJ names the authority of
// an operation it has turned round or rewritten "INVERSE(EPSG)" or "DERIVED_FROM(INVERSE(EPSG))".
DatumOperation::Step step_of(const PJ* operation) {
    DatumOperation::Step step;
    const std::string named_by = text_of(proj().get_id_auth_name(operation, 0));
    std::string_view authority = named_by;
    const std::string code = text_of(proj().get_id_code(operation, 0));
    for (bool unwrapped = true; unwrapped;) {
        unwrapped = false;
        for (const std::string_view wrapper : {"INVERSE(", "DERIVED_FROM("}) {
            if (authority.starts_with(wrapper) && authority.ends_with(')')) {
                if (wrapper.front() == 'I') step.inverse = !step.inverse;
                authority = authority.substr(wrapper.size(), authority.size() - wrapper.size() - 1);
                unwrapped = true;
            }
        }
    }
    if (!authority.empty() && !code.empty()) step.code = std::string(authority) + ":" + code;
    return step;
}

// The operation as PROJ describes it: its name, the codes of its steps and its accuracy.
DatumOperation described(PJ_CONTEXT* ctx, const PJ* operation) {
    const ProjFunctions& p = proj();
    DatumOperation d;
    d.name = text_of(p.get_name(operation));
    d.accuracy_m = p.coordoperation_get_accuracy(ctx, operation);
    const int steps = p.step_count(ctx, operation);
    for (int i = 0; i < steps; ++i) {
        const ProjObject step(p.step(ctx, operation, i));
        if (step) d.steps.push_back(step_of(step.get()));
    }
    if (steps <= 0) d.steps.push_back(step_of(operation));
    return d;
}

// The grid an operation reads ("OSTN15" for PROJ's uk_os_OSTN15_NTv2_OSGBtoETRS.tif, whose name
// is a country code, an agency and the grid's own name), and whether its file is on this machine.
struct GridUsed {
    std::string label;
    std::string file;  // its file name, as PROJ's database gives it
    bool found = false;
};
std::optional<GridUsed> grid_used(PJ_CONTEXT* ctx, const PJ* operation) {
    const ProjFunctions& p = proj();
    if (p.grid_count(ctx, operation) <= 0) return std::nullopt;
    const char* short_name = nullptr;
    const char* full_name = nullptr;
    if (!p.grid_used(ctx, operation, 0, &short_name, &full_name, nullptr, nullptr, nullptr, nullptr,
                     nullptr)) {
        return std::nullopt;
    }
    std::string_view name = short_name != nullptr ? short_name : "";
    name = name.substr(0, name.find('.'));
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at <= name.size();) {
        const std::size_t end = std::min(name.find('_', at), name.size());
        parts.push_back(name.substr(at, end - at));
        at = end + 1;
    }
    const bool country_first = parts.size() >= 3 && parts[0].size() == 2 &&
                               std::islower(static_cast<unsigned char>(parts[0][0])) != 0;
    GridUsed grid;
    grid.file = short_name != nullptr ? short_name : "";
    grid.label = std::string(country_first ? parts[2] : parts[0]);
    if (grid.label.empty()) grid.label = "its";
    const std::string_view path = full_name != nullptr ? full_name : "";
    grid.found = !path.empty() && !path.starts_with("http://") && !path.starts_with("https://");
    return grid;
}

// Why an operation that did not run at the probe was passed over, in a few words, and the grid
// it lacked.
void explain_passed_over(PJ_CONTEXT* ctx, const PJ* operation, PassedOver& passed) {
    if (const std::optional<GridUsed> grid = grid_used(ctx, operation)) {
        passed.reason = grid->label + (grid->found ? " grid unreadable" : " grid missing");
        passed.grid_label = grid->label;
        if (!grid->found) passed.missing_grid = grid->file;
        return;
    }
    const DatumOperation& d = passed.operation;
    const std::string& code = d.steps.empty() ? std::string() : d.steps.front().code;
    passed.reason = (code.empty() ? std::string("it") : code) + " failed";
}

struct FactoryFree {
    void operator()(PJ_OPERATION_FACTORY_CONTEXT* factory) const noexcept {
        proj().factory_destroy(factory);
    }
};

// PROJ's operations from `from` to `to` for the probe's neighbourhood, best first, grids or not
// (so that the better ones that cannot run can be named), never a ballpark guess. Through another
// CRS only when asked: through WGS 84, which is where PROJ finds the Helmert transformation for
// ETRS89, and which keeps that search to a few milliseconds.
ProjList list_operations(PJ_CONTEXT* ctx, const PJ* from, const PJ* to, bool through_wgs84) {
    const ProjFunctions& p = proj();
    const std::unique_ptr<PJ_OPERATION_FACTORY_CONTEXT, FactoryFree> factory(
        p.create_factory(ctx, nullptr));
    if (!factory) return nullptr;
    PJ_OPERATION_FACTORY_CONTEXT* f = factory.get();
    p.factory_ballpark(ctx, f, 0);
    p.factory_spatial(ctx, f, PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
    p.factory_grids(ctx, f, PROJ_GRID_AVAILABILITY_IGNORED);
    p.factory_area(ctx, f, probe_lon_deg - probe_margin_deg, probe_lat_deg - probe_margin_deg,
                   probe_lon_deg + probe_margin_deg, probe_lat_deg + probe_margin_deg);
    if (through_wgs84) {
        const char* const wgs84[] = {"EPSG", "4326", nullptr};
        p.factory_pivots(ctx, f, PROJ_INTERMEDIATE_CRS_USE_ALWAYS);
        p.factory_pivot_list(ctx, f, wgs84);
    } else {
        p.factory_pivots(ctx, f, PROJ_INTERMEDIATE_CRS_USE_NEVER);
    }
    return ProjList(p.create_operations(ctx, from, to, f));
}

// What trying the operations in their order found.
struct Tried {
    ProjObject taken;  // normalised (longitude first), ready to shift
    DatumOperation operation;
    DatumArea area;
    std::optional<PassedOver> first_failed;
    std::vector<std::string> names_tried;
};

// Tries `list` in order, skipping those tried already: the first that shifts the probe is taken.
void try_in_order(PJ_CONTEXT* ctx, const PJ_OBJ_LIST* list, std::string& first_log, Tried& tried) {
    const ProjFunctions& p = proj();
    const int count = list != nullptr ? p.list_count(list) : 0;
    for (int i = 0; i < count && !tried.taken; ++i) {
        const ProjObject operation(p.list_get(ctx, list, i));
        if (!operation) continue;
        DatumOperation d = described(ctx, operation.get());
        if (std::find(tried.names_tried.begin(), tried.names_tried.end(), d.name) !=
            tried.names_tried.end()) {
            continue;
        }
        tried.names_tried.push_back(d.name);
        first_log.clear();
        // Normalised once here for the order of its axes (longitude first), instead of swapping
        // them in every call; PROJ opens (or fetches) a grid the operation needs when it first
        // shifts a position.
        ProjObject shifter(p.normalize(ctx, operation.get()));
        DatumArea area;
        bool runs = false;
        if (shifter) {
            p.errno_reset(shifter.get());
            const PJ_COORD out =
                p.trans(shifter.get(), PJ_FWD, coordinate(probe_lon_deg, probe_lat_deg));
            runs = p.errno_of(shifter.get()) == 0 && std::isfinite(out.v[0]) &&
                   std::isfinite(out.v[1]);
        }
        // PROJ gives -1000 for an area it does not know; a transformation that crosses the 180th
        // meridian is not one for Great Britain.
        const bool has_area = runs &&
                              p.get_area_of_use(ctx, operation.get(), &area.west, &area.south,
                                                &area.east, &area.north, nullptr) != 0 &&
                              area.west >= -180 && area.east <= 180 && area.south >= -90 &&
                              area.north <= 90 && area.west < area.east && area.south < area.north;
        if (has_area) {
            tried.taken = std::move(shifter);
            tried.operation = std::move(d);
            tried.area = area;
        } else if (!tried.first_failed) {
            PassedOver passed;
            passed.operation = std::move(d);
            if (runs)
                passed.reason = "no area of use";
            else
                explain_passed_over(ctx, operation.get(), passed);
            passed.detail = proj_error_text(ctx, first_log, "");
            tried.first_failed = std::move(passed);
        }
    }
}

// The conversion of the shifted position, keeping the position as it was given.
ConversionResult converted_as_given(const GridCalibration& calibration, const GeoPosition& osgb36,
                                    const GeoPosition& given) {
    ConversionResult result = convert_position(calibration, osgb36);
    result.geo = given;
    return result;
}

// The codes of an operation's steps, "EPSG:1314" or "EPSG:1149 + EPSG:1314"; with `directions`,
// each step used backwards as "inverse of EPSG:1314".
std::string codes_of(const DatumOperation& d, bool directions) {
    std::string codes;
    for (const DatumOperation::Step& step : d.steps) {
        if (step.code.empty()) continue;
        if (!codes.empty()) codes += " + ";
        if (directions && step.inverse) codes += "inverse of ";
        codes += step.code;
    }
    return codes;
}

std::string accuracy_text(double accuracy_m) {
    if (!(accuracy_m >= 0) || !std::isfinite(accuracy_m)) return {};
    char digits[32];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, accuracy_m);
    return error == std::errc() ? std::string(digits, end) : std::string();
}

// Printable ASCII only, at most datum_note_width characters.
std::string note_row(std::string_view text) {
    std::string row;
    for (const char ch : text.substr(0, datum_note_width)) {
        const unsigned char c = static_cast<unsigned char>(ch);
        row += c >= 0x20 && c < 0x7F ? ch : '?';
    }
    return row;
}

// The operation as used: its name and codes, or where they do not fit in a row its codes alone.
std::string operation_row(const DatumOperation& d) {
    const std::string codes = codes_of(d, false);
    if (codes.empty()) return note_row(d.name);
    const std::string named = d.name + ", " + codes;
    if (named.size() <= datum_note_width) return note_row(named);
    const std::string steps = codes_of(d, true);
    return note_row(steps.size() <= datum_note_width ? steps : named);
}

}  // namespace

void ProjContextFree::operator()(pj_ctx* context) const noexcept {
    proj().context_destroy(context);
}
void ProjObjectFree::operator()(PJconsts* object) const noexcept {
    proj().destroy(object);
}

std::optional<Datum> datum_named(std::string_view name) {
    for (const Datum datum : {Datum::osgb36, Datum::wgs84, Datum::etrs89}) {
        const std::string_view known = datum_name(datum);
        if (name.size() != known.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = ascii_upper(name[i]) == known[i];
        if (same) return datum;
    }
    return std::nullopt;
}

std::string_view datum_name(Datum datum) {
    switch (datum) {
        case Datum::osgb36:
            return "OSGB36";
        case Datum::wgs84:
            return "WGS84";
        case Datum::etrs89:
            return "ETRS89";
    }
    return "OSGB36";
}

std::variant<DatumTransformation, std::string> choose_datum_transformation(
    Datum datum, std::string_view proj_library) {
    DatumTransformation chosen;
    chosen.datum = datum;
    if (const std::string& failure = loaded_proj(proj_library).failure; !failure.empty())
        return setup_message(datum, failure);
    const ProjFunctions& p = proj();
    std::string first_log;  // outlives the context that writes it
    auto context = quiet_context();
    if (!context) return setup_message(datum, "it could not start");
    PJ_CONTEXT* ctx = context.get();
    p.log_func(ctx, &first_log, keep_first_log);

    const ProjObject from(p.create(ctx, source_crs(datum)));
    const ProjObject to(p.create(ctx, osgb36_crs));
    if (!from || !to) {
        return setup_message(datum, proj_error_text(ctx, first_log,
                                                    "its database has neither EPSG:4277 nor " +
                                                        std::string(source_crs(datum))));
    }
    Tried tried;
    const ProjList direct = list_operations(ctx, from.get(), to.get(), false);
    try_in_order(ctx, direct.get(), first_log, tried);
    if (!tried.taken && datum != Datum::wgs84) {
        const ProjList through = list_operations(ctx, from.get(), to.get(), true);
        try_in_order(ctx, through.get(), first_log, tried);
        chosen.through_wgs84 = tried.taken != nullptr;
    }
    if (!tried.taken) {
        std::string why = "no transformation for Great Britain";
        if (tried.first_failed) {
            why = tried.first_failed->operation.name + ": " + tried.first_failed->reason;
            if (!tried.first_failed->detail.empty()) why += ": " + tried.first_failed->detail;
        }
        return setup_message(datum, why);
    }
    chosen.operation = std::move(tried.operation);
    // A transformation passed over is told only when it is better than the one taken.
    if (tried.first_failed) {
        const double passed = tried.first_failed->operation.accuracy_m;
        const double taken = chosen.operation.accuracy_m;
        if (passed >= 0 && (taken < 0 || passed < taken))
            chosen.passed_over = std::move(tried.first_failed);
    }
    p.log_func(ctx, nullptr, drop_log);  // first_log ends here; the context goes on
    chosen.shift.operation = std::move(tried.taken);
    chosen.shift.area = tried.area;
    chosen.shift.context = std::move(context);
    return chosen;
}

DatumShift copy_datum_shift(const DatumShift& shift) {
    DatumShift copy;
    copy.context = quiet_context();
    if (!copy.context) stop_with_error(messages::datum_shift_failed, site::datum_thread_copy);
    copy.operation.reset(proj().clone(copy.context.get(), shift.operation.get()));
    if (!copy.operation) stop_with_error(messages::datum_shift_failed, site::datum_thread_copy);
    copy.area = shift.area;
    return copy;
}

ShiftOutcome try_shift_to_osgb36(DatumShift& shift, double& lat_decimal_degrees,
                                 double& lon_decimal_degrees) noexcept {
    if (!inside(shift.area, lat_decimal_degrees, lon_decimal_degrees))
        return ShiftOutcome::outside_area;
    PJ* operation = shift.operation.get();
    const ProjFunctions& p = proj();
    // PROJ gives HUGE_VAL for a position it fails on, and sets its error only then: the error is
    // looked at, and cleared, only for such a position.
    const PJ_COORD out =
        p.trans(operation, PJ_FWD, coordinate(lon_decimal_degrees, lat_decimal_degrees));
    if (!std::isfinite(out.v[0]) || !std::isfinite(out.v[1])) [[unlikely]] {
        const int error = p.errno_reset(operation);
        return error == PROJ_ERR_COORD_TRANSFM_OUTSIDE_GRID ? ShiftOutcome::outside_area
                                                            : ShiftOutcome::failed;
    }
    lon_decimal_degrees = out.v[0];
    lat_decimal_degrees = out.v[1];
    return ShiftOutcome::shifted;
}

void shift_to_osgb36(DatumShift& shift, double& lat_decimal_degrees, double& lon_decimal_degrees) {
    switch (try_shift_to_osgb36(shift, lat_decimal_degrees, lon_decimal_degrees)) {
        case ShiftOutcome::shifted:
            return;
        case ShiftOutcome::outside_area:
            stop_with_error(messages::outside_datum_area, site::datum_area);
        case ShiftOutcome::failed:
            stop_with_error(messages::datum_shift_failed, site::datum_shift_step);
    }
}

ConversionResult convert_given_position(const GridCalibration& calibration, DatumShift* shift,
                                        const GeoPosition& geo) {
    if (shift == nullptr) return convert_position(calibration, geo);
    GeoPosition osgb36 = geo;
    shift_to_osgb36(*shift, osgb36.lat_decimal_degrees, osgb36.lon_decimal_degrees);
    return converted_as_given(calibration, osgb36, geo);
}

std::optional<ConversionResult> convert_position_inside(const GridCalibration& calibration,
                                                        DatumShift* shift, const GeoPosition& geo) {
    if (shift == nullptr) return convert_position(calibration, geo);
    GeoPosition osgb36 = geo;
    switch (try_shift_to_osgb36(*shift, osgb36.lat_decimal_degrees, osgb36.lon_decimal_degrees)) {
        case ShiftOutcome::shifted:
            break;
        case ShiftOutcome::outside_area:
            return std::nullopt;
        case ShiftOutcome::failed:
            stop_with_error(messages::datum_shift_failed, site::datum_shift_step);
    }
    return converted_as_given(calibration, osgb36, geo);
}

bool carry_height_through(DatumTransformation& transformation) {
    const ProjFunctions& p = proj();
    DatumShift& shift = transformation.shift;
    PJ_CONTEXT* ctx = shift.context.get();
    const ProjObject from_2d(p.create(ctx, source_crs(transformation.datum)));
    const ProjObject to_2d(p.create(ctx, osgb36_crs));
    if (!from_2d || !to_2d) return false;
    const ProjObject from(p.crs_promote_to_3d(ctx, nullptr, from_2d.get()));
    const ProjObject to(p.crs_promote_to_3d(ctx, nullptr, to_2d.get()));
    if (!from || !to) return false;
    const ProjList list = list_operations(ctx, from.get(), to.get(), transformation.through_wgs84);
    const int count = list ? p.list_count(list.get()) : 0;
    for (int i = 0; i < count; ++i) {
        const ProjObject operation(p.list_get(ctx, list.get(), i));
        if (!operation) continue;
        const DatumOperation d = described(ctx, operation.get());
        if (d.name != transformation.operation.name ||
            codes_of(d, true) != codes_of(transformation.operation, true)) {
            continue;
        }
        ProjObject shifter(p.normalize(ctx, operation.get()));
        if (!shifter) return false;
        // Taken only if it shifts the probe to the same bits as the operation it stands for.
        const PJ_COORD probe = coordinate(probe_lon_deg, probe_lat_deg);
        const PJ_COORD now = p.trans(shift.operation.get(), PJ_FWD, probe);
        const PJ_COORD then = p.trans(shifter.get(), PJ_FWD, probe);
        if (!std::isfinite(then.v[0]) || then.v[0] != now.v[0] || then.v[1] != now.v[1]) {
            p.errno_reset(shifter.get());
            return false;
        }
        shift.operation = std::move(shifter);
        return true;
    }
    return false;
}

namespace {

// The records a fetch tells (fetch_grid), one line each: "progress 40", "fetched", "failed WORDS".
constexpr std::string_view progress_record = "progress ";
constexpr std::string_view fetched_record = "fetched";
constexpr std::string_view failed_record = "failed ";

// A record's words on one line of printable ASCII.
std::string one_line(std::string_view words) {
    std::string line;
    for (const char ch : words) {
        const unsigned char c = static_cast<unsigned char>(ch);
        line += c >= 0x20 && c < 0x7F ? ch : ' ';
    }
    return line;
}

using Tell = std::function<void(std::string_view record)>;

void tell_failure(const Tell& tell, std::string_view words) {
    tell(std::string(failed_record) + one_line(words) + "\n");
}

// PROJ's progress through a fetch, after each of its pieces past the first: told, and the fetch
// goes on.
int tell_progress(PJ_CONTEXT*, double fraction, void* tell) {
    const double percent = std::clamp(fraction * 100, 0.0, 100.0);
    (*static_cast<const Tell*>(tell))(std::string(progress_record) +
                                      std::to_string(static_cast<int>(percent)) + "\n");
    return 1;
}

std::string error_words(int error) {
    const char* words = std::strerror(error);
    return words != nullptr ? std::string(words) : "error " + std::to_string(error);
}

}  // namespace

GridFetch::~GridFetch() {
    if (staging.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
}

std::unique_ptr<GridFetch> grid_to_fetch(DatumTransformation& transformation) {
    if (!transformation.passed_over || transformation.passed_over->missing_grid.empty())
        return nullptr;
    const ProjFunctions& p = proj();
    const std::unique_ptr<PJ_CONTEXT, ProjContextFree> context(p.context_create());
    if (!context) return nullptr;
    p.log_func(context.get(), nullptr, drop_log);
    if (p.is_network_enabled(context.get()) == 0) return nullptr;
    const char* folder = p.user_writable_directory(context.get(), 1);
    auto fetch = std::make_unique<GridFetch>();
    fetch->grid = transformation.passed_over->missing_grid;
    fetch->folder = folder != nullptr ? folder : "";
    std::string staging = fetch->folder + "/.tavrok-fetch-XXXXXX";
    const int error = fetch->folder.empty() ? ENOENT : make_private_folder(staging);
    if (error != 0) {
        note_grid_not_fetched(
            transformation, false,
            "PROJ's user folder " + fetch->folder + " takes no fetch: " + error_words(error));
        return nullptr;
    }
    fetch->staging = std::move(staging);
    return fetch;
}

void fetch_grid(const GridFetch& fetch, const Tell& tell) {
    const ProjFunctions& p = proj();
    // PROJ puts a fetch's partial file and its notes of what it fetched in its user folder: here
    // the staging folder, which the run removes whatever becomes of the fetch.
    if (const int error =
            set_environment_variable("PROJ_USER_WRITABLE_DIRECTORY", fetch.staging.c_str())) {
        tell_failure(tell, "the fetch cannot name its folder: " + error_words(error));
        return;
    }
    std::string first_log;  // outlives the context that writes it
    const std::unique_ptr<PJ_CONTEXT, ProjContextFree> context(p.context_create());
    if (!context) {
        tell_failure(tell, "PROJ could not start");
        return;
    }
    PJ_CONTEXT* ctx = context.get();
    p.log_func(ctx, &first_log, keep_first_log);
    p.set_enable_network(ctx, 1);
    // A PROJ that kept another folder would leave its partial file there: no fetch then.
    const char* writable = p.user_writable_directory(ctx, 0);
    if (writable == nullptr || fetch.staging != writable) {
        tell_failure(tell, "PROJ does not fetch into the folder the run gave it");
        return;
    }
    if (p.download_file(ctx, fetch.grid.c_str(), 0, tell_progress, const_cast<Tell*>(&tell)) == 0) {
        tell_failure(tell, first_log.empty() ? "PROJ could not fetch it" : first_log);
        return;
    }
    const std::string fetched = fetch.staging + "/" + fetch.grid;
    const std::string in_place = fetch.folder + "/" + fetch.grid;
    if (std::rename(fetched.c_str(), in_place.c_str()) != 0) {
        tell_failure(tell, "it could not be put in " + fetch.folder + ": " + error_words(errno));
        return;
    }
    tell(std::string(fetched_record) + "\n");
}

FetchReport read_fetch_report(std::string_view records) {
    FetchReport report;
    for (std::size_t end = records.find('\n'); end != std::string_view::npos;
         end = records.find('\n')) {
        const std::string_view record = records.substr(0, end);
        records.remove_prefix(end + 1);
        if (record == fetched_record) {
            report.fetched = true;
        } else if (record.starts_with(failed_record)) {
            report.failure = std::string(record.substr(failed_record.size()));
        } else if (record.starts_with(progress_record)) {
            const std::string_view digits = record.substr(progress_record.size());
            int percent = 0;
            const auto [end_of_number, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), percent);
            if (error == std::errc() && end_of_number == digits.data() + digits.size() &&
                percent >= 0 && percent <= 100) {
                report.percent = percent;
            }
        }
    }
    return report;
}

void note_grid_not_fetched(DatumTransformation& transformation, bool timed_out,
                           std::string detail) {
    if (!transformation.passed_over) return;
    PassedOver& passed = *transformation.passed_over;
    passed.reason = passed.grid_label + (timed_out ? " grid timed out" : " grid missing");
    passed.detail = std::move(detail);
}

std::array<std::string, 2> datum_note(const DatumTransformation& transformation) {
    const std::string accuracy = accuracy_text(transformation.operation.accuracy_m);
    std::string first(datum_name(transformation.datum));
    if (transformation.passed_over) {
        first += " to OSGB36, ";
        first += accuracy.empty() ? std::string("accuracy not stated") : accuracy + " m";
        first += "; ";
        first += transformation.passed_over->reason;
        first += ':';
    } else if (accuracy.empty()) {
        first += " to OSGB36 by PROJ, accuracy not stated:";
    } else {
        first += " to OSGB36 by PROJ, accuracy " + accuracy + " m:";
    }
    return {note_row(first), operation_row(transformation.operation)};
}

std::array<std::string, 2> outside_area_note(const DatumTransformation& transformation) {
    return {note_row(std::string(messages::outside_datum_area) + " of"),
            operation_row(transformation.operation)};
}

std::string datum_account(const DatumTransformation& transformation) {
    const std::array<std::string, 2> note = datum_note(transformation);
    std::string line = note[0] + " " + note[1];
    if (const std::optional<PassedOver>& passed = transformation.passed_over) {
        line += " (not taken: " + passed->operation.name;
        if (const std::string codes = codes_of(passed->operation, false); !codes.empty())
            line += ", " + codes;
        const std::string accuracy = accuracy_text(passed->operation.accuracy_m);
        if (!accuracy.empty()) line += ", accuracy " + accuracy + " m";
        line += ": " + passed->reason;
        if (!passed->detail.empty()) line += ": " + passed->detail;
        line += ')';
    }
    std::string printable;
    for (const char ch : line) {
        const unsigned char c = static_cast<unsigned char>(ch);
        printable += c >= 0x20 && c < 0x7F ? ch : '?';
    }
    return printable;
}

}  // namespace tavrok
