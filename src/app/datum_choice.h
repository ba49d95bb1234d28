// The run's datum shift chosen at start (datum/datum_shift.h), with the one wait of a run with GPS
// positions on the network: where PROJ's network is on and the better transformation's grid is
// missing, a child process fetches it (system/child_task.h) while the run sleeps in the one wait,
// for at most the network time-out (TAVROK_NETWORK_TIMEOUT). Past it the child is killed, the
// grid's transformation is passed over with the reason, and the run goes on without the network, as
// any run does; a stop signal ends the wait, and the run, at once.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <variant>

#include "datum/datum_shift.h"
#include "system/child_task.h"

namespace tavrok {

// The transformation from `datum` (WGS84 or ETRS89) to OSGB36, or the message that ends the run,
// with PROJ loaded from `proj_library` when it names one (TAVROK_PROJ_LIBRARY). Throws
// Interrupted when a stop signal ends the wait.
std::variant<DatumTransformation, std::string> choose_transformation(
    Datum datum, std::chrono::seconds network_timeout, std::string_view proj_library = {});

// Why a fetch brought no grid, in words for the transformation passed over: "network did not
// answer in 5 s (TAVROK_NETWORK_TIMEOUT)", PROJ's own words for a failure, or how the fetch ended.
std::string why_not_fetched(const ChildOutcome& outcome, const FetchReport& report,
                            std::chrono::seconds network_timeout);

}  // namespace tavrok
