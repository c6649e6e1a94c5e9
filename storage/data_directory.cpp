#include "storage/data_directory.h"

#include <system_error>

#include "devices/system_error_text.h"

namespace otbor {

std::optional<std::string> CreateDataDirectory(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (!error && std::filesystem::is_directory(directory, error)) return std::nullopt;
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    return "не удалось создать каталог " + directory.string() + ": " +
           SystemErrorText(error.value());
}

}  // namespace otbor
