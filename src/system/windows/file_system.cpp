// Files on Windows, behind the same header as the POSIX side.
//
// Names are Windows' own: drive letters, `\` or `/` between folders, shares (\\server\share\...),
// looked up by the file system whatever their case, so that resolve_path has nothing to match. A
// name is the program's UTF-8 and goes to Windows as UTF-16; one too long for Windows' classic
// limit goes as its whole path in the \\?\ form. Files are opened in binary: no byte is changed on
// its way in or out.
//
// Standard input and output are named as on the POSIX side: /dev/stdin and /dev/fd/0 are standard
// input as it was handed over, /dev/stdout and /dev/fd/1 standard output (with `/` only, whatever
// the case: `\dev\stdout` stays a name of a file on the current drive). Another name of the file
// standard output is redirected to (`tavrok /O OUT.RES > OUT.RES`) is standard output too, by
// the file's identity. CON and CONOUT$ are the console, which is standard output only while
// standard output is the console; CONIN$ is the console's input.
//
// Windows' reserved names (NUL, CON, PRN, AUX, COM1 to COM9, LPT1 to LPT9, with or without an
// extension, in any folder, whatever the case) are devices, never files: a file of such a name is
// never made. NUL reads nothing and takes everything; the console reads and writes; the ports
// (PRN, AUX, COMn, LPTn) are neither read nor written as the input or the results file, for a
// write to a port that takes no byte waits in Windows without end ("Device unavailable"): the
// printer is the way to a port. Other names of the device space (\\.\...) are never opened to
// learn what they are: opening a pipe's name takes one of its instances.
//
// The identity of a file on disk is its volume's serial number and its file id (FileIdInfo, or the
// file index where the file system has no FileIdInfo), read from an open handle: never from a
// name alone.
#include "system/file_system.h"
#include "system/output_file_side.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/cp437.h"
#include "system/file_io.h"
#include "system/signals.h"
#include "system/standard_streams.h"
#include "system/wait.h"
#include "system/whole_write.h"
#include "system/windows/handles.h"

namespace tavrok {
namespace {

[[noreturn]] void file_fault(int error_number, FaultSite site) {
    stop_with_error(file_fault_message(error_number), site);
}

// The errnos that say a name is not there: it, or a folder on its way, does not exist, or no file
// can have it (too long, or with a character Windows takes in no name).
bool not_there(int error_number) {
    return error_number == ENOENT || error_number == ENOTDIR || error_number == ENAMETOOLONG;
}

bool same_letters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_upper(x) == ascii_upper(y); });
}

// ---- What a name is ----

enum class Named : std::uint8_t {
    file,             // a name of the file system
    standard_input,   // /dev/stdin, /dev/fd/0
    standard_output,  // /dev/stdout, /dev/fd/1
    null_device,      // NUL
    console,          // CON: the console's input or its screen, as it is opened
    console_input,    // CONIN$
    console_output,   // CONOUT$
    port,             // PRN, AUX, COMn, LPTn
    device_space,     // \\.\... (and \\?\ names that are no drive's nor share's)
};

