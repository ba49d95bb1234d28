// The message of a file's fault, the same on both sides: each side maps its system's errors onto
// errno values first (on Windows, system/windows/handles.h).
#include "system/file_system.h"

#include <cerrno>

namespace tavrok {

std::string_view file_fault_message(int error_number) {
    switch (error_number) {
        case ENOSPC:
#ifdef EDQUOT  // a quota that is used up, where the system has quotas
        case EDQUOT:
#endif
        case EFBIG:
            return messages::disk_full;
        case ENOENT:
        case ENOTDIR:
            return messages::path_not_found;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
            return messages::permission_denied;
        case ENAMETOOLONG:
        case EISDIR:
        case EINVAL:
        case ELOOP:
            return messages::bad_file_name;
        case ENXIO:
        case ENODEV:
            return messages::device_unavailable;
        case EMFILE:
        case ENFILE:
            return messages::too_many_files;
        case ENOMEM:
            return messages::out_of_memory;
        default:
            return messages::device_io_error;
    }
}

}  // namespace tavrok
