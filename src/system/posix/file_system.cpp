#include "system/file_system.h"
#include "system/output_file_side.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <utility>

#include "base/cp437.h"
#include "system/posix/descriptors.h"
#include "system/signals.h"
#include "system/standard_streams.h"
#include "system/wait.h"
#include "system/whole_write.h"

namespace tavrok {
namespace {

// How many symbolic links a name may pass through, as the kernel allows.
constexpr int max_symbolic_links = 40;

// The same name whatever the case of its letters a to z.
bool same_letters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

[[noreturn]] void file_fault(int error_number, FaultSite site) {
    stop_with_error(file_fault_message(error_number), site);
}

// The errnos that say a name is not there: it, or a folder on its way, does not exist, or it is
// too long for any file to have it.
bool not_there(int error_number) {
    return error_number == ENOENT || error_number == ENOTDIR || error_number == ENAMETOOLONG;
}

// The entry of `folder` to use for `component`: itself if it exists, else the first entry in byte
// order that matches it whatever the case, else the component as given. The exact name is tried
// first; only when it is not there (or its state cannot be read) is the folder listed, and a
// folder that exists but cannot be listed ends the run: it is not known to be without the name.
std::string match_component(const std::string& folder, std::string_view component) {
    if (component == "." || component == "..") return std::string(component);
    std::string exact = folder;
    exact += component;
    struct stat st;
    if (::lstat(exact.c_str(), &st) == 0) return std::string(component);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        // A folder that is not there holds nothing; creating the file there fails on its own.
        if (not_there(errno)) return std::string(component);
        file_fault(errno, site::name_lookup);
    }
    std::string best;
    bool found = false;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        const std::string_view name(entry->d_name);
        if (name == component) {  // there after all: the exact name wins
            best = name;
            found = true;
            break;
        }
        if (same_letters(name, component) && (!found || name < best)) {
            best = name;
            found = true;
        }
    }
    const int listing_error = errno;
    ::closedir(dir);
    if (listing_error != 0) file_fault(listing_error, site::name_lookup);
    return found ? best : std::string(component);
}

}  // namespace

// Closes the file's descriptor. The lock on standard output is let go first: the shell (or the
// program that started this one) may hold the same open file long after the run, and its lock
// with it. A lock that cannot be let go goes with the last descriptor of the file.
int close_file(OutputFile& file) noexcept {
    if (file.handed_over && file.regular) {
        while (::flock(fd_of(file.fd), LOCK_UN) != 0 && errno == EINTR) {
        }
    }
    return file.fd.close();
}

namespace {

// The first byte of an open file that is not a regular file (opened without blocking). A FIFO
// whose writer has not come yet reads as ended, so the wait sleeps until a byte or the end is
// there; a FIFO is ready with its end only once a writer has come and gone. False when the file
// ends before its first byte.
bool read_first_byte(FileRef file, char& byte, FaultSite site) {
    for (;;) {
        const Waited waited = wait_for(file, events::readable, std::nullopt);
        if (waited.end == WaitEnd::stopped) throw_if_stopped();
        if (waited.end == WaitEnd::failed) file_fault(waited.error, site);
        const ssize_t n = ::read(fd_of(file), &byte, 1);
        if (n == 1) return true;
        if (n == 0) return false;
        if (errno != EINTR && errno != EAGAIN) file_fault(errno, site);
    }
}

// Whether the name leads to descriptor `fd` of this process itself (/dev/stdin, /dev/fd/0 and
// /proc/self/fd/0 for 0, or a symbolic link to one of them), not merely to the same file: its
// chain of symbolic links is followed, link by link, to the entry of `fd` in /proc/self/fd. A
// step that cannot be read says no: the name is then opened as a name.
bool names_descriptor(const std::string& path, int fd) {
    struct stat own;
    if (::lstat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &own) != 0) return false;
    std::string at = path;
    for (int links = 0; links <= max_symbolic_links; ++links) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0) return false;
        if (st.st_dev == own.st_dev && st.st_ino == own.st_ino) return true;
        if (!S_ISLNK(st.st_mode)) return false;
        std::array<char, PATH_MAX> target;
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) == target.size()) return false;
        std::string next(target.data(), static_cast<std::size_t>(n));
        if (next.front() != '/') {
            const std::size_t slash = at.rfind('/');
            next.insert(0, slash == std::string::npos ? std::string() : at.substr(0, slash + 1));
        }
        at = std::move(next);
    }
    return false;
}

