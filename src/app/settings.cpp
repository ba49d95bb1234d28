#include "app/settings.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "system/processors.h"

namespace tavrok {
namespace {

// The value of a variable that is set and not empty, or nullptr.
const char* value_of(const Environment& environment, const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string not_a_number_message(const char* name, const char* value, std::string_view what,
                                 long long lowest, long long highest) {
    return std::string(name) + "=\"" + value + "\" is not a whole number of " + std::string(what) +
           " from " + std::to_string(lowest) + " to " + std::to_string(highest);
}

}  // namespace

const char* process_environment(const char* name) {
    return std::getenv(name);
}

unsigned usable_cpus() {
    const long long count = usable_processor_count();
    return static_cast<unsigned>(std::clamp<long long>(count, 1, threads_limit));
}

bool whole_number_in_range(std::string_view text, long long lowest, long long highest,
                           long long& value) {
    if (text.empty()) return false;
    long long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
        if (n > highest) return false;  // also keeps n far from overflowing
    }
    if (n < lowest) return false;
    value = n;
    return true;
}

std::variant<Settings, std::string> read_settings(const Environment& environment) {
    Settings settings;
    if (const char* device = value_of(environment, "TAVROK_PRINTER")) {
        settings.printer_device = device;
    }
    if (const char* ms = value_of(environment, "TAVROK_PRINTER_TIMEOUT_MS")) {
        long long value = 0;
        if (!whole_number_in_range(ms, 1, printer_timeout_limit_ms, value)) {
            return not_a_number_message("TAVROK_PRINTER_TIMEOUT_MS", ms, "milliseconds", 1,
                                        printer_timeout_limit_ms);
        }
        settings.printer_timeout = std::chrono::milliseconds(value);
    }
    if (const char* threads = value_of(environment, "TAVROK_THREADS")) {
        long long value = 0;
        if (!whole_number_in_range(threads, 1, threads_limit, value)) {
            return not_a_number_message("TAVROK_THREADS", threads, "threads", 1, threads_limit);
        }
        settings.threads = static_cast<unsigned>(value);
    } else {
        settings.threads = usable_cpus();
    }
    if (const char* datum = value_of(environment, "TAVROK_DATUM")) {
        const std::optional<Datum> named = datum_named(datum);
        if (!named) {
            return std::string("TAVROK_DATUM=\"") + datum +
                   "\" is not a datum: it takes OSGB36, WGS84 or ETRS89";
        }
        settings.datum = *named;
    }
    if (const char* seconds = value_of(environment, "TAVROK_NETWORK_TIMEOUT")) {
        long long value = 0;
        if (!whole_number_in_range(seconds, 1, network_timeout_limit_s, value)) {
            return not_a_number_message("TAVROK_NETWORK_TIMEOUT", seconds, "seconds", 1,
                                        network_timeout_limit_s);
        }
        settings.network_timeout = std::chrono::seconds(value);
    }
    if (const char* library = value_of(environment, "TAVROK_PROJ_LIBRARY")) {
        settings.proj_library = library;
    }
    settings.no_colour = value_of(environment, "NO_COLOR") != nullptr;
    return settings;
}

}  // namespace tavrok