struct NameKind {
    Named kind = Named::file;
    std::string device;  // a port: its name as Windows knows it (PRN is LPT1, AUX is COM1)
};

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// The reserved device of a name's last part, if any: its part before the first dot, without the
// blanks before that dot and a colon after the name ("nul", "Com1.txt", "LPT2 .log", "CON:").
NameKind reserved_device(std::string_view name) {
    std::size_t start = name.size();
    while (start > 0 && !is_separator(name[start - 1]) && !(start == 2 && name[1] == ':'))
        --start;
    std::string_view last = name.substr(start);
    if (!last.empty() && last.back() == ':') last.remove_suffix(1);
    std::string_view base = last.substr(0, last.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    if (same_letters(last, "CONIN$")) return {Named::console_input, {}};
    if (same_letters(last, "CONOUT$")) return {Named::console_output, {}};
    if (same_letters(base, "NUL")) return {Named::null_device, {}};
    if (same_letters(base, "CON")) return {Named::console, {}};
    if (same_letters(base, "PRN")) return {Named::port, "LPT1"};
    if (same_letters(base, "AUX")) return {Named::port, "COM1"};
    if (base.size() == 4 && base[3] >= '1' && base[3] <= '9' &&
        (same_letters(base.substr(0, 3), "COM") || same_letters(base.substr(0, 3), "LPT"))) {
        std::string port(base);
        for (char& c : port)
            c = ascii_upper(c);
        return {Named::port, port};
    }
    return {};
}

NameKind kind_of(std::string_view name) {
    if (same_letters(name, "/dev/stdin") || same_letters(name, "/dev/fd/0"))
        return {Named::standard_input, {}};
    if (same_letters(name, "/dev/stdout") || same_letters(name, "/dev/fd/1"))
        return {Named::standard_output, {}};
    if (name.size() >= 4 && is_separator(name[0]) && is_separator(name[1]) &&
        (name[2] == '.' || name[2] == '?') && is_separator(name[3])) {
        // \\?\C:\... and \\?\UNC\... are files; everything else there is the device space.
        const std::string_view rest = name.substr(4);
        const bool drive = rest.size() >= 2 && rest[1] == ':';
        const bool share =
            rest.size() >= 4 && same_letters(rest.substr(0, 3), "UNC") && is_separator(rest[3]);
        if (name[2] == '.' || !(drive || share)) return {Named::device_space, {}};
        return {};
    }
    return reserved_device(name);
}

// The name as Windows takes it. One longer than its classic limit goes as its whole path in the
// \\?\ form, which Windows takes as it is: the whole path is made first, with its `.` and `..`
// resolved and its `/` turned into `\`.
std::wstring wide_path(const std::string& path) {
    std::wstring wide = wide_from_utf8(path);
    constexpr std::size_t classic_limit = MAX_PATH - 12;  // a folder's limit, the lower
    if (wide.size() < classic_limit || wide.starts_with(L"\\\\?\\")) return wide;
    const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) return wide;
    std::wstring full(size, L'\0');
    const DWORD made = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (made == 0 || made >= size) return wide;
    full.resize(made);
    if (full.starts_with(L"\\\\.\\")) return full;  // a device after all
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle owned until it goes.
struct OwnedHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE h) : handle(h) {}
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() {
        if (is_open()) ::CloseHandle(handle);
    }
    bool is_open() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    HANDLE release() { return std::exchange(handle, INVALID_HANDLE_VALUE); }
};

// The program's file for a handle just opened, or the run ends with the fault.
FileRef number_or_fault(OwnedHandle& handle, FaultSite site) {
    const int number = number_for(handle.release());
    if (number < 0) file_fault(errno, site);
    return file_of(number);
}

// ---- Identities ----

// Identities of what is not a file on disk, with "volume serial numbers" that no volume is given
// (Windows makes them of the volume's time of formatting).
constexpr std::uint64_t pipe_identity = 0xFFFF'FFFF'0000'0001u;
constexpr std::uint64_t console_identity = 0xFFFF'FFFF'0000'0002u;
constexpr std::uint64_t device_identity = 0xFFFF'FFFF'0000'0003u;
constexpr std::uint64_t console_input_file = 1;
constexpr std::uint64_t console_output_file = 2;

std::uint64_t hash_of(std::wstring_view text) {
    std::uint64_t hash = 0xCBF2'9CE4'8422'2325u;  // FNV-1a
    for (const wchar_t c : text) {
        hash ^= static_cast<std::uint64_t>(c);
        hash *= 0x100'0000'01B3u;
    }
    return hash;
}

// The name Windows gives the open file (a pipe's own name), or empty when it gives none.
std::wstring name_of_handle(HANDLE handle) {
    alignas(FILE_NAME_INFO) unsigned char space[sizeof(FILE_NAME_INFO) + 1024 * sizeof(wchar_t)];
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(space);
    if (!::GetFileInformationByHandleEx(handle, FileNameInfo, info, sizeof space)) return {};
    return std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t));
}

// What an open handle is: 0 and `identity`, or the errno of the failure.
struct HandleState {
    DWORD type = FILE_TYPE_UNKNOWN;
    bool folder = false;
    bool link = false;  // a symbolic link or a junction (opened as itself)
    std::uint64_t size = 0;
    FileIdentity identity;
};

