#include "mqtt/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "devices/system_error_text.h"

namespace otbor::mqtt {

std::variant<std::string, std::string> ReadPasswordFile(const std::filesystem::path& file) {
    using Result = std::variant<std::string, std::string>;
    const auto refusal = [&](const std::string& why) {
        return Result(std::in_place_index<1>, "файл пароля " + file.string() + " " + why);
    };
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return refusal("не читается: " + SystemErrorText(errno));
    struct stat status {};
    std::string text;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
        (status.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
        char buffer[4096];
        ssize_t length = 0;
        while ((length = ::read(descriptor, buffer, sizeof buffer)) > 0) text.append(buffer, length);
    }
    ::close(descriptor);
    if (!S_ISREG(status.st_mode)) return refusal("— не обычный файл");
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return refusal("доступен группе или другим пользователям; оставьте его только себе: chmod 600 " +
                       file.string());
    }
    text = text.substr(0, text.find('\n'));
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) return refusal("пуст");
    // The library takes the password as a C string: it would be cut at the zero byte.
    if (text.find('\0') != std::string::npos) return refusal("содержит нулевой байт: это не пароль, а двоичный файл");
    return Result(std::in_place_index<0>, text);
}

}  // namespace otbor::mqtt
