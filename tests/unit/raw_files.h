// Files a test makes for itself (a pipe, a file in memory, a pseudo-terminal) come as raw
// descriptors; they reach the program's calls, which name an open file by a FileRef, through
// raw_file, and a FileRef the program hands out comes back as a descriptor through raw_fd.
#pragma once

#include "system/file_ref.h"

namespace tavrok {

inline FileRef raw_file(int fd) {
    return FileRef::from_system(fd);
}

inline int raw_fd(FileRef file) {
    return file.system_number();
}

}  // namespace tavrok
