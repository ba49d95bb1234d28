// The processors the program may run on.
#pragma once

namespace tavrok {

// How many processors the process may run on (its affinity), or, where that cannot be told, how
// many the machine has; at least 1.
long long usable_processor_count() noexcept;

}  // namespace tavrok
