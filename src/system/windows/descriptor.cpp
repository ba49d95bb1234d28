#include "system/descriptor.h"

#include <cerrno>

#include "system/windows/handles.h"

namespace tavrok {

int Descriptor::close() noexcept {
    if (file_.is_none()) return 0;
    // The runtime frees the number whatever CloseHandle reports, so it is never closed twice.
    return close_number(std::exchange(file_, FileRef()).system_number());
}

Descriptor duplicate_descriptor(FileRef file) noexcept {
    const HANDLE handle = handle_of(file);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return Descriptor();
    }
    const HANDLE process = ::GetCurrentProcess();
    HANDLE copy = nullptr;
    // Not inheritable: a child the run makes gets none of the program's files (closed on exec).
    if (!::DuplicateHandle(process, handle, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        errno_from_last_error();
        return Descriptor();
    }
    // The runtime gives the lowest free number, which is above 2 while the standard streams hold
    // theirs (hold_standard_descriptors sees to that). Should one of them be free after all, the
    // number is kept aside and the next is taken, so that no file passes for a standard stream.
    int number = number_for(copy);
    if (number < 0) return Descriptor();
    Descriptor held[3];
    while (number <= 2) {
        held[number] = Descriptor(FileRef::from_system(number));
        HANDLE again = nullptr;
        if (!::DuplicateHandle(process, handle, process, &again, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            errno_from_last_error();
            return Descriptor();
        }
        number = number_for(again);
        if (number < 0) return Descriptor();
    }
    return Descriptor(FileRef::from_system(number));
}

}  // namespace tavrok
