#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <ostream>
#include <string>
#include <vector>

namespace otbor::testing {

// Standard descriptors a careless starter (a script, a service manager) may leave
// closed: each alone, and all three; named as a test's name may be.
struct ClosedDescriptors {
    const char* name;
    std::vector<int> descriptors;
};

inline void PrintTo(const ClosedDescriptors& closed, std::ostream* out) { *out << closed.name; }

inline const ClosedDescriptors kClosedDescriptors[] = {
    {"Stdin", {0}}, {"Stdout", {1}}, {"Stderr", {2}}, {"AllThree", {0, 1, 2}}};

inline std::string ClosedDescriptorsName(const ::testing::TestParamInfo<ClosedDescriptors>& info) {
    return info.param.name;
}

// For a child before its exec.
void CloseDescriptors(const std::vector<int>& descriptors);

// What descriptor `descriptor` of `process` is open on ("/dev/null", "socket:[123]", a
// file's path); empty when it is closed or the process is gone.
std::string DescriptorTarget(pid_t process, int descriptor);

}  // namespace otbor::testing
