/* Fault injection for the sweep: a library loaded with LD_PRELOAD in front of the C library that
 * makes the n-th call of a named function fail with a named errno.
 *
 *   FAULT_PLAN="write:7:ENOSPC"             the 7th write() fails with ENOSPC
 *   FAULT_PLAN="stat:2:EIO,write:9:EIO"     two faults in one run
 *   FAULT_PLAN="new:40:ENOMEM:on"           the 40th allocation and every one after it fail
 *   FAULT_PLAN="new:1:ENOMEM:others"        every allocation from the first on fails on every
 *                                           thread but the main thread
 *   FAULT_PLAN="write:3:short,write:4:ENOSPC"  the 3rd write takes half its bytes, the 4th none:
 *                                           a disk that fills up in the middle of a write
 *   FAULT_PLAN="poll:12:resize:60x20"       just before the 12th poll, the terminal (the call's
 *                                           descriptor, or else standard output) is made 60
 *                                           columns by 20 rows, and the call goes on: its
 *                                           SIGWINCH comes at that moment of the run
 *   FAULT_TRACE=file                        every call is logged as "name n kind" (kind, for calls
 *                                           on a descriptor: reg, fifo, sock, chr, dir, eventfd,
 *                                           other or bad,
 *                                           with "+nb" when it does not block)
 *   FAULT_LOG=file                          each fault made is logged as "fault name n errno
 *                                           thread=main|other fd=descriptor" (fd -1: the
 *                                           call takes none; main: the process's first thread)
 *
 * Calls are counted per function over the whole process, on every thread, with one atomic counter
 * each; a call is counted whether or not it fails. "new" is every form of operator new (the
 * throwing ones throw std::bad_alloc, the nothrow ones return null), so that the sweep also runs
 * where a sanitizer owns malloc. The counter names: open (open, open64, openat), read (read,
 * pread, pread64), write
 * (write, pwritev2; one with RWF_NOWAIT is traced as a descriptor that does not block), close,
 * stat, lstat, fstat, ftruncate, flock, poll (poll, ppoll), eventfd, opendir, readdir,
 * pthread_create, new, dup (dup3, and fcntl's F_DUPFD and F_DUPFD_CLOEXEC; its other commands are
 * passed on uncounted), lseek, readlink, pipe (pipe2), ioctl, tcgetattr, tcsetattr. Reads and
 * writes of an eventfd are not counted (see fault_for). The C library's own uses of a terminal's
 * modes (isatty, tcflush) do not go through these entry points and are not counted.
 *
 * Nothing here allocates or takes a lock: the log lines are formatted on the stack and written
 * with one system call each. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

enum counter {
    c_open,
    c_read,
    c_write,
    c_close,
    c_stat,
    c_lstat,
    c_fstat,
    c_ftruncate,
    c_flock,
    c_poll,
    c_eventfd,
    c_opendir,
    c_readdir,
    c_pthread_create,
    c_new,
    c_dup,
    c_lseek,
    c_readlink,
    c_pipe,
    c_ioctl,
    c_tcgetattr,
    c_tcsetattr,
    counter_count
};

static const char* const counter_names[counter_count] = {
    "open",  "read", "write",   "close",   "stat",           "lstat", "fstat",
    "ftruncate", "flock", "poll", "eventfd", "opendir", "readdir", "pthread_create", "new",
    "dup", "lseek", "readlink", "pipe", "ioctl", "tcgetattr", "tcsetattr"};

static const struct {
    const char* name;
    int value;
} errno_names[] = {
    {"EINTR", EINTR},   {"EIO", EIO},         {"ENOSPC", ENOSPC},   {"EDQUOT", EDQUOT},
    {"EFBIG", EFBIG},   {"EPIPE", EPIPE},     {"EAGAIN", EAGAIN},   {"EACCES", EACCES},
    {"EMFILE", EMFILE}, {"ENFILE", ENFILE},   {"ENOMEM", ENOMEM},   {"ELOOP", ELOOP},
    {"ENOENT", ENOENT}, {"ENOTDIR", ENOTDIR}, {"ENOLCK", ENOLCK},   {"EROFS", EROFS},
    {"EPERM", EPERM},   {"ENXIO", ENXIO},     {"EBADF", EBADF},     {"EOVERFLOW", EOVERFLOW},
    {"EBUSY", EBUSY},   {"EWOULDBLOCK", EWOULDBLOCK}, {"ENAMETOOLONG", ENAMETOOLONG},
};

struct planned_fault {
    int counter;
    unsigned long n;
    int error;
    int onwards; /* this call and every later one */
    int others;  /* onwards, on threads other than the main thread only */
    unsigned short columns, rows; /* the size of a resize */
};