int state_of_handle(HANDLE handle, HandleState& state) {
    ::SetLastError(NO_ERROR);
    state.type = ::GetFileType(handle);
    if (state.type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR)
        return errno_from_last_error();
    if (state.type == FILE_TYPE_DISK) {
        // Asked piece by piece, of what needs no access right to the file: a handle handed over
        // for writing only (standard output) may not read the file's attributes.
        FILE_STANDARD_INFO standard;
        FILE_ID_INFO id;
        if (::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) &&
            ::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
            state.folder = standard.Directory != FALSE;
            state.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
            // The file id of 128 bits (ReFS has all of them) folded into 64: two files that fold
            // to one are taken for one, which keeps a guard on the safe side. On NTFS the id is the
            // file index, whose upper half is zero.
            std::uint64_t low = 0;
            std::uint64_t high = 0;
            std::memcpy(&low, id.FileId.Identifier, 8);
            std::memcpy(&high, id.FileId.Identifier + 8, 8);
            state.identity = {id.VolumeSerialNumber, low ^ high};
        } else {
            // A file system without FileIdInfo (every file of it goes this way).
            BY_HANDLE_FILE_INFORMATION info;
            if (!::GetFileInformationByHandle(handle, &info)) return errno_from_last_error();
            state.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            state.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
            state.identity = {
                info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
        }
        // Whether it is a link opened as itself; taken for one when that cannot be told, so
        // that it is never deleted.
        FILE_ATTRIBUTE_TAG_INFO tag;
        state.link =
            !::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
            (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        return 0;
    }
    DWORD mode = 0;
    if (state.type == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode)) {
        DWORD events = 0;
        state.identity = {console_identity, ::GetNumberOfConsoleInputEvents(handle, &events)
                                                ? console_input_file
                                                : console_output_file};
        return 0;
    }
    // A pipe by its name, which both its ends and every duplicate have; anything else (or a pipe
    // without a name) by its handle, which no other open file has.
    const std::wstring name = state.type == FILE_TYPE_PIPE ? name_of_handle(handle) : L"";
    state.identity = {state.type == FILE_TYPE_PIPE ? pipe_identity : device_identity,
                      name.empty() ? reinterpret_cast<std::uintptr_t>(handle) : hash_of(name)};
    return 0;
}

// Whether two identities are one file. A volume whose serial number is 0 is taken for one not
// known (Wine tells none for a handle of a file a Unix process handed over, though it does for the
// same file opened by name): the file ids alone are compared then, which can only take two files
// for one, the guards' safe side.
bool same_identity(const FileIdentity& a, const FileIdentity& b) {
    if (a.inode != b.inode) return false;
    const bool disk = (a.device >> 32) != 0xFFFF'FFFFu && (b.device >> 32) != 0xFFFF'FFFFu;
    return a.device == b.device || (disk && (a.device == 0 || b.device == 0));
}

// What a name leads to, without opening a device or reading a file.
struct NameState {
    enum class Is : std::uint8_t { absent, file, device };
    Is is = Is::absent;
    int error = 0;  // a state that could not be read (the name may be there)
    HandleState state;
};

