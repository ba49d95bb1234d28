// The one wait on Windows: WaitForMultipleObjects on the stop event (waits.h) and on what each
// open file gives to wait on. A file's kind decides what that is:
//
// - a disk file, a device other than the console (NUL, a printer port): ready at once, as poll
//   says of a regular file; a write to it may still take its time, as on POSIX;
// - the console's input: its handle, which is signalled while input events wait; events that a
//   read passes over (a key let go, a shift key, the mouse, focus) are taken out of the way, so
//   that the wait sleeps again until a key comes that a read gives bytes for;
// - the console's output: ready for writing at once;
// - a pipe: what PeekNamedPipe and the pipe's room say at once, else the event of the pipe's
//   watcher (waits.h), a thread that blocks in the call that would block and sets its event when
//   that returns; a pipe that cannot be looked into is ready at once with an error, and its read
//   may wait (read_returns_at_once in wait.h);
// - a Waker, or an overlapped write's event: the event itself.
//
// Every turn of the loop sleeps in WaitForMultipleObjects and looks again only at what woke it;
// none sleeps for a fixed time to look again.
#include "system/wait.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>

#include "system/signals.h"
#include "system/windows/handles.h"
#include "system/windows/waits.h"

namespace tavrok {
namespace {

// The numbers for events: far above the C runtime's numbers for files (it has a few thousand at
// most), each an event's handle value, which Windows keeps a multiple of four.
constexpr std::uintptr_t first_event_number = 0x40000000;

bool is_event_number(int number) {
    return static_cast<std::uintptr_t>(number) >= first_event_number;
}

HANDLE event_of_number(int number) {
    return reinterpret_cast<HANDLE>((static_cast<std::uintptr_t>(number) - first_event_number)
                                    << 2);
}

// Looks up a function of Windows that the import libraries may lack (or an older Windows).
template <typename Function>
Function system_function(const wchar_t* module, const char* name) {
    const HMODULE loaded = ::GetModuleHandleW(module);
    if (loaded == nullptr) return nullptr;
    // Through the generic function type, which converts to any other without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(loaded, name)));
}

// What NtQueryInformationFile tells of a pipe's end (FilePipeLocalInformation).
struct PipeLocalInformation {
    ULONG type;
    ULONG configuration;
    ULONG maximum_instances;
    ULONG current_instances;
    ULONG inbound_quota;
    ULONG read_data_available;
    ULONG outbound_quota;
    ULONG write_quota_available;  // room left in what the other end has yet to read
    ULONG state;
    ULONG end;
};
struct IoStatus {
    void* status;
    ULONG_PTR information;
};
constexpr int pipe_local_information_class = 24;
constexpr ULONG pipe_closing_state = 4;  // the other end has gone
using QueryInformationFile = LONG(NTAPI*)(HANDLE, IoStatus*, void*, ULONG, int);

bool query_pipe(HANDLE pipe, PipeLocalInformation& information) {
    static const auto query =
        system_function<QueryInformationFile>(L"ntdll.dll", "NtQueryInformationFile");
    IoStatus status{};
    return query != nullptr && query(pipe, &status, &information, sizeof information,
                                     pipe_local_information_class) >= 0;
}

// Whether two handles are of one object. Without the call (before Windows 10), handles of the same
// value are taken for the same: a pipe closed and another opened in its place, under the same
// value, between two waits, then goes unseen.
bool same_object(HANDLE one, HANDLE other) {
    using Compare = BOOL(WINAPI*)(HANDLE, HANDLE);
    static const auto compare = system_function<Compare>(L"kernelbase.dll", "CompareObjectHandles");
    return compare == nullptr || compare(one, other) != FALSE;
}

bool is_set(HANDLE event) {
    return ::WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// The watchers (waits.h).

enum class WatchFor : std::uint8_t { bytes, room };

struct Watch {
    HANDLE original = nullptr;  // the handle the program waits on, by which the watch is found
    HANDLE own = nullptr;       // the watcher's handle for the same pipe
    HANDLE go = nullptr;        // auto-reset: the watcher makes its call
    HANDLE done = nullptr;      // manual-reset: the call has returned
    WatchFor what = WatchFor::bytes;
    bool out = false;             // the call was asked for and its end not yet taken up
    bool drained = false;         // room: the pipe was seen empty, and nothing was written since
    std::atomic<DWORD> error{0};  // how the last call ended
    std::atomic<bool> retired{false};
};

// The watcher's thread: it waits only for the next call to make and makes it, so it keeps
// nothing that a stop would have to end; the process's end takes it with it.
DWORD WINAPI watch_pipe(void* parameter) {
    Watch& watch = *static_cast<Watch*>(parameter);
    for (;;) {
        (void)::WaitForSingleObject(watch.go, INFINITE);
        if (watch.retired.load()) break;
        BOOL ok;
        if (watch.what == WatchFor::bytes) {
            char none;
            DWORD got = 0;
            ok = ::ReadFile(watch.own, &none, 0, &got, nullptr);
        } else {
            ok = ::FlushFileBuffers(watch.own);
        }
        watch.error.store(ok ? 0 : ::GetLastError());
        ::SetEvent(watch.done);
        if (watch.retired.load()) break;
    }
    // The events stay: a watch is never freed (a few, for a run's few pipes).
    ::CloseHandle(watch.own);
    return 0;
}

// The watches, found by their pipe's handle, under one lock.
constexpr std::size_t most_watches = 32;
SRWLOCK watches_lock = SRWLOCK_INIT;
Watch* watches[most_watches] = {};

struct WatchesHeld {
    WatchesHeld() { ::AcquireSRWLockExclusive(&watches_lock); }
    ~WatchesHeld() { ::ReleaseSRWLockExclusive(&watches_lock); }
    WatchesHeld(const WatchesHeld&) = delete;
    WatchesHeld& operator=(const WatchesHeld&) = delete;
};

// A watch whose handle is now another object's (the pipe was closed and the value given again):
// its watcher leaves once its call, if one is out, returns.
void retire(Watch*& slot) {
    Watch* const watch = slot;
    slot = nullptr;
    watch->retired.store(true);
    if (!watch->out) ::SetEvent(watch->go);
}

Watch* make_watch(HANDLE pipe, WatchFor what, int& error) {
    Watch** free_slot = nullptr;
    for (Watch*& slot : watches)
        if (slot == nullptr) {
            free_slot = &slot;
            break;
        }
    if (free_slot == nullptr) {
        error = EMFILE;
        return nullptr;
    }
    auto* watch = new (std::nothrow) Watch;
    if (watch == nullptr) {
        error = ENOMEM;
        return nullptr;
    }
    watch->original = pipe;
    watch->what = what;
    watch->go = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    watch->done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const bool own = ::DuplicateHandle(::GetCurrentProcess(), pipe, ::GetCurrentProcess(),
                                       &watch->own, 0, FALSE, DUPLICATE_SAME_ACCESS) != FALSE;
    HANDLE thread = nullptr;
    if (own && watch->go != nullptr && watch->done != nullptr)
        thread = ::CreateThread(nullptr, 64 * 1024, watch_pipe, watch,
                                STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        error = errno_from_last_error();
        if (error == EIO) error = ENOMEM;
        if (own) ::CloseHandle(watch->own);
        if (watch->go != nullptr) ::CloseHandle(watch->go);
        if (watch->done != nullptr) ::CloseHandle(watch->done);
        delete watch;
        return nullptr;
    }
    ::CloseHandle(thread);  // it ends by itself
    *free_slot = watch;
    return watch;
}

// The watch of the pipe `pipe` for `what`, or null; called with the watches held.
Watch* find_watch(HANDLE pipe, WatchFor what) {
    for (Watch*& slot : watches) {
        if (slot == nullptr || slot->original != pipe || slot->what != what) continue;
        if (same_object(slot->own, pipe)) return slot;
        retire(slot);
    }
    return nullptr;
}

bool call_out(const Watch& watch) {
    return watch.out && !is_set(watch.done);
}

// Takes up the end of a watcher's call: its error, or 0.
DWORD take_call_end(Watch& watch) {
    watch.out = false;
    ::ResetEvent(watch.done);
    return watch.error.load();
}

void start_call(Watch& watch) {
    watch.out = true;
    ::SetEvent(watch.go);
}

// What one look at an open file found: the events it has now, or what a sleep waits on for it.
struct Look {
    short revents = 0;
    HANDLE objects[2] = {nullptr, nullptr};
    int error = 0;  // the wait cannot go on: the errno why

    void sleep_on(HANDLE object) { objects[objects[0] == nullptr ? 0 : 1] = object; }
};

bool pipe_gone(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ||
           error == ERROR_PIPE_NOT_CONNECTED;
}

// Bytes in a pipe: what PeekNamedPipe says, unless the watcher's read is out; a sleep waits for the
// watcher.
void look_for_bytes(HANDLE pipe, bool may_sleep, Look& look) {
    const WatchesHeld held;
    Watch* watch = find_watch(pipe, WatchFor::bytes);
    if (watch != nullptr && watch->out) {
        if (!is_set(watch->done)) {
            look.sleep_on(watch->done);
            return;
        }
        const DWORD error = take_call_end(*watch);
        look.revents |= error == 0         ? events::readable
                        : pipe_gone(error) ? events::hang_up
                                           : events::error;
        return;
    }
    DWORD available = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
        // A pipe whose writer has gone is ready with its end, as poll says (a read gives 0). One
        // that cannot be looked into is ready with an error, which tells nothing of its bytes
        // (read_returns_at_once): a read will tell, and may wait for them. Wine gives such a pipe
        // for one of the host's (its PeekNamedPipe is not supported there), where a read of no
        // bytes returns at once too, so that no watcher could sleep on it either.
        look.revents |= pipe_gone(::GetLastError()) ? events::hang_up : events::error;
        return;
    }
    if (available > 0) {
        look.revents |= events::readable;
        return;
    }
    if (!may_sleep) return;
    if (watch == nullptr) watch = make_watch(pipe, WatchFor::bytes, look.error);
    if (watch == nullptr) return;
    start_call(*watch);
    look.sleep_on(watch->done);
}

// Room in a pipe: the write quota it has left, or an empty pipe; a sleep waits for the watcher's
// flush, which returns once the reader has taken every byte.
void look_for_room(HANDLE pipe, bool may_sleep, Look& look) {
    const WatchesHeld held;
    Watch* watch = find_watch(pipe, WatchFor::room);
    if (watch != nullptr && watch->out) {
        if (!is_set(watch->done)) {
            look.sleep_on(watch->done);
            return;
        }
        const DWORD error = take_call_end(*watch);
        if (error == 0) watch->drained = true;
        // A pipe whose reader has gone: poll's error, and the write then fails with EPIPE.
        look.revents |= error == 0 ? events::writable : events::writable | events::error;
        return;
    }
    PipeLocalInformation information{};
    if (!query_pipe(pipe, information)) {
        look.revents |=
            events::writable;  // a pipe that cannot be asked: the write takes its chances
        return;
    }
    if (information.state == pipe_closing_state) {
        look.revents |= events::writable | events::error;
        return;
    }
    if (information.write_quota_available > 0 || (watch != nullptr && watch->drained)) {
        look.revents |= events::writable;
        return;
    }
    if (!may_sleep) return;
    if (watch == nullptr) watch = make_watch(pipe, WatchFor::room, look.error);
    if (watch == nullptr) return;
    start_call(*watch);
    look.sleep_on(watch->done);
}

bool is_watched_pipe(HANDLE handle) {
    const WatchesHeld held;
    return find_watch(handle, WatchFor::bytes) != nullptr ||
           find_watch(handle, WatchFor::room) != nullptr;
}

// Whether a read of the console's input gives bytes now. Input events a read passes over, at the
// head of the console's queue, are taken out of it, so that its handle is signalled again only by
// a new event. A console that reads whole lines gives them only at RETURN; a key typed is taken as
// ready there too, and the read then waits for the line, which a stop ends (signals.cpp). A
// console that reports changes of its size (ENABLE_WINDOW_INPUT, which only the console's back end
// sets) is read event by event by that back end, which takes every event itself: any event is
// ready there, and none is taken out.
bool console_keys_waiting(HANDLE console) {
    DWORD mode = 0;
    if (::GetConsoleMode(console, &mode) && (mode & ENABLE_WINDOW_INPUT) != 0) {
        DWORD waiting = 0;
        return !::GetNumberOfConsoleInputEvents(console, &waiting) || waiting > 0;
    }
    INPUT_RECORD records[64];
    DWORD count = 0;
    if (!::PeekConsoleInputW(console, records, 64, &count)) return true;  // the read will tell
    for (DWORD i = 0; i < count; ++i) {
        const INPUT_RECORD& record = records[i];
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
            record.Event.KeyEvent.uChar.UnicodeChar != 0)
            return true;
    }
    if (count > 0) (void)::ReadConsoleInputW(console, records, count, &count);
    return false;
}

void look_at(int fd, short asked, bool may_sleep, Look& look) {
    constexpr short both = events::readable | events::writable;
    if (fd < 0) return;
    if (is_event_number(fd)) {
        const HANDLE event = event_of_number(fd);
        look.revents = static_cast<short>(asked & events::writable);
        if ((asked & events::readable) && is_set(event)) look.revents |= events::readable;
        if (look.revents == 0) look.sleep_on(event);
        return;
    }
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        look.revents = events::invalid;
        return;
    }
    DWORD type = FILE_TYPE_PIPE;
    // A watched pipe is not asked what it is: the watcher's call may be out (waits.h).
    if (!is_watched_pipe(handle)) {
        type = ::GetFileType(handle);
        if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
            look.revents = events::invalid;
            return;
        }
    }
    if (type == FILE_TYPE_PIPE) {
        if (asked & events::readable) look_for_bytes(handle, may_sleep, look);
        if (look.error == 0 && (asked & events::writable))
            look_for_room(handle, may_sleep && look.revents == 0, look);
        return;
    }
    DWORD input_events = 0;
    if (type == FILE_TYPE_CHAR && ::GetNumberOfConsoleInputEvents(handle, &input_events)) {
        look.revents = static_cast<short>(asked & events::writable);
        if (asked & events::readable) {
            if (console_keys_waiting(handle)) {
                look.revents |= events::readable;
            } else if (look.revents == 0) {
                look.sleep_on(handle);
            }
        }
        return;
    }
    look.revents = static_cast<short>(asked & both);
}