enum { max_faults = 4 };
static struct planned_fault faults[max_faults];
static int fault_count;
static atomic_ulong calls[counter_count];
static atomic_int state; /* 0 not set up, 1 setting up, 2 ready */
static int trace_fd = -1;
static int log_fd = -1;

static int counter_of(const char* name, size_t length) {
    for (int i = 0; i < counter_count; ++i) {
        if (strlen(counter_names[i]) == length && strncmp(counter_names[i], name, length) == 0)
            return i;
    }
    return -1;
}

/* Not errnos: the call succeeds with half of what it was asked (write only); the terminal is
 * resized before the call, which then goes on. */
enum { short_write = -1, resize = -2 };

static int errno_of(const char* name, size_t length) {
    if (length == 5 && strncmp(name, "short", 5) == 0) return short_write;
    if (length == 6 && strncmp(name, "resize", 6) == 0) return resize;
    for (size_t i = 0; i < sizeof errno_names / sizeof errno_names[0]; ++i) {
        if (strlen(errno_names[i].name) == length &&
            strncmp(errno_names[i].name, name, length) == 0)
            return errno_names[i].value;
    }
    return atoi(name);
}

static const char* errno_name(int value) {
    if (value == short_write) return "short";
    if (value == resize) return "resize";
    for (size_t i = 0; i < sizeof errno_names / sizeof errno_names[0]; ++i) {
        if (errno_names[i].value == value) return errno_names[i].name;
    }
    return "?";
}

static int open_log(const char* variable) {
    const char* path = getenv(variable);
    if (path == NULL || *path == '\0') return -1;
    return (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                        0644);
}

/* One entry of the plan: name:n:errno[:on|:others]. */
static void add_fault(const char* entry, size_t length) {
    const char* fields[4];
    size_t sizes[4];
    int count = 0;
    const char* start = entry;
    for (size_t i = 0; i <= length && count < 4; ++i) {
        if (i == length || entry[i] == ':') {
            fields[count] = start;
            sizes[count] = (size_t)(entry + i - start);
            ++count;
            start = entry + i + 1;
        }
    }
    if (count < 3 || fault_count == max_faults) return;
    const int counter = counter_of(fields[0], sizes[0]);
    if (counter < 0) return;
    faults[fault_count].counter = counter;
    faults[fault_count].n = strtoul(fields[1], NULL, 10);
    faults[fault_count].error = errno_of(fields[2], sizes[2]);
    faults[fault_count].onwards = count == 4 && sizes[3] == 2 && strncmp(fields[3], "on", 2) == 0;
    faults[fault_count].others =
        count == 4 && sizes[3] == 6 && strncmp(fields[3], "others", 6) == 0;
    if (faults[fault_count].error == resize) {
        /* COLUMNSxROWS */
        if (count < 4) return;
        char* end;
        faults[fault_count].columns = (unsigned short)strtoul(fields[3], &end, 10);
        faults[fault_count].rows = (unsigned short)(*end == 'x' ? strtoul(end + 1, NULL, 10) : 0);
        faults[fault_count].onwards = 0;
    }
    ++fault_count;
}

static void set_up(void) {
    int expected = 0;
    if (atomic_compare_exchange_strong(&state, &expected, 1)) {
        const char* plan = getenv("FAULT_PLAN");
        if (plan != NULL) {
            const char* start = plan;
            for (const char* p = plan;; ++p) {
                if (*p == ',' || *p == '\0') {
                    if (p > start) add_fault(start, (size_t)(p - start));
                    start = p + 1;
                    if (*p == '\0') break;
                }
            }
        }
        trace_fd = open_log("FAULT_TRACE");
        log_fd = open_log("FAULT_LOG");
        atomic_store(&state, 2);
    }
    while (atomic_load(&state) != 2) {
    }
}

static void append_line(int fd, const char* text) {
    if (fd >= 0) (void)syscall(SYS_write, fd, text, strlen(text));
}

/* What the descriptor is, for the trace: the errnos a call can really return depend on it. A call
 * that does not wait (`no_wait`: a write with RWF_NOWAIT) counts as made on a descriptor that does
 * not block. */
