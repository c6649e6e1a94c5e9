/*
 * Creates a uniquely named temporary folder and owns it until destruction.
 */
#include "bench/scratch_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace otbor {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "otbor-timing-XXXXXX").string();
    // mkdtemp writes the final name over the X's in `pattern` itself.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::system_category(),
                                "не удалось создать временную папку");
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing.
    fs::remove_all(path_, ignored);
}

}  // namespace otbor
