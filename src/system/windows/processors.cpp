#include "system/processors.h"

#include <array>
#include <bit>
#include <thread>

#include "system/windows/handles.h"

namespace tavrok {

// A process begins in one processor group (of at most 64 processors), and its threads stay there
// unless it is given more: its affinity mask within that group counts then. A process that spans
// several groups (Windows gives a process of a machine with more than 64 processors more than
// one, and an affinity mask says nothing then) may run on every active processor of each of its
// groups.
long long usable_processor_count() noexcept {
    const HANDLE process = ::GetCurrentProcess();
    std::array<USHORT, 64> groups{};
    USHORT group_count = static_cast<USHORT>(groups.size());
    const bool groups_known = ::GetProcessGroupAffinity(process, &group_count, groups.data()) != 0;
    if (groups_known && group_count > 1) {
        long long count = 0;
        for (USHORT i = 0; i < group_count; ++i)
            count += ::GetActiveProcessorCount(groups[i]);
        if (count > 0) return count;
    }
    DWORD_PTR mine = 0;
    DWORD_PTR machine = 0;
    if (::GetProcessAffinityMask(process, &mine, &machine) && mine != 0)
        return std::popcount(static_cast<unsigned long long>(mine));
    const DWORD all = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    if (all > 0) return all;
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1;
}

}  // namespace tavrok
