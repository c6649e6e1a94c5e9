#include "mqtt/stop_command.h"

#include <algorithm>
#include <vector>

#include "common/phone_stop_file.h"
#include "storage/quoted_excerpt.h"

namespace otbor::mqtt {
namespace {

constexpr char kButton[] = "«Остановить нагрев и отбор»";

}  // namespace

std::variant<std::string, std::string> StopMarkOf(std::string_view payload) {
    using Result = std::variant<std::string, std::string>;
    const std::string word(kStopPress);
    if (payload == kStopPress) {
        return Result(std::in_place_index<1>,
                      "в нём нет метки нажатия: кнопка Home Assistant ставит её сама, другой клиент "
                      "пусть шлёт «" + word + " МЕТКА», свою метку для каждого нажатия (например, время)");
    }
    if (!payload.starts_with(word + " ") || !IsPhoneStopMark(payload.substr(word.size() + 1))) {
        return Result(std::in_place_index<1>, "нужно «" + word + " МЕТКА», метка — до 64 видимых знаков ASCII");
    }
    return Result(std::in_place_index<0>, payload.substr(word.size() + 1));
}

// A file that cannot be read is no reason to keep the stop from otbor: the press goes
// on in a file of its own, and only the memory of the earlier ones is lost.
std::string StopButton::Press(std::string_view payload) {
    const auto mark = StopMarkOf(payload);
    if (mark.index() == 1) {
        return std::string("команда кнопки ") + kButton + " отклонена: " + QuotedExcerpt(payload) + " — " +
               std::get<1>(mark);
    }
    const std::string& press = std::get<0>(mark);
    auto read = ReadPhoneStops(directory_);
    std::string note;
    std::vector<std::string> marks;
    if (const auto* problem = std::get_if<std::string>(&read)) {
        note = " (" + *problem + "; он заменён)";
    } else {
        marks = std::get<0>(std::move(read));
    }
    if (std::find(marks.begin(), marks.end(), press) != marks.end()) {
        return std::string("нажатие ") + kButton + " с меткой " + press +
               " уже передано otbor; повтор того же сообщения (сохранённого брокером или "
               "присланного снова) не выполняется";
    }
    marks.insert(marks.begin(), press);
    if (marks.size() > kKeptPhoneStops) marks.resize(kKeptPhoneStops);
    if (const auto problem = WritePhoneStops(directory_, marks)) {
        return std::string("нажатие ") + kButton + " не передано otbor: " + *problem;
    }
    return std::string("с телефона нажата кнопка ") + kButton + " (метка " + press + "): передано otbor" + note;
}

}  // namespace otbor::mqtt
