#pragma once

#include <filesystem>
#include <string_view>

namespace otbor::testing {

// A fresh directory under the system's temporary directory, removed with everything in
// it when the object goes away, so that every test or run starts without old files.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace otbor::testing