NameState state_of_name(const std::string& path) {
    NameState found;
    const NameKind kind = kind_of(path);
    switch (kind.kind) {
        case Named::standard_input:
        case Named::standard_output: {
            const FileRef fd =
                kind.kind == Named::standard_input ? standard_input : standard_output;
            if (!handed_stream(fd).open) return found;  // closed: nothing is there
            found.error = state_of_handle(handle_of(fd), found.state);
            found.is = NameState::Is::device;
            if (found.state.type == FILE_TYPE_DISK) found.is = NameState::Is::file;
            return found;
        }
        case Named::console:
        case Named::console_output:
            found.is = NameState::Is::device;
            found.state.type = FILE_TYPE_CHAR;
            found.state.identity = {console_identity, console_output_file};
            return found;
        case Named::console_input:
            found.is = NameState::Is::device;
            found.state.type = FILE_TYPE_CHAR;
            found.state.identity = {console_identity, console_input_file};
            return found;
        case Named::null_device:
        case Named::port:
        case Named::device_space: {
            found.is = NameState::Is::device;
            found.state.type = FILE_TYPE_CHAR;
            std::string device = kind.kind == Named::null_device ? std::string("NUL")
                                 : kind.kind == Named::port      ? kind.device
                                                                 : path;
            for (char& c : device)
                c = ascii_upper(c);
            found.state.identity = {device_identity, hash_of(wide_from_utf8(device))};
            return found;
        }
        case Named::file:
            break;
    }
    // Opened for its attributes only, which no share mode of another keeps out, following links
    // as a look at a file's state does.
    OwnedHandle handle(::CreateFileW(wide_path(path).c_str(), FILE_READ_ATTRIBUTES, share_all,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.is_open()) {
        const int error = errno_from_last_error();
        if (!not_there(error)) found.error = error;
        return found;
    }
    found.error = state_of_handle(handle.handle, found.state);
    found.is = found.state.type == FILE_TYPE_DISK ? NameState::Is::file : NameState::Is::device;
    return found;
}

// ---- Output ----

// Every run that writes a file locks this one byte of it, far beyond the end of any file, for as
// long as it writes there, without waiting: a second run finds it locked and leaves the file as
// it was. Locks on Windows are mandatory, so a lock of the whole file would keep every reader of
// it (and every other writer, such as a shell that appends to it afterwards) out while the run
// goes on; a byte no one reads or writes keeps out no one but another run, as an advisory lock
// does. Share modes would not do: they are fixed when a file is opened, so they could not keep a
// second run off standard output as it was handed over (opened by the shell), and a share mode
// that keeps writers out also keeps out any reader that lets others write.
constexpr DWORD run_lock_low = 0xFFFF'FFF0u;
constexpr DWORD run_lock_high = 0x7FFF'FFFFu;

// 0 once locked, EWOULDBLOCK when another run holds it, or the errno of the failure.
int lock_for_the_run(HANDLE handle) {
    OVERLAPPED at{};
    at.Offset = run_lock_low;
    at.OffsetHigh = run_lock_high;
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return 0;
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return EWOULDBLOCK;
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) return ENOTSUP;
    return errno_of_windows_error(error);
}

void unlock_for_the_run(HANDLE handle) {
    OVERLAPPED at{};
    at.Offset = run_lock_low;
    at.OffsetHigh = run_lock_high;
    (void)::UnlockFileEx(handle, 0, 1, 0, &at);
}

}  // namespace

// Closes the file's number; the run's lock goes first, explicitly: standard output's open file
// stays open in the shell, and Windows lets go of a lock on a closed handle only in its own time.
int close_file(OutputFile& file) noexcept {
    if (file.regular) unlock_for_the_run(handle_of(file.fd.get()));
    return file.fd.close();
}

