#include "mqtt/text_setting.h"

#include <mosquitto.h>

#include <algorithm>

namespace otbor::mqtt {
namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool IsControlByte(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value < 0x20 || value == 0x7F;
}

}  // namespace

std::optional<std::string> TextSettingProblem(std::string_view text) {
    if (std::any_of(text.begin(), text.end(), IsControlByte)) {
        return "в нём управляющий символ (табуляция, перевод строки или другой)";
    }
    if (mosquitto_validate_utf8(text.data(), static_cast<int>(text.size())) != MOSQ_ERR_SUCCESS ||
        text.find(kReplacementCharacter) != std::string_view::npos) {
        return "это не текст в кодировке UTF-8 (сохраните файл настроек в UTF-8) или в нём управляющий символ";
    }
    return std::nullopt;
}

}  // namespace otbor::mqtt
