#include "app/datum_choice.h"

#include <cstring>
#include <memory>

#include "system/signals.h"
#include "system/whole_write.h"

namespace tavrok {

std::string why_not_fetched(const ChildOutcome& outcome, const FetchReport& report,
                            std::chrono::seconds network_timeout) {
    const std::string in_time =
        " in " + std::to_string(network_timeout.count()) + " s (TAVROK_NETWORK_TIMEOUT)";
    switch (outcome.end) {
        case ChildEnd::timed_out:
        case ChildEnd::stopped:
            if (report.percent >= 0)
                return "network brought " + std::to_string(report.percent) + "% of it" + in_time;
            return "network did not answer" + in_time;
        case ChildEnd::not_started:
            return std::string("the fetch could not start: ") + std::strerror(outcome.error);
        case ChildEnd::finished:
            break;
    }
    if (!report.failure.empty()) return report.failure;
    if (outcome.signal_number != 0)
        return "the fetch was ended by signal " + std::to_string(outcome.signal_number);
    return "the fetch ended with status " + std::to_string(outcome.exit_code);
}

std::variant<DatumTransformation, std::string> choose_transformation(
    Datum datum, std::chrono::seconds network_timeout, std::string_view proj_library) {
    auto chosen = choose_datum_transformation(datum, proj_library);
    DatumTransformation* transformation = std::get_if<DatumTransformation>(&chosen);
    if (transformation == nullptr) return chosen;
    const std::unique_ptr<GridFetch> fetch = grid_to_fetch(*transformation);
    if (!fetch) return chosen;
    // The process has one thread still: no batch thread starts before the choice is made.
    const ChildOutcome outcome = run_in_child(
        [&fetch](FileRef fd) {
            fetch_grid(*fetch, [fd](std::string_view record) { (void)write_whole(fd, record); });
        },
        WaitClock::now() + network_timeout);
    if (outcome.end == ChildEnd::stopped) throw Interrupted{pending_stop_signal()};
    const FetchReport report = read_fetch_report(outcome.output);
    if (report.fetched) return choose_datum_transformation(datum, proj_library);
    note_grid_not_fetched(*transformation, outcome.end == ChildEnd::timed_out,
                          why_not_fetched(outcome, report, network_timeout));
    return chosen;
}

}  // namespace tavrok