namespace {

// ---- Input ----

// The first byte of an open file that is not a regular file, waited for in the one wait. False
// when the file ends before its first byte.
bool read_first_byte(FileRef fd, char& byte, FaultSite site) {
    for (;;) {
        const Waited waited = wait_for(fd, events::readable, std::nullopt);
        if (waited.end == WaitEnd::stopped) throw_if_stopped();
        if (waited.end == WaitEnd::failed) file_fault(waited.error, site);
        const std::ptrdiff_t n = read_some(fd, &byte, 1);
        if (n == 1) return true;
        if (n == 0) return false;
        if (errno != EINTR && errno != EAGAIN) file_fault(errno, site);
    }
}

// Fills `input` from an open number that is no file on disk: found once a first byte is read.
OpenedInput& first_byte_of(OpenedInput& input, Descriptor& fd, FaultSite site) {
    char byte;
    if (!read_first_byte(fd.get(), byte, site)) return input;
    input.first_bytes.assign(1, byte);
    input.test = InputTest::found;
    input.fd = fd.release();
    return input;
}

OpenedInput open_standard_input(FaultSite site) {
    OpenedInput input;
    const HandedStream handed = handed_stream(standard_input);
    if (!handed.open) return input;  // closed: there is nothing to read
    if (!handed.readable) {
        input.test = InputTest::not_readable;
        return input;
    }
    Descriptor fd = duplicate_descriptor(standard_input);
    if (!fd.is_open()) file_fault(errno, site);
    HandleState state;
    if (const int error = state_of_handle(handle_of(fd.get()), state)) file_fault(error, site);
    if (state.type != FILE_TYPE_DISK) return first_byte_of(input, fd, site);
    if (state.folder) {
        input.test = InputTest::folder;
        return input;
    }
    const std::optional<std::uint64_t> at = file_offset(fd.get());
    if (!at) file_fault(errno_from_last_error(), site);
    if (state.size <= *at) return input;  // nothing left from where it stands
    input.test = InputTest::found;
    input.fd = fd.release();
    return input;
}

// Opens a device by its name, for reading or writing; the run ends with the fault when it cannot
// be opened. The console's names in a process that has no console (ERROR_INVALID_HANDLE) name no
// device there.
FileRef open_device(const wchar_t* name, DWORD access, FaultSite site) {
    OwnedHandle handle(::CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    if (!handle.is_open()) {
        const DWORD error = ::GetLastError();
        file_fault(error == ERROR_INVALID_HANDLE ? ENXIO : errno_of_windows_error(error), site);
    }
    return number_or_fault(handle, site);
}

// The name of the console a reserved name leads to, for reading or for writing.
const wchar_t* console_name(Named kind, bool for_writing) {
    if (kind == Named::console_input) return L"CONIN$";
    if (kind == Named::console_output) return L"CONOUT$";
    return for_writing ? L"CONOUT$" : L"CONIN$";
}

bool is_console(Named kind) {
    return kind == Named::console || kind == Named::console_input || kind == Named::console_output;
}

// The error of a file that cannot be opened by its name, in the program's terms: a folder opened
// as a file is a bad name for one (as EISDIR on the POSIX side), not a permission refused.
int open_error(const std::wstring& name) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = ::GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return EISDIR;
    }
    if (error == ERROR_PIPE_BUSY) return ENXIO;  // a pipe with no instance free: none to read
    return errno_of_windows_error(error);
}

}  // namespace

// Windows finds a name whatever its case; a name not there is kept as given, so that a new file
// gets the upper-case name.
std::string resolve_path(std::string_view name) {
    return std::string(name);
}

