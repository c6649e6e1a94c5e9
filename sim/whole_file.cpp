#include "sim/whole_file.h"

#include "common/file_replacement.h"

namespace otbor::sim {

namespace fs = std::filesystem;

// Its files are read again within a second, so nothing waits for the disk.
void WriteWhole(const fs::path& file, const std::string& text) {
    if (const std::error_code error = ReplaceFile(file, text, Durability::kUnflushed)) {
        throw fs::filesystem_error("не удалось записать", file, error);
    }
}

}  // namespace otbor::sim