// The milliseconds to the deadline, rounded up, so that a wait never ends before it; INFINITE for
// none.
DWORD time_left_ms(const Deadline& deadline) {
    if (!deadline) return INFINITE;
    const auto left = *deadline - WaitClock::now();
    if (left <= WaitClock::duration::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(ms);
}

struct Asked {
    int fd;
    short events;
};

Waited wait_for_files(const Asked* asked, int count, Deadline deadline) {
    const HANDLE stop = stop_event();
    if (stop == nullptr) return Waited{WaitEnd::failed, 0, ENOMEM};
    for (;;) {
        // The stop event is among what the sleep waits on: a stop that comes after this look ends
        // the sleep as soon as it begins.
        if (pending_stop_signal() != 0) return Waited{WaitEnd::stopped};
        const DWORD timeout = time_left_ms(deadline);
        HANDLE objects[1 + 2 * 2] = {stop};
        DWORD object_count = 1;
        short revents[2] = {0, 0};
        bool ready = false;
        for (int i = 0; i < count; ++i) {
            Look look;
            look_at(asked[i].fd, asked[i].events, timeout != 0, look);
            if (look.error != 0) return Waited{WaitEnd::failed, 0, look.error};
            revents[i] = look.revents;
            ready = ready || look.revents != 0;
            for (const HANDLE object : look.objects)
                if (object != nullptr) objects[object_count++] = object;
        }
        if (ready) return Waited{WaitEnd::ready, revents[0], 0, revents[1]};
        if (timeout == 0) return Waited{WaitEnd::timed_out};
        if (::WaitForMultipleObjects(object_count, objects, FALSE, timeout) == WAIT_FAILED)
            return Waited{WaitEnd::failed, 0, errno_from_last_error()};
        // Whatever woke the sleep (the stop, an object, the time), the next turn looks again.
    }
}

}  // namespace

