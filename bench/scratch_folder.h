#pragma once

#include <filesystem>

namespace otbor {

// A fresh folder under the system's temporary directory, removed with everything in
// it when the object goes away, so that every run starts without old state files.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace otbor
