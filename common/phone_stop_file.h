#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The phone's stop, handed from otbor-mqtt to otbor through the data directory, so that
// otbor itself never touches the network. otbor-mqtt replaces the file whole at each
// press of «Остановить нагрев и отбор»; otbor acts when its first line is a mark it has
// not seen. The file can say nothing but "stop": no other command has a form in it.
//
//   # …a comment line…
//   stop 2025-05-01T12:00:00.123456+03:00     the latest press
//   stop 2025-05-01T11:40:12.004100+03:00     the ones before it, up to kKeptPhoneStops
//
// The older marks are otbor-mqtt's memory of the presses it has acted on, so that a
// press the broker keeps (retained) or sends again acts once, across its restarts too.
namespace otbor {

inline constexpr const char* kPhoneStopFileName = "phone-stop.txt";
inline constexpr std::size_t kKeptPhoneStops = 32;

// Whether `mark` can mark a press: 1 to 64 printable ASCII characters, no blank.
bool IsPhoneStopMark(std::string_view mark);

// The marks in `directory`'s file, the latest first; none without the file. Or why it
// cannot be read or is not such a file, one Russian sentence.
std::variant<std::vector<std::string>, std::string> ReadPhoneStops(const std::filesystem::path& directory);

// Replaces the file by `marks`, the latest first. Empty when written; otherwise why not.
std::optional<std::string> WritePhoneStops(const std::filesystem::path& directory,
                                           const std::vector<std::string>& marks);

}  // namespace otbor