// Standard input as it was handed over, for open_input_file: a descriptor of the run's own for
// it, read from where it stands. Its flags are left as they are: other processes share them.
OpenedInput open_standard_input(FaultSite site) {
    OpenedInput input;
    const HandedStream handed = handed_stream(file_of(STDIN_FILENO));
    if (!handed.open) return input;  // closed: there is nothing to read
    if (!handed.readable) {
        input.test = InputTest::not_readable;
        return input;
    }
    Descriptor fd = duplicate_descriptor(file_of(STDIN_FILENO));
    if (!fd.is_open()) file_fault(errno, site);
    struct stat st;
    if (::fstat(fd_of(fd), &st) != 0) file_fault(errno, site);
    if (S_ISDIR(st.st_mode)) {
        input.test = InputTest::folder;
        return input;
    }
    if (S_ISREG(st.st_mode)) {
        const off_t at = ::lseek(fd_of(fd), 0, SEEK_CUR);
        if (at < 0) file_fault(errno, site);
        if (st.st_size <= at) return input;  // nothing left from where it stands
    } else {
        char byte;
        if (!read_first_byte(fd.get(), byte, site)) return input;
        input.first_bytes.assign(1, byte);
    }
    input.test = InputTest::found;
    input.fd = fd.release();
    return input;
}

}  // namespace

std::string resolve_path(std::string_view name) {
    std::string path;
    std::size_t start = 0;
    if (!name.empty() && name[0] == '/') {
        path = "/";
        start = 1;
    }
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string_view::npos) slash = name.size();
        const std::string_view component = name.substr(start, slash - start);
        if (!component.empty()) path += match_component(path, component);
        if (slash < name.size()) path += '/';
        start = slash + 1;
    }
    return path;
}

// Deletes a regular file of length zero, unless its name is a symbolic link: the link is someone
// else's name for the file (/dev/stdin is one), and deleting it would not delete the file.
void delete_if_empty_file(const std::string& path) {
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0 && S_ISREG(link.st_mode) && link.st_size == 0)
        ::unlink(path.c_str());
}

bool file_found(const std::string& path, FaultSite site) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (not_there(errno)) return false;
        file_fault(errno, site);
    }
    if (!S_ISREG(st.st_mode)) return false;
    if (st.st_size > 0) return true;
    delete_if_empty_file(path);
    return false;
}

OpenedInput open_input_file(const std::string& path, FaultSite site) {
    if (names_descriptor(path, STDIN_FILENO)) return open_standard_input(site);
    OpenedInput input;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (not_there(errno)) return input;
        file_fault(errno, site);
    }
    if (S_ISDIR(st.st_mode)) {
        input.test = InputTest::folder;
        return input;
    }
    if (S_ISREG(st.st_mode) && st.st_size == 0) {
        delete_if_empty_file(path);
        return input;
    }
    // Opened without blocking, so that a FIFO opens before its writer has come; the wait for it
    // is the wait for the first byte below, which a stop signal can end.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) file_fault(errno, site);
    Descriptor guard = owner_of(fd);  // closed on every way out, unless it is handed on
    if (::fstat(fd_of(guard), &st) != 0) file_fault(errno, site);
    if (S_ISDIR(st.st_mode)) {
        input.test = InputTest::folder;
        return input;
    }
    if (S_ISREG(st.st_mode)) {
        if (st.st_size == 0) return input;  // emptied since it was tested: left as it is
    } else {
        char byte;
        if (!read_first_byte(guard.get(), byte, site)) return input;
        input.first_bytes.assign(1, byte);
    }
    // The reader blocks in its reads like any reader of a file.
    const int flags = ::fcntl(fd_of(guard), F_GETFL);
    if (flags < 0 || ::fcntl(fd_of(guard), F_SETFL, flags & ~O_NONBLOCK) != 0)
        file_fault(errno, site);
    input.test = InputTest::found;
    input.fd = guard.release();
    return input;
}

