#include "mqtt/password_file.h"

#include <sys/stat.h>

#include <string>

#include "common/small_file.h"
#include "devices/system_error_text.h"

namespace otbor::mqtt {

std::variant<std::string, std::string> ReadPasswordFile(const std::filesystem::path& file) {
    using Result = std::variant<std::string, std::string>;
    const auto refusal = [&](const std::string& why) {
        return Result(std::in_place_index<1>, "файл пароля " + file.string() + " " + why);
    };
    const SmallFile read = ReadSmallFile(file, kSmallFileBound, Links::kFollow);
    if (read.Missing()) return refusal("не читается: " + SystemErrorText(read.error));
    if (!read.Read()) return refusal("не читается: " + read.Refusal());
    if ((read.mode & (S_IRWXG | S_IRWXO)) != 0) {
        return refusal("доступен группе или другим пользователям; оставьте его только себе: chmod 600 " +
                       file.string());
    }
    std::string text = read.text.substr(0, read.text.find('\n'));
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) return refusal("пуст");
    // The library takes the password as a C string: it would be cut at the zero byte.
    if (text.find('\0') != std::string::npos) return refusal("содержит нулевой байт: это не пароль, а двоичный файл");
    return Result(std::in_place_index<0>, text);
}

}  // namespace otbor::mqtt
