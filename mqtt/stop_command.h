#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

// The phone's button «Остановить нагрев и отбор». It can only stop: its message has no
// other form, and otbor reads nothing else from the file it is handed on in
// (common/phone_stop_file.h).
namespace otbor::mqtt {

// The word of a press, and what Home Assistant makes of it: the word and the moment of
// the press, "STOP 2025-05-01T12:00:00.123456+03:00". The moment is the press's mark,
// which tells a new press from one the broker kept or sent again.
inline constexpr std::string_view kStopPress = "STOP";
inline constexpr const char* kStopCommandTemplate = "{{ value }} {{ now().isoformat() }}";

// The mark of a press, or why `payload` is none, one Russian phrase.
std::variant<std::string, std::string> StopMarkOf(std::string_view payload);

// Hands each press on to otbor through the data directory, once per mark.
class StopButton {
public:
    explicit StopButton(std::filesystem::path directory) : directory_(std::move(directory)) {}

    // What a message on the command topic did, a line for the journal.
    std::string Press(std::string_view payload);

private:
    const std::filesystem::path directory_;
};

}  // namespace otbor::mqtt