int number_of_event(HANDLE event) noexcept {
    const auto value = reinterpret_cast<std::uintptr_t>(event);
    if (event == nullptr || value % 4 != 0 || (value >> 2) > 0x7FFFFFFF - first_event_number)
        return -1;
    return static_cast<int>(first_event_number + (value >> 2));
}

int pipe_write_room(HANDLE pipe, std::size_t unknown_room, std::size_t& room) noexcept {
    room = 0;
    const WatchesHeld held;
    Watch* const watch = find_watch(pipe, WatchFor::room);
    if (watch != nullptr && watch->out) {
        if (!is_set(watch->done)) return 0;
        const DWORD error = take_call_end(*watch);
        if (error != 0) return pipe_gone(error) ? EPIPE : errno_of_windows_error(error);
        watch->drained = true;
    }
    PipeLocalInformation information{};
    if (!query_pipe(pipe, information)) {
        room = unknown_room;
        return 0;
    }
    if (information.state == pipe_closing_state) return EPIPE;
    room = information.write_quota_available;
    // An empty pipe with no quota left has a reader waiting in a read that took the quota for
    // itself: a write of no more than the whole quota goes straight to it.
    if (room == 0 && watch != nullptr && watch->drained)
        room = information.outbound_quota > 0 ? information.outbound_quota : unknown_room;
    if (watch != nullptr) watch->drained = false;  // the write that follows may fill it
    return 0;
}

