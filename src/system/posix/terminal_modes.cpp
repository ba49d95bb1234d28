#include "system/terminal_modes.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "system/posix/descriptors.h"

namespace tavrok {
namespace {

termios saved_modes;
volatile std::sig_atomic_t modes_fd = -1;  // the terminal whose modes are saved, or -1

char exit_bytes[256];
std::size_t exit_length = 0;
volatile std::sig_atomic_t exit_fd = -1;  // where the exit bytes go, or -1 for none

// An interrupted call on the terminal is tried again; a terminal that keeps being interrupted is
// given up on after this many tries rather than held on to for ever.
constexpr int tries = 16;

int get_modes(int fd, termios& modes) noexcept {
    for (int i = 0; i < tries; ++i) {
        if (::tcgetattr(fd, &modes) == 0) return 0;
        if (errno != EINTR) return errno;
    }
    return EINTR;
}

int set_modes(int fd, const termios& modes) noexcept {
    for (int i = 0; i < tries; ++i) {
        if (::tcsetattr(fd, TCSANOW, &modes) == 0) return 0;
        if (errno != EINTR) return errno;
    }
    return EINTR;
}

struct RawFlags {
    tcflag_t input;
    tcflag_t output;
    tcflag_t local;
};

RawFlags raw_flags(RawMode mode) {
    RawFlags flags{BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON, 0,
                   ECHO | ICANON | ISIG | IEXTEN};
    if (mode == RawMode::full_screen) {
        flags.input |= PARMRK;
        flags.output |= ONLCR;
        flags.local |= ECHONL;
    }
    return flags;
}

bool is_raw(const termios& modes, RawMode mode) {
    const RawFlags flags = raw_flags(mode);
    return (modes.c_iflag & flags.input) == 0 && (modes.c_oflag & flags.output) == 0 &&
           (modes.c_lflag & flags.local) == 0 && modes.c_cc[VMIN] == 1 && modes.c_cc[VTIME] == 0;
}

}  // namespace

int save_terminal_modes(FileRef file) noexcept {
    const int fd = fd_of(file);
    if (modes_fd >= 0) return 0;
    if (const int error = get_modes(fd, saved_modes)) return error;
    modes_fd = fd;
    return 0;
}

int check_raw_mode(RawMode mode) noexcept {
    const int fd = modes_fd;
    if (fd < 0) return EBADF;
    termios now;
    if (const int error = get_modes(fd, now)) return error;
    return is_raw(now, mode) ? 0 : EIO;
}

int enter_raw_mode(RawMode mode) noexcept {
    const int fd = modes_fd;
    if (fd < 0) return EBADF;
    termios raw = saved_modes;
    const RawFlags flags = raw_flags(mode);
    raw.c_iflag &= static_cast<tcflag_t>(~flags.input);
    raw.c_oflag &= static_cast<tcflag_t>(~flags.output);
    raw.c_lflag &= static_cast<tcflag_t>(~flags.local);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // At once, not after a flush: keys typed before the first wait must not be lost.
    int error = set_modes(fd, raw);
    if (error == 0) error = check_raw_mode(mode);
    if (error != 0) (void)set_modes(fd, saved_modes);
    return error;
}

namespace {

// What the terminal takes now of the exit bytes: the descriptor does not block.
void write_exit_bytes(int fd) noexcept {
    std::size_t written = 0;
    for (int i = 0; i < tries && written < exit_length; ++i) {
        const ssize_t n = ::write(fd, exit_bytes + written, exit_length - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
}

}  // namespace

void discard_typed_ahead(FileRef file) noexcept {
    (void)::tcflush(fd_of(file), TCIFLUSH);
}

void lend_terminal() noexcept {
    const int saved_errno = errno;
    if (const int fd = exit_fd; fd >= 0) write_exit_bytes(fd);
    if (const int fd = modes_fd; fd >= 0) (void)set_modes(fd, saved_modes);
    errno = saved_errno;
}

void set_full_screen_exit(FileRef file, std::string_view bytes) noexcept {
    exit_fd = -1;
    exit_length = bytes.size() < sizeof exit_bytes ? bytes.size() : sizeof exit_bytes - 1;
    std::memcpy(exit_bytes, bytes.data(), exit_length);
    if (exit_length > 0) exit_fd = fd_of(file);
}

void restore_terminal() noexcept {
    const int saved_errno = errno;  // a signal handler must leave errno as it found it
    if (const int fd = exit_fd; fd >= 0) {
        exit_fd = -1;
        write_exit_bytes(fd);
    }
    if (const int fd = modes_fd; fd >= 0) {
        modes_fd = -1;
        (void)::tcflush(fd, TCIFLUSH);
        // The modes the user had are worth a second try: a change that failed once (not only one
        // interrupted) may well go through again; a terminal that has gone away fails each time.
        for (int i = 0; i < 3 && set_modes(fd, saved_modes) != 0; ++i) {
        }
    }
    errno = saved_errno;
}

}  // namespace tavrok
