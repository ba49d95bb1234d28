// An open file descriptor with one owner: it moves from owner to owner, is never copied, and is
// closed once, when its last owner lets it go.
#pragma once

#include <utility>

namespace tavrok {

class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            (void)close();
            fd_ = other.release();
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { (void)close(); }

    int get() const noexcept { return fd_; }
    bool is_open() const noexcept { return fd_ >= 0; }
    // Hands the descriptor on; this owner holds none afterwards.
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes it now (nothing when none is held). Returns 0, or the errno of a close that failed;
    // the descriptor is gone either way, and an interrupted close counts as done.
    int close() noexcept;

  private:
    int fd_ = -1;
};

// A descriptor of one's own for the open file of `fd` (standard output as the shell handed it
// over, say), numbered above 2 and closed on exec. It shares the file's offset, its flags and its
// flock with `fd`. Not open on failure, with errno set.
Descriptor duplicate_descriptor(int fd) noexcept;

}  // namespace tavrok
