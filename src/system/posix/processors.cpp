#include "system/processors.h"

#include <sched.h>

#include <thread>

namespace tavrok {

long long usable_processor_count() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    // A machine with more CPUs than a cpu_set_t holds: every one of them, as far as is known.
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

}  // namespace tavrok
