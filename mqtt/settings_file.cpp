#include "mqtt/settings_file.h"

#include <sstream>

#include "common/small_file.h"

namespace otbor::mqtt {
namespace {

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::variant<FileSettings, std::string> ReadSettingsFile(const std::filesystem::path& file) {
    const SmallFile read = ReadSmallFile(file, kSmallFileBound, Links::kFollow);
    if (read.Missing()) return FileSettings{};
    if (!read.Read()) return "файл настроек " + file.string() + " не читается: " + read.Refusal();
    std::istringstream in(read.text);
    FileSettings settings;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string content = Trimmed(line.substr(0, line.find('#')));
        if (content.empty()) continue;
        const auto equals = content.find('=');
        const std::string where = file.string() + ", строка " + std::to_string(number);
        if (equals == std::string::npos) return where + ": нужно «имя = значение»";
        const std::string name = Trimmed(content.substr(0, equals));
        if (name == "password") {
            return where + ": пароль в файле настроек не принимается; положите его в отдельный "
                           "файл, доступный только вам, и назовите его в password-file";
        }
        settings[name] = Trimmed(content.substr(equals + 1));
    }
    return settings;
}

}  // namespace otbor::mqtt
