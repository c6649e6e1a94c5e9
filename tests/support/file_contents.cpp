#include "tests/support/file_contents.h"

#include <fstream>
#include <sstream>

namespace otbor::testing {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream input(path, std::ios::binary);
    std::ostringstream content;
    content << input.rdbuf();
    return content.str();
}

void WriteFile(const std::filesystem::path& path, std::string_view content) {
    std::ofstream output(path, std::ios::binary | std::ios::trunc);
    output.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    for (std::size_t start = 0, end; (end = text.find(separator, start)) != std::string::npos;
         start = end + separator.size()) {
        parts.push_back(text.substr(start, end - start));
    }
    return parts;
}

std::vector<std::vector<std::string>> CsvFields(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : Split(csv, "\n")) rows.push_back(Split(line + ",", ","));
    return rows;
}

}  // namespace otbor::testing
