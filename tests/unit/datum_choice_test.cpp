// Why a grid fetch brought nothing, in the words the transformation passed over is told with.
#include "app/datum_choice.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>

namespace tavrok {
namespace {

using namespace std::chrono_literals;

TEST(DatumChoice, WhyAFetchBroughtNoGrid) {
    // The way the child ended decides which fields matter: in these rows exit_code and
    // signal_number are set only for finished, error only for not_started, and timeout shows in
    // the words only for timed_out.
    struct Row {
        ChildEnd end;
        int exit_code;
        int signal_number;
        int error;
        const char* records;
        std::chrono::seconds timeout;
        const char* words;
    };
    // A timeout with no progress record reads as no answer, while one after "progress 40" tells
    // the 40%. A failed record gives its own text even with exit status 0. The last two rows rest
    // on the platform's number for SIGSEGV and its text for EAGAIN.
    const Row rows[] = {
        {ChildEnd::timed_out, 0, 0, 0, "", 5s,
         "network did not answer in 5 s (TAVROK_NETWORK_TIMEOUT)"},
        {ChildEnd::timed_out, 0, 0, 0, "progress 40\n", 12s,
         "network brought 40% of it in 12 s (TAVROK_NETWORK_TIMEOUT)"},
        {ChildEnd::finished, 0, 0, 0, "failed Cannot open http://127.0.0.1:9/g.tif: refused\n", 5s,
         "Cannot open http://127.0.0.1:9/g.tif: refused"},
        {ChildEnd::finished, 1, 0, 0, "", 5s, "the fetch ended with status 1"},
        {ChildEnd::finished, 0, SIGSEGV, 0, "progress 3\n", 5s, "the fetch was ended by signal 11"},
        {ChildEnd::not_started, 0, 0, EAGAIN, "", 5s,
         "the fetch could not start: Resource temporarily unavailable"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.words);
        ChildOutcome outcome;
        outcome.end = row.end;
        outcome.exit_code = row.exit_code;
        outcome.signal_number = row.signal_number;
        outcome.error = row.error;
        outcome.output = row.records;
        // The records need their closing newline to count, since read_fetch_report takes whole
        // lines only.
        EXPECT_EQ(why_not_fetched(outcome, read_fetch_report(outcome.output), row.timeout),
                  row.words);
    }
}

}  // namespace
}  // namespace tavrok
