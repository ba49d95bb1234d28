// The POSIX side's bridge between the program's FileRef and the descriptor behind it. Included by
// the POSIX side alone.
#pragma once

#include "system/descriptor.h"
#include "system/file_ref.h"

namespace tavrok {

// The descriptor of a file (negative for no file).
inline int fd_of(FileRef file) noexcept {
    return file.system_number();
}
inline int fd_of(const Descriptor& owner) noexcept {
    return owner.get().system_number();
}

// The file of a descriptor; a negative one (an open that failed) is no file.
inline FileRef file_of(int fd) noexcept {
    return FileRef::from_system(fd);
}

// The owner of a descriptor just opened, which it closes; not open for a negative one.
inline Descriptor owner_of(int fd) noexcept {
    return Descriptor(FileRef::from_system(fd));
}

}  // namespace tavrok
