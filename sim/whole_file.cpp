#include "sim/whole_file.h"

#include <cerrno>
#include <fstream>

namespace otbor::sim {

namespace fs = std::filesystem;

void WriteWhole(const fs::path& file, const std::string& text) {
    const fs::path part = file.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            throw fs::filesystem_error("не удалось записать", part, std::error_code(errno ? errno : EIO, std::generic_category()));
        }
    }
    fs::rename(part, file);
}

}  // namespace otbor::sim