SameFile same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0) return {false, not_there(errno) ? 0 : errno};
    if (::stat(b.c_str(), &sb) != 0) return {false, not_there(errno) ? 0 : errno};
    return {sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino, 0};
}

FileIdentity identity_of(FileRef file, FaultSite site) {
    const int fd = fd_of(file);
    struct stat st;
    if (::fstat(fd, &st) != 0) file_fault(errno, site);
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool same_open_file(FileRef a_file, FileRef b_file) {
    const int a = fd_of(a_file);
    const int b = fd_of(b_file);
    struct stat sa, sb;
    return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

FileRef open_for_reading(const std::string& path, FaultSite site) {
    int fd;
    do {
        throw_if_stopped();
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) file_fault(errno, site);
    return file_of(fd);
}

OutputFile::~OutputFile() {
    close_output_quietly(*this);
}

CreatedOutput create_output_file(const std::string& path, FaultSite create_site,
                                 FaultSite write_site, std::span<const FileIdentity> inputs) {
    throw_if_stopped();
    CreatedOutput created;
    OutputFile& file = created.file;
    HandedOutput standard = take_standard_output(path);
    if (standard.error != 0) file_fault(standard.error, create_site);
    if (standard.fd.is_open()) {
        file.fd = std::move(standard.fd);
        file.handed_over = true;
    } else {
        int fd;
        do {
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR && pending_stop_signal() == 0);
        if (fd < 0) {
            throw_if_stopped();
            file_fault(errno, create_site);
        }
        file.fd = owner_of(fd);  // closed by the file from here on
    }
    const int fd = fd_of(file.fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) file_fault(errno, create_site);
    file.regular = S_ISREG(st.st_mode);
    file.pipe = S_ISFIFO(st.st_mode);
    if (file.regular) {
        // Nothing is emptied that the run reads: the open file itself is compared, whatever
        // names led to it.
        const FileIdentity identity{static_cast<std::uint64_t>(st.st_dev),
                                    static_cast<std::uint64_t>(st.st_ino)};
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (inputs[i] == identity) {
                (void)file.fd.close();
                created.outcome = CreatedOutput::Outcome::an_input;
                created.input = i;
                return created;
            }
        }
        int locked;
        do {
            locked = ::flock(fd, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            if (errno == EWOULDBLOCK) {
                (void)file.fd.close();
                created.outcome = CreatedOutput::Outcome::in_use;
                return created;
            }
            file_fault(errno, create_site);
        }
        // An empty file is left as it is: emptying it anyway is not free on some file systems
        // (ext4 then writes the whole new file out at close, as for a file replaced in place).
        // Standard output is never emptied: what the shell left in it stays.
        if (::fstat(fd, &st) != 0) file_fault(errno, create_site);
        if (st.st_size != 0 && !file.handed_over) {
            int emptied;
            do {
                emptied = ::ftruncate(fd, 0);
            } while (emptied != 0 && errno == EINTR);
            if (emptied != 0) file_fault(errno, create_site);
        }
    }
    file.buffer = std::make_unique<char[]>(output_buffer_size);
    file.write_site = write_site;
    return created;
}

namespace {

SameFile same_as_standard_output(const struct stat& own) {
    struct stat out;
    if (::fstat(STDOUT_FILENO, &out) != 0) return {false, errno};
    return {own.st_dev == out.st_dev && own.st_ino == out.st_ino, 0};
}

}  // namespace

SameFile is_standard_output(const OutputFile& file) {
    if (!file.fd.is_open()) return {};
    struct stat own;
    if (::fstat(fd_of(file.fd), &own) != 0) return {false, errno};
    return same_as_standard_output(own);
}

SameFile is_standard_output(const std::string& path) {
    struct stat own;
    if (::stat(path.c_str(), &own) != 0) return {false, not_there(errno) ? 0 : errno};
    return same_as_standard_output(own);
}

HandedOutput take_standard_output(const std::string& path) {
    HandedOutput handed;
    const SameFile standard = is_standard_output(path);
    if (standard.error != 0 || !standard.same) {
        handed.error = standard.error;
        return handed;
    }
    handed.fd = duplicate_descriptor(file_of(STDOUT_FILENO));
    if (!handed.fd.is_open()) handed.error = errno;
    return handed;
}

}  // namespace tavrok