bool pipe_watched_now(HANDLE handle) noexcept {
    const WatchesHeld held;
    for (const WatchFor what : {WatchFor::bytes, WatchFor::room}) {
        const Watch* const watch = find_watch(handle, what);
        if (watch != nullptr && call_out(*watch)) return true;
    }
    return false;
}

Deadline deadline_after_ms(int timeout_ms) {
    if (timeout_ms < 0) return std::nullopt;
    return WaitClock::now() + std::chrono::milliseconds(timeout_ms);
}

// No signal but a stop comes on Windows (signals.cpp): OtherSignals changes nothing.
Waited wait_for(FileRef fd, short events, Deadline deadline, OtherSignals) {
    const Asked asked{number_of(fd), events};
    return wait_for_files(&asked, 1, deadline);
}

Waited wait_for_either(FileRef fd, short events, FileRef other_fd, short other_events,
                       Deadline deadline, OtherSignals) {
    const Asked asked[2] = {{number_of(fd), events}, {number_of(other_fd), other_events}};
    return wait_for_files(asked, 2, deadline);
}

// A manual-reset event: set by wake, readable to the wait until take_wake_ups resets it, as an
// eventfd's count is until it is read.
Waker::Waker() {
    const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    fd = file_of(number_of_event(event));
    if (fd.is_none() && event != nullptr) ::CloseHandle(event);
}

Waker::~Waker() {
    if (!fd.is_none()) ::CloseHandle(event_of_number(number_of(fd)));
}

void wake(const Waker& waker) noexcept {
    if (!waker.fd.is_none()) ::SetEvent(event_of_number(number_of(waker.fd)));
}

void take_wake_ups(const Waker& waker) noexcept {
    if (!waker.fd.is_none()) ::ResetEvent(event_of_number(number_of(waker.fd)));
}

bool sleep_until_woken(const Waker& waker) {
    const Waited waited = wait_for(waker.fd, events::readable, std::nullopt);
    if (waited.end == WaitEnd::stopped) return false;
    if (waited.end == WaitEnd::failed) throw std::bad_alloc();
    take_wake_ups(waker);
    return true;
}

}  // namespace tavrok