// Deletes a regular file of length zero, unless its name is a symbolic link or a junction: what
// is tested is what is deleted, through one handle opened on the name itself.
void delete_if_empty_file(const std::string& path) {
    if (kind_of(path).kind != Named::file) return;
    OwnedHandle handle(::CreateFileW(
        wide_path(path).c_str(), DELETE | FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.is_open()) return;
    HandleState state;
    if (state_of_handle(handle.handle, state) != 0 || state.type != FILE_TYPE_DISK ||
        state.folder || state.link || state.size != 0)
        return;
    FILE_DISPOSITION_INFO dispose{};
    dispose.DeleteFile = TRUE;
    (void)::SetFileInformationByHandle(handle.handle, FileDispositionInfo, &dispose,
                                       sizeof dispose);
}

bool file_found(const std::string& path, FaultSite site) {
    const NameState found = state_of_name(path);
    if (found.error != 0) file_fault(found.error, site);
    if (found.is != NameState::Is::file || found.state.folder) return false;
    if (found.state.size > 0) return true;
    // Standard input's file is someone else's: only a name of the file system is deleted.
    delete_if_empty_file(path);
    return false;
}

OpenedInput open_input_file(const std::string& path, FaultSite site) {
    const NameKind kind = kind_of(path);
    if (kind.kind == Named::standard_input) return open_standard_input(site);
    OpenedInput input;
    if (kind.kind == Named::null_device) return input;  // it ends before its first byte
    if (kind.kind == Named::port) file_fault(ENXIO, site);
    Descriptor fd;
    if (is_console(kind.kind)) {
        fd = Descriptor(
            open_device(console_name(kind.kind, false), GENERIC_READ | GENERIC_WRITE, site));
        return first_byte_of(input, fd, site);
    }
    if (kind.kind == Named::file || kind.kind == Named::standard_output) {
        const NameState found = state_of_name(path);
        if (found.error != 0) file_fault(found.error, site);
        if (found.is == NameState::Is::absent) return input;
        if (found.state.folder) {
            input.test = InputTest::folder;
            return input;
        }
        if (found.is == NameState::Is::file && found.state.size == 0) {
            if (kind.kind == Named::file) delete_if_empty_file(path);
            return input;
        }
    }
    if (kind.kind == Named::standard_output) {
        // Standard output read as the input: its open file, as handed over.
        fd = duplicate_descriptor(standard_output);
        if (!fd.is_open()) file_fault(errno, site);
    } else {
        const std::wstring name = wide_path(path);
        OwnedHandle handle(::CreateFileW(name.c_str(), GENERIC_READ, share_all, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!handle.is_open()) {
            const int error = open_error(name);
            if (not_there(error)) return input;  // gone since it was tested
            file_fault(error, site);
        }
        fd = Descriptor(number_or_fault(handle, site));
    }
    HandleState state;
    if (const int error = state_of_handle(handle_of(fd.get()), state)) file_fault(error, site);
    if (state.type != FILE_TYPE_DISK) {
        DWORD mode = 0;
        if (state.type == FILE_TYPE_CHAR && !::GetConsoleMode(handle_of(fd.get()), &mode))
            file_fault(ENXIO, site);  // a device in the device space that is no console
        return first_byte_of(input, fd, site);
    }
    if (state.folder) {
        input.test = InputTest::folder;
        return input;
    }
    if (state.size == 0) return input;  // emptied since it was tested: left as it is
    input.test = InputTest::found;
    input.fd = fd.release();
    return input;
}

SameFile same_file(const std::string& a, const std::string& b) {
    const NameState sa = state_of_name(a);
    if (sa.error != 0) return {false, sa.error};
    if (sa.is == NameState::Is::absent) return {};
    const NameState sb = state_of_name(b);
    if (sb.error != 0) return {false, sb.error};
    if (sb.is == NameState::Is::absent) return {};
    return {same_identity(sa.state.identity, sb.state.identity), 0};
}

FileIdentity identity_of(FileRef fd, FaultSite site) {
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) file_fault(EBADF, site);
    HandleState state;
    if (const int error = state_of_handle(handle, state)) file_fault(error, site);
    return state.identity;
}

bool same_open_file(FileRef a, FileRef b) {
    const HANDLE ha = handle_of(a);
    const HANDLE hb = handle_of(b);
    if (ha == INVALID_HANDLE_VALUE || hb == INVALID_HANDLE_VALUE) return false;
    HandleState sa, sb;
    return state_of_handle(ha, sa) == 0 && state_of_handle(hb, sb) == 0 &&
           same_identity(sa.identity, sb.identity);
}

FileRef open_for_reading(const std::string& path, FaultSite site) {
    throw_if_stopped();
    const NameKind kind = kind_of(path);
    switch (kind.kind) {
        case Named::standard_input:
        case Named::standard_output: {
            Descriptor fd = duplicate_descriptor(
                kind.kind == Named::standard_input ? standard_input : standard_output);
            if (!fd.is_open()) file_fault(errno, site);
            return fd.release();
        }
        case Named::null_device:
            return open_device(L"NUL", GENERIC_READ, site);
        case Named::console:
        case Named::console_input:
        case Named::console_output:
            return open_device(console_name(kind.kind, false), GENERIC_READ | GENERIC_WRITE, site);
        case Named::port:
            file_fault(ENXIO, site);
        case Named::device_space:
        case Named::file:
            break;
    }
    const std::wstring name = wide_path(path);
    OwnedHandle handle(::CreateFileW(name.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.is_open()) file_fault(open_error(name), site);
    return number_or_fault(handle, site);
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
    const NameKind kind = kind_of(path);
    if (standard.fd.is_open()) {
        file.fd = std::move(standard.fd);
        file.handed_over = true;
    } else if (kind.kind == Named::standard_output) {
        file_fault(EBADF, create_site);  // standard output, and yet not it: nothing to write to
    } else if (kind.kind == Named::port || kind.kind == Named::standard_input) {
        file_fault(ENXIO, create_site);
    } else if (kind.kind == Named::null_device) {
        file.fd = Descriptor(open_device(L"NUL", GENERIC_WRITE, create_site));
    } else if (is_console(kind.kind)) {
        file.fd = Descriptor(
            open_device(console_name(kind.kind, true), GENERIC_READ | GENERIC_WRITE, create_site));
    } else {
        // Opened without being emptied, and shared with readers and writers, as a file is on the
        // POSIX side: another run is kept out by the run's lock, not by the share mode.
        const std::wstring name = wide_path(path);
        OwnedHandle handle(::CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES,
                                         share_all, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                         nullptr));
        if (!handle.is_open()) file_fault(open_error(name), create_site);
        file.fd = Descriptor(number_or_fault(handle, create_site));
    }
    const HANDLE handle = handle_of(file.fd.get());
    HandleState state;
    if (const int error = state_of_handle(handle, state)) file_fault(error, create_site);
    file.regular = state.type == FILE_TYPE_DISK && !state.folder;
    file.pipe = state.type == FILE_TYPE_PIPE;
    if (state.type == FILE_TYPE_DISK && state.folder) file_fault(EISDIR, create_site);
    if (file.regular) {
        // Nothing is emptied that the run reads: the open file itself is compared, whatever
        // names led to it.
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (same_identity(inputs[i], state.identity)) {
                (void)file.fd.close();
                created.outcome = CreatedOutput::Outcome::an_input;
                created.input = i;
                return created;
            }
        }
        const int locked = lock_for_the_run(handle);
        if (locked == EWOULDBLOCK) {
            (void)file.fd.close();
            created.outcome = CreatedOutput::Outcome::in_use;
            return created;
        }
        // Standard output on a file that takes no lock at all (Wine's handle of a file a Unix
        // process handed over): the shell chose that file for this run, and no other run is
        // kept out of it. A file the run opens by its name is refused instead.
        if (locked != 0 && !(locked == ENOTSUP && file.handed_over))
            file_fault(locked, create_site);
        // Standard output is never emptied: what the shell left in it stays. An empty file is
        // left as it is.
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(handle, &size)) file_fault(errno_from_last_error(), create_site);
        if (size.QuadPart != 0 && !file.handed_over) {
            if (!::SetFilePointerEx(handle, LARGE_INTEGER{}, nullptr, FILE_BEGIN) ||
                !::SetEndOfFile(handle))
                file_fault(errno_from_last_error(), create_site);
        }
    }
    file.buffer = std::make_unique<char[]>(output_buffer_size);
    file.write_site = write_site;
    return created;
}