static void describe_fd(int fd, char* out, size_t size, int no_wait) {
    struct stat st;
    if (fd < 0 || syscall(SYS_fstat, fd, &st) != 0) {
        snprintf(out, size, "bad");
        return;
    }
    const char* kind = S_ISREG(st.st_mode)    ? "reg"
                       : S_ISFIFO(st.st_mode) ? "fifo"
                       : S_ISSOCK(st.st_mode) ? "sock"
                       : S_ISCHR(st.st_mode)  ? "chr"
                       : S_ISDIR(st.st_mode)  ? "dir"
                                              : "other";
    if (strcmp(kind, "other") == 0) {
        /* An eventfd (a thread's waker) is an inode of no kind: its link names it. */
        char link[64], target[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = syscall(SYS_readlink, link, target, sizeof target - 1);
        if (n > 0) {
            target[n] = '\0';
            if (strstr(target, "eventfd") != NULL) kind = "eventfd";
        }
    }
    const long flags = syscall(SYS_fcntl, fd, F_GETFL);
    snprintf(out, size, "%s%s", kind, no_wait || (flags >= 0 && (flags & O_NONBLOCK)) ? "+nb" : "");
}

/* Counts the call; returns the errno it is to fail with, or 0. `fd` is the descriptor the call
 * works on (-1: none); `no_wait` as for describe_fd. */
static int fault_for_call(enum counter counter, int fd, int no_wait) {
    set_up();
    const int saved = errno;
    char kind[32] = "-";
    if (counter == c_read || counter == c_write) {
        describe_fd(fd, kind, sizeof kind, no_wait);
        /* A waker's eventfd is neither counted nor failed: the threads ring it, and the main
         * thread takes its wake-ups, as often and in whatever order their timing gives, so that
         * counting it would move every later read and write to another number in each run. */
        if (strncmp(kind, "eventfd", 7) == 0) {
            errno = saved;
            return 0;
        }
    }
    const unsigned long n = atomic_fetch_add(&calls[counter], 1) + 1;
    if (trace_fd >= 0) {
        if (fd >= 0 && counter != c_read && counter != c_write)
            describe_fd(fd, kind, sizeof kind, 0);
        char line[96];
        snprintf(line, sizeof line, "%s %lu %s\n", counter_names[counter], n, kind);
        append_line(trace_fd, line);
    }
    int error = 0;
    const int on_main = syscall(SYS_gettid) == getpid();
    for (int i = 0; i < fault_count; ++i) {
        const int planned = faults[i].others
                                ? !on_main && n >= faults[i].n
                                : n == faults[i].n || (faults[i].onwards && n > faults[i].n);
        if (faults[i].counter == (int)counter && planned) {
            error = faults[i].error;
            char line[112];
            snprintf(line, sizeof line, "fault %s %lu %s thread=%s fd=%d\n",
                     counter_names[counter], n, errno_name(error), on_main ? "main" : "other", fd);
            append_line(log_fd, line);
            if (error == resize) {
                /* The kernel signals the terminal's foreground process group (SIGWINCH). */
                const struct winsize size = {faults[i].rows, faults[i].columns, 0, 0};
                if (fd < 0 || syscall(SYS_ioctl, fd, TIOCSWINSZ, &size) != 0)
                    (void)syscall(SYS_ioctl, STDOUT_FILENO, TIOCSWINSZ, &size);
                error = 0;
            }
            break;
        }
    }
    errno = saved;
    return error;
}

static int fault_for(enum counter counter, int fd) {
    return fault_for_call(counter, fd, 0);
}

#define REAL(name, type)                                   \
    static __typeof__(type) real_##name;                   \
    if (real_##name == NULL) real_##name = (type)dlsym(RTLD_NEXT, #name)

static int open_common(const char* symbol, int dirfd, const char* path, int flags, mode_t mode) {
    const int error = fault_for(c_open, -1);
    if (error != 0) {
        errno = error;
        return -1;
    }
    if (dirfd == AT_FDCWD && strcmp(symbol, "openat") != 0) {
        typedef int (*open_fn)(const char*, int, ...);
        static open_fn real_open, real_open64;
        open_fn* slot = strcmp(symbol, "open") == 0 ? &real_open : &real_open64;
        if (*slot == NULL) *slot = (open_fn)dlsym(RTLD_NEXT, symbol);
        return (*slot)(path, flags, mode);
    }
    REAL(openat, int (*)(int, const char*, int, ...));
    return real_openat(dirfd, path, flags, mode);
}

static mode_t mode_argument(int flags, va_list arguments) {
    return (flags & (O_CREAT | __O_TMPFILE)) ? (mode_t)va_arg(arguments, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_common("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_common("open64", AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = mode_argument(flags, arguments);
    va_end(arguments);
    return open_common("openat", dirfd, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size) {
    REAL(read, ssize_t (*)(int, void*, size_t));
    const int error = fault_for(c_read, fd);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_read(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
    REAL(pread, ssize_t (*)(int, void*, size_t, off_t));
    const int error = fault_for(c_read, fd);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_pread(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
    REAL(pread64, ssize_t (*)(int, void*, size_t, off_t));
    const int error = fault_for(c_read, fd);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_pread64(fd, buffer, size, offset);
}

ssize_t write(int fd, const void* buffer, size_t size) {
    REAL(write, ssize_t (*)(int, const void*, size_t));
    const int error = fault_for(c_write, fd);
    if (error == short_write) return real_write(fd, buffer, size > 1 ? size / 2 : size);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_write(fd, buffer, size);
}

ssize_t pwritev2(int fd, const struct iovec* pieces, int count, off_t offset, int flags) {
    REAL(pwritev2, ssize_t (*)(int, const struct iovec*, int, off_t, int));
    const int error = fault_for_call(c_write, fd, (flags & RWF_NOWAIT) != 0);
    if (error == short_write && count > 0 && pieces[0].iov_len > 1) {
        struct iovec half = pieces[0];
        half.iov_len /= 2;
        return real_pwritev2(fd, &half, 1, offset, flags);
    }
    if (error != 0 && error != short_write) {
        errno = error;
        return -1;
    }
    return real_pwritev2(fd, pieces, count, offset, flags);
}

int close(int fd) {
    REAL(close, int (*)(int));
    const int error = fault_for(c_close, fd);
    if (error != 0) {
        /* As Linux does: the descriptor is closed whatever close() reports. */
        real_close(fd);
        errno = error;
        return -1;
    }
    return real_close(fd);
}

int stat(const char* path, struct stat* st) {
    REAL(stat, int (*)(const char*, struct stat*));
    const int error = fault_for(c_stat, -1);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_stat(path, st);
}

int lstat(const char* path, struct stat* st) {
    REAL(lstat, int (*)(const char*, struct stat*));
    const int error = fault_for(c_lstat, -1);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_lstat(path, st);
}

int fstat(int fd, struct stat* st) {
    REAL(fstat, int (*)(int, struct stat*));
    const int error = fault_for(c_fstat, fd);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_fstat(fd, st);
}

int ftruncate(int fd, off_t length) {
    REAL(ftruncate, int (*)(int, off_t));
    const int error = fault_for(c_ftruncate, fd);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_ftruncate(fd, length);
}

int ftruncate64(int fd, off_t length) {
    return ftruncate(fd, length);
}

int flock(int fd, int operation) {
    REAL(flock, int (*)(int, int));
    const int error = fault_for(c_flock, fd);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_flock(fd, operation);
}

int poll(struct pollfd* fds, nfds_t count, int timeout) {
    REAL(poll, int (*)(struct pollfd*, nfds_t, int));
    const int error = fault_for(c_poll, count > 0 ? fds[0].fd : -1);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_poll(fds, count, timeout);
}

int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout,
          const sigset_t* mask) {
    REAL(ppoll, int (*)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*));
    const int error = fault_for(c_poll, count > 0 ? fds[0].fd : -1);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_ppoll(fds, count, timeout, mask);
}

int eventfd(unsigned int initial, int flags) {
    REAL(eventfd, int (*)(unsigned int, int));
    const int error = fault_for(c_eventfd, -1);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_eventfd(initial, flags);
}

DIR* opendir(const char* path) {
    REAL(opendir, DIR* (*)(const char*));
    const int error = fault_for(c_opendir, -1);
    if (error != 0) {
        errno = error;
        return NULL;
    }
    return real_opendir(path);
}

struct dirent* readdir(DIR* dir) {
    REAL(readdir, struct dirent* (*)(DIR*));
    const int error = fault_for(c_readdir, -1);
    if (error != 0) {
        errno = error;
        return NULL;
    }
    return real_readdir(dir);
}

struct dirent64* readdir64(DIR* dir) {
    REAL(readdir64, struct dirent64* (*)(DIR*));
    const int error = fault_for(c_readdir, -1);
    if (error != 0) {
        errno = error;
        return NULL;
    }
    return real_readdir64(dir);
}

/* fcntl's third argument, when it has one, is an int or a pointer: taken as a pointer, it is passed
 * on whole, as the C library's own fcntl takes it. */
static int fcntl_common(const char* symbol, int fd, int command, void* argument) {
    typedef int (*fcntl_fn)(int, int, ...);
    static fcntl_fn real_fcntl, real_fcntl64;
    fcntl_fn* slot = strcmp(symbol, "fcntl") == 0 ? &real_fcntl : &real_fcntl64;
    if (*slot == NULL) *slot = (fcntl_fn)dlsym(RTLD_NEXT, symbol);
    if (command == F_DUPFD || command == F_DUPFD_CLOEXEC) {
        const int error = fault_for(c_dup, fd);
        if (error != 0) {
            errno = error;
            return -1;
        }
    }
    return (*slot)(fd, command, argument);
}

int fcntl(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntl_common("fcntl", fd, command, argument);
}

int fcntl64(int fd, int command, ...) {
    va_list arguments;
    va_start(arguments, command);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    return fcntl_common("fcntl64", fd, command, argument);
}

int dup3(int fd, int target, int flags) {
    REAL(dup3, int (*)(int, int, int));
    const int error = fault_for(c_dup, fd);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_dup3(fd, target, flags);
}

off_t lseek(int fd, off_t offset, int whence) {
    REAL(lseek, off_t (*)(int, off_t, int));
    const int error = fault_for(c_lseek, fd);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_lseek(fd, offset, whence);
}

off_t lseek64(int fd, off_t offset, int whence) {
    return lseek(fd, offset, whence);
}

ssize_t readlink(const char* path, char* buffer, size_t size) {
    REAL(readlink, ssize_t (*)(const char*, char*, size_t));
    const int error = fault_for(c_readlink, -1);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_readlink(path, buffer, size);
}

int pipe2(int ends[2], int flags) {
    REAL(pipe2, int (*)(int*, int));
    const int error = fault_for(c_pipe, -1);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_pipe2(ends, flags);
}

/* ioctl's third argument, when it has one, is an int or a pointer: taken as a pointer, it is passed
 * on whole, as for fcntl. */
int ioctl(int fd, unsigned long request, ...) {
    REAL(ioctl, int (*)(int, unsigned long, ...));
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    const int error = fault_for(c_ioctl, fd);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_ioctl(fd, request, argument);
}

int tcgetattr(int fd, struct termios* modes) {
    REAL(tcgetattr, int (*)(int, struct termios*));
    const int error = fault_for(c_tcgetattr, fd);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_tcgetattr(fd, modes);
}

int tcsetattr(int fd, int when, const struct termios* modes) {
    REAL(tcsetattr, int (*)(int, int, const struct termios*));
    const int error = fault_for(c_tcsetattr, fd);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return real_tcsetattr(fd, when, modes);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                   void* argument) {
    REAL(pthread_create, int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*));
    const int error = fault_for(c_pthread_create, -1);
    if (error != 0) return error;
    return real_pthread_create(thread, attributes, start, argument);
}

/* operator new in all its forms. The throwing forms throw std::bad_alloc through libstdc++'s own
 * thrower, so this file is built with unwind tables (-fexceptions). */
extern void _ZSt17__throw_bad_allocv(void) __attribute__((noreturn));

#define THROWING_NEW(symbol, parameters, arguments)                \
    void* symbol parameters {                                      \
        REAL(symbol, void* (*)parameters);                         \
        if (fault_for(c_new, -1) != 0) _ZSt17__throw_bad_allocv(); \
        return real_##symbol arguments;                            \
    }
#define NOTHROW_NEW(symbol, parameters, arguments) \
    void* symbol parameters {                      \
        REAL(symbol, void* (*)parameters);         \
        if (fault_for(c_new, -1) != 0) {           \
            errno = ENOMEM;                        \
            return NULL;                           \
        }                                          \
        return real_##symbol arguments;            \
    }

THROWING_NEW(_Znwm, (size_t size), (size))
THROWING_NEW(_Znam, (size_t size), (size))
THROWING_NEW(_ZnwmSt11align_val_t, (size_t size, size_t align), (size, align))
THROWING_NEW(_ZnamSt11align_val_t, (size_t size, size_t align), (size, align))
NOTHROW_NEW(_ZnwmRKSt9nothrow_t, (size_t size, const void* tag), (size, tag))
NOTHROW_NEW(_ZnamRKSt9nothrow_t, (size_t size, const void* tag), (size, tag))
NOTHROW_NEW(_ZnwmSt11align_val_tRKSt9nothrow_t, (size_t size, size_t align, const void* tag),
            (size, align, tag))
NOTHROW_NEW(_ZnamSt11align_val_tRKSt9nothrow_t, (size_t size, size_t align, const void* tag),
            (size, align, tag))
