// What the environment sets for a run. It is read and checked at the start of the run, before
// anything is drawn or created: a value the program cannot use ends the run with a message that
// names its variable.
//
//   TAVROK_PRINTER             the printer: a device, or an existing file to append to
//                              (default_printer_device(): /dev/lp0, PRN on Windows)
//   TAVROK_PRINTER_TIMEOUT_MS  how long a stalled printer may take no byte before the run ends
//                              with "Device timeout": a whole number of milliseconds from 1 to
//                              3600000 (default 30000)
//   TAVROK_THREADS             how many threads a batch run converts on: a whole number from 1 to
//                              1024, where 1 is the plain loop on one thread (default: the CPUs
//                              the process may run on)
//   TAVROK_DATUM               the datum of every position the run reads, typed or from a batch
//                              file: OSGB36 (the default), or WGS84 or ETRS89 for GPS positions,
//                              which are shifted to OSGB36 through PROJ (in any case)
//   TAVROK_NETWORK_TIMEOUT     how long a run with GPS positions waits at start for PROJ's
//                              network to bring a grid it lacks before it passes the grid's
//                              transformation over: a whole number of seconds from 1 to 3600
//                              (default 5)
//   TAVROK_PROJ_LIBRARY        the PROJ library to load for GPS positions instead of the names it
//                              goes by (a name, or a path; on Windows a name alone or a whole
//                              path, never looked for in the current folder)
//   NO_COLOR                   any value: the screen is drawn without colours, as on a terminal
//                              that has none (files and printer are the same either way)
//
// A variable that is set but empty counts as not set.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <variant>

#include "datum/datum_shift.h"
#include "system/printer.h"

namespace tavrok {

struct Settings {
    std::string printer_device = default_printer_device();
    std::chrono::milliseconds printer_timeout{30'000};
    unsigned threads = 1;         // batch conversion threads; read_settings sets the default
    bool no_colour = false;       // NO_COLOR is set
    Datum datum = Datum::osgb36;  // the datum of the positions read
    std::chrono::seconds network_timeout{5};  // the wait for a grid from PROJ's network
    std::string proj_library;  // TAVROK_PROJ_LIBRARY; empty: the names PROJ's library goes by
};

inline constexpr long long printer_timeout_limit_ms = 3'600'000;
inline constexpr long long network_timeout_limit_s = 3'600;
inline constexpr long long threads_limit = 1024;

// How a variable is looked up: its value, or nullptr when it is not set.
using Environment = std::function<const char*(const char* name)>;

// The process's own environment.
const char* process_environment(const char* name);

// The CPUs this process may run on (its affinity mask), from 1 to threads_limit.
unsigned usable_cpus();

// The settings, or the message that names the first variable whose value cannot be used.
std::variant<Settings, std::string> read_settings(const Environment& environment);

// A whole number from `lowest` to `highest` written in decimal digits only (leading zeros allowed,
// no sign, no blanks), or false.
bool whole_number_in_range(std::string_view text, long long lowest, long long highest,
                           long long& value);

}  // namespace tavrok
