// Preloaded (LD_PRELOAD) into a process, records in order the calls that make a save
// durable, for the files under one directory: opening, writing, flushing, renaming and
// removing.
// OTBOR_RECORD_UNDER names the directory, OTBOR_RECORD_TO the file that receives one line
// per call, such as "fsync mytunes.log.tmp" (names relative to the directory, "." for
// the directory itself). Calls on other files pass through unrecorded.
//
// Only the calls a 64-bit build makes are caught (open and openat, not their "64"
// forms): a build that used those would show as a missing "open" in the record, never
// pass unseen.
//
// It runs inside libc's callers before and after main, so it keeps no C++ objects that
// need constructing: a table of names by descriptor, and raw system calls for its output.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxDescriptor = 1024;
constexpr std::size_t kMaxName = 512;

// The recorded name of each descriptor opened under the directory; empty for the others.
char namesByDescriptor[kMaxDescriptor][kMaxName];

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void Record(const char* call, const char* name, const char* other = nullptr) {
    const char* to = std::getenv("OTBOR_RECORD_TO");
    if (to == nullptr) return;
    char line[2 * kMaxName + 32];
    const int length = std::snprintf(line, sizeof line, "%s %s%s%s\n", call, name,
                                     other ? " " : "", other ? other : "");
    const long fd = syscall(SYS_openat, AT_FDCWD, to, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                            0600);
    if (fd < 0) return;
    [[maybe_unused]] const long written = syscall(SYS_write, fd, line, length);
    syscall(SYS_close, fd);
}

const char* NameOf(int fd) {
    if (fd < 0 || fd >= kMaxDescriptor || namesByDescriptor[fd][0] == '\0') return nullptr;
    return namesByDescriptor[fd];
}

// The name of `path` (seen from `directoryFd`) relative to the recorded directory, in
// `name`; false when it lies elsewhere.
bool RecordedName(int directoryFd, const char* path, char (&name)[kMaxName]) {
    const char* under = std::getenv("OTBOR_RECORD_UNDER");
    if (under == nullptr || path == nullptr) return false;
    char full[2 * kMaxName];
    if (path[0] == '/') {
        std::snprintf(full, sizeof full, "%s", path);
    } else if (directoryFd == AT_FDCWD) {
        char cwd[kMaxName];
        if (getcwd(cwd, sizeof cwd) == nullptr) return false;
        std::snprintf(full, sizeof full, "%s/%s", cwd, path);
    } else {
        char link[64];
        char directory[kMaxName];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", directoryFd);
        const ssize_t length = readlink(link, directory, sizeof directory - 1);
        if (length < 0) return false;
        directory[length] = '\0';
        std::snprintf(full, sizeof full, "%s/%s", directory, path);
    }
    const std::size_t prefix = std::strlen(under);
    if (std::strncmp(full, under, prefix) != 0) return false;
    if (full[prefix] == '\0') {
        std::snprintf(name, kMaxName, ".");
    } else if (full[prefix] == '/') {
        std::snprintf(name, kMaxName, "%s", full + prefix + 1);
    } else {
        return false;
    }
    return true;
}

int Opened(int fd, int directoryFd, const char* path) {
    char name[kMaxName];
    if (fd >= 0 && fd < kMaxDescriptor && RecordedName(directoryFd, path, name)) {
        std::memcpy(namesByDescriptor[fd], name, kMaxName);
        Record("open", name);
    }
    return fd;
}

mode_t ModeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return Opened(Next<int (*)(const char*, int, ...)>("open")(path, flags, mode), AT_FDCWD, path);
}

int openat(int directoryFd, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return Opened(
        Next<int (*)(int, const char*, int, ...)>("openat")(directoryFd, path, flags, mode),
        directoryFd, path);
}

ssize_t write(int fd, const void* data, size_t size) {
    if (const char* name = NameOf(fd)) Record("write", name);
    return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, size);
}

int fsync(int fd) {
    if (const char* name = NameOf(fd)) Record("fsync", name);
    return Next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
    if (const char* name = NameOf(fd)) Record("fdatasync", name);
    return Next<int (*)(int)>("fdatasync")(fd);
}

int close(int fd) {
    if (fd >= 0 && fd < kMaxDescriptor) namesByDescriptor[fd][0] = '\0';
    return Next<int (*)(int)>("close")(fd);
}

int renameat(int oldDirectoryFd, const char* oldPath, int newDirectoryFd, const char* newPath) {
    char oldName[kMaxName];
    char newName[kMaxName];
    if (RecordedName(oldDirectoryFd, oldPath, oldName) &&
        RecordedName(newDirectoryFd, newPath, newName)) {
        Record("rename", oldName, newName);
    }
    return Next<int (*)(int, const char*, int, const char*)>("renameat")(oldDirectoryFd, oldPath,
                                                                          newDirectoryFd, newPath);
}

int renameat2(int oldDirectoryFd, const char* oldPath, int newDirectoryFd, const char* newPath,
              unsigned flags) {
    char oldName[kMaxName];
    char newName[kMaxName];
    if (RecordedName(oldDirectoryFd, oldPath, oldName) &&
        RecordedName(newDirectoryFd, newPath, newName)) {
        Record("rename", oldName, newName);
    }
    return Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(
        oldDirectoryFd, oldPath, newDirectoryFd, newPath, flags);
}

// Only a removal that happened is recorded: a save clears away a leftover temporary
// file that is usually not there.
int unlinkat(int directoryFd, const char* path, int flags) {
    const int result = Next<int (*)(int, const char*, int)>("unlinkat")(directoryFd, path, flags);
    char name[kMaxName];
    if (result == 0 && RecordedName(directoryFd, path, name)) Record("remove", name);
    return result;
}

int unlink(const char* path) { return unlinkat(AT_FDCWD, path, 0); }

int rename(const char* oldPath, const char* newPath) {
    return renameat(AT_FDCWD, oldPath, AT_FDCWD, newPath);
}

}  // extern "C"