namespace {

SameFile same_as_standard_output(const FileIdentity& own) {
    if (!handed_stream(standard_output).open) return {};
    const HANDLE out = handle_of(standard_output);
    if (out == INVALID_HANDLE_VALUE) return {false, EBADF};
    HandleState state;
    if (const int error = state_of_handle(out, state)) return {false, error};
    return {same_identity(own, state.identity), 0};
}

}  // namespace

SameFile is_standard_output(const OutputFile& file) {
    if (!file.fd.is_open()) return {};
    if (file.handed_over) return {true, 0};
    HandleState state;
    if (const int error = state_of_handle(handle_of(file.fd.get()), state)) return {false, error};
    return same_as_standard_output(state.identity);
}

SameFile is_standard_output(const std::string& path) {
    if (kind_of(path).kind == Named::standard_output) return {true, 0};
    const NameState found = state_of_name(path);
    if (found.error != 0) return {false, found.error};
    if (found.is == NameState::Is::absent) return {};
    return same_as_standard_output(found.state.identity);
}

HandedOutput take_standard_output(const std::string& path) {
    HandedOutput handed;
    const SameFile standard = is_standard_output(path);
    if (standard.error != 0 || !standard.same) {
        handed.error = standard.error;
        return handed;
    }
    handed.fd = duplicate_descriptor(standard_output);
    if (!handed.fd.is_open()) handed.error = errno;
    return handed;
}

}  // namespace tavrok
