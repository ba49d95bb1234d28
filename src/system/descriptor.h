// An open file with one owner: it moves from owner to owner, is never copied, and is closed once,
// when its last owner lets it go.
#pragma once

#include <utility>

#include "system/file_ref.h"

namespace tavrok {

class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(FileRef file) noexcept : file_(file) {}
    Descriptor(Descriptor&& other) noexcept : file_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            (void)close();
            file_ = other.release();
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { (void)close(); }

    FileRef get() const noexcept { return file_; }
    bool is_open() const noexcept { return !file_.is_none(); }
    // Hands the file on; this owner holds none afterwards.
    FileRef release() noexcept { return std::exchange(file_, FileRef()); }
    // Closes it now (nothing when none is held). Returns 0, or the errno of a close that failed;
    // the file is gone either way, and an interrupted close counts as done.
    int close() noexcept;

  private:
    FileRef file_;
};

// A descriptor of one's own for the open file `file` (standard output as the shell handed it
// over, say), numbered above 2 and closed on exec. It shares the file's offset, its flags and its
// flock with `file`. Not open on failure, with errno set.
Descriptor duplicate_descriptor(FileRef file) noexcept;

}  // namespace tavrok
