#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "controller/control_state.h"

namespace otbor::storage_test {

// A fresh directory under the system's temporary directory, removed with everything
// in it at the end of the test.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::filesystem::path& path() const { return root; }

private:
    std::filesystem::path root;
};

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, std::string_view content);

// Every field of the state, named, one per line: compared as a whole, a difference shows
// which field it is.
std::string Describe(const ControlState& state);

}  // namespace otbor::storage_test
