#pragma once

#include <sys/prctl.h>

namespace otbor::testing {

// Gives the test process another name, as the kernel shows it (/proc/PID/comm), for as
// long as it lives: a lock the test takes then looks held by that program. Only the
// main thread's name is the process's, so it is made there.
class ProcessName {
public:
    explicit ProcessName(const char* name);
    ~ProcessName();
    ProcessName(const ProcessName&) = delete;
    ProcessName& operator=(const ProcessName&) = delete;

private:
    char before_[16] = {};  // the kernel's limit, with the terminating NUL
};

}  // namespace otbor::testing
