#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace otbor::testing {

// The file's bytes as they are; empty when it cannot be read (for example not there yet).
std::string ReadFile(const std::filesystem::path& path);

// Replaces the file's bytes with `content`, with no translation of line ends.
void WriteFile(const std::filesystem::path& path, std::string_view content);

// The parts of `text` that end in `separator` (a file's complete lines, say); anything
// after the last separator is left out.
std::vector<std::string> Split(const std::string& text, const std::string& separator);

// The complete lines of a CSV table whose fields are never quoted, each as its fields.
std::vector<std::vector<std::string>> CsvFields(const std::string& csv);

}  // namespace otbor::testing
