// Preloaded (LD_PRELOAD) into a program under test, this makes chosen calls stall, as a
// hung or a slow device would, for the program's watchdog to meet:
//
//   OTBOR_TEST_HANGING_OPEN=NAME    an open (open, openat, fopen and their 64 forms) of a
//                                   file named NAME, in whatever folder, never returns
//                                   once such a file exists; the calling thread waits
//                                   in pause() for good, as on a FIFO no one writes to.
//   OTBOR_TEST_SLOW_FSYNC=NAME:MS   an fsync of a file named NAME takes MS ms more, as on
//                                   a slow USB stick.
//
// Each stall is told on stderr as it begins ("stalling_calls: open NAME hangs",
// "stalling_calls: fsync NAME stalls MS ms") and a slow fsync once more as it ends
// ("stalling_calls: fsync NAME went on"), so that a test waits for the stall itself.
// Every other call goes on to the C library untouched.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

namespace {

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The last component of `path`.
const char* FileName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash == nullptr ? path : slash + 1;
}

void Tell(const char* what, const char* name, long milliseconds = -1) {
    if (milliseconds >= 0) {
        std::fprintf(stderr, "stalling_calls: %s %s stalls %ld ms\n", what, name, milliseconds);
    } else {
        std::fprintf(stderr, "stalling_calls: %s %s %s\n", what, name,
                     std::strcmp(what, "open") == 0 ? "hangs" : "went on");
    }
    std::fflush(stderr);
}

// Never returns when `path` (seen from `directoryFd`) is the hanging file and exists.
void HangIfChosen(int directoryFd, const char* path) {
    const char* chosen = std::getenv("OTBOR_TEST_HANGING_OPEN");
    if (chosen == nullptr || path == nullptr || std::strcmp(FileName(path), chosen) != 0) return;
    const int savedErrno = errno;
    const bool exists = ::faccessat(directoryFd, path, F_OK, 0) == 0;
    errno = savedErrno;
    if (!exists) return;
    Tell("open", chosen);
    for (;;) ::pause();
}

void StallIfChosen(int fd) {
    const char* chosen = std::getenv("OTBOR_TEST_SLOW_FSYNC");
    if (chosen == nullptr) return;
    const char* colon = std::strchr(chosen, ':');
    if (colon == nullptr) return;
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const int savedErrno = errno;
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    errno = savedErrno;
    if (length <= 0) return;
    path[length] = '\0';
    const std::size_t nameLength = static_cast<std::size_t>(colon - chosen);
    const char* name = FileName(path);
    if (std::strlen(name) != nameLength || std::strncmp(name, chosen, nameLength) != 0) return;
    const long milliseconds = std::atol(colon + 1);
    Tell("fsync", name, milliseconds);
    timespec left{milliseconds / 1000, (milliseconds % 1000) * 1'000'000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    errno = savedErrno;
    Tell("fsync", name);
}

// The mode argument, there only when the flags create a file.
int ModeOf(int flags, va_list rest) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(rest, int) : 0;
}

// What every form of open does: it hangs when chosen, then goes on to the C library's
// `symbol`, which takes a folder's descriptor first unless `directoryFd` is empty.
int PassOpen(const char* symbol, std::optional<int> directoryFd, const char* path, int flags,
             int mode) {
    HangIfChosen(directoryFd.value_or(AT_FDCWD), path);
    if (!directoryFd) return Next<int (*)(const char*, int, ...)>(symbol)(path, flags, mode);
    return Next<int (*)(int, const char*, int, ...)>(symbol)(*directoryFd, path, flags, mode);
}

}  // namespace

#define OTBOR_MODE_AFTER(flags)            \
    va_list rest;                          \
    va_start(rest, flags);                 \
    const int mode = ModeOf(flags, rest);  \
    va_end(rest)

extern "C" int open(const char* path, int flags, ...) {
    OTBOR_MODE_AFTER(flags);
    return PassOpen("open", std::nullopt, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    OTBOR_MODE_AFTER(flags);
    return PassOpen("open64", std::nullopt, path, flags, mode);
}

extern "C" int openat(int directoryFd, const char* path, int flags, ...) {
    OTBOR_MODE_AFTER(flags);
    return PassOpen("openat", directoryFd, path, flags, mode);
}

extern "C" int openat64(int directoryFd, const char* path, int flags, ...) {
    OTBOR_MODE_AFTER(flags);
    return PassOpen("openat64", directoryFd, path, flags, mode);
}

extern "C" {

FILE* fopen(const char* path, const char* mode) {
    HangIfChosen(AT_FDCWD, path);
    return Next<FILE* (*)(const char*, const char*)>("fopen")(path, mode);
}

FILE* fopen64(const char* path, const char* mode) {
    HangIfChosen(AT_FDCWD, path);
    return Next<FILE* (*)(const char*, const char*)>("fopen64")(path, mode);
}

int fsync(int fd) {
    StallIfChosen(fd);
    return Next<int (*)(int)>("fsync")(fd);
}

}  // extern "C"
