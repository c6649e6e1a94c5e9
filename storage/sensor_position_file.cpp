#include "storage/sensor_position_file.h"

#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/small_file.h"
#include "storage/durable_directory.h"

namespace otbor {
namespace {

constexpr std::string_view kFirstLine = "otbor: read position of a sensor file that cannot be deleted";

constexpr std::array<std::pair<KeptSensorFile::Ending, std::string_view>, 3> kEndings{{
    {KeptSensorFile::Ending::kLineEnd, "line-end"},
    {KeptSensorFile::Ending::kCr, "cr"},
    {KeptSensorFile::Ending::kInsideLine, "inside-line"},
}};

constexpr char kHexDigits[] = "0123456789abcdef";

std::string Hex(std::string_view bytes) {
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 0xF];
    }
    return hex;
}

std::optional<std::string> FromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
        if (error != std::errc{} || end != hex.data() + i + 2) return std::nullopt;
        bytes += static_cast<char>(value);
    }
    return bytes;
}

template <typename Number>
std::optional<Number> NumberOf(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string PositionText(const std::filesystem::path& sensorFile, const KeptSensorFile& kept) {
    std::string text(kFirstLine);
    text += "\nsensor-file " + Hex(sensorFile.string());
    text += "\ndevice " + std::to_string(kept.identity.device);
    text += "\ninode " + std::to_string(kept.identity.inode);
    text += "\nbirth ";
    text += kept.identity.birth ? std::to_string(kept.identity.birth->seconds) + " " +
                                      std::to_string(kept.identity.birth->nanoseconds)
                                : "none";
    text += "\nread-up-to " + std::to_string(kept.readUpTo);
    for (const auto& [ending, name] : kEndings) {
        if (ending == kept.ending) text += "\nending " + std::string(name);
    }
    text += "\nfirst-bytes " + Hex(kept.firstBytes) + "\n";
    return text;
}

// The lines of `text`, each ended by LF; nothing when its last line has no end.
std::optional<std::vector<std::string_view>> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

// What follows `key` and a blank on `line`; nothing when the line is not that key's.
std::optional<std::string_view> Value(std::string_view line, std::string_view key) {
    if (!line.starts_with(key) || line.substr(key.size(), 1) != " ") return std::nullopt;
    return line.substr(key.size() + 1);
}

std::optional<BirthTime> BirthOf(std::string_view value) {
    const std::size_t blank = value.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const auto seconds = NumberOf<std::int64_t>(value.substr(0, blank));
    const auto nanoseconds = NumberOf<std::uint32_t>(value.substr(blank + 1));
    if (!seconds || !nanoseconds) return std::nullopt;
    return BirthTime{*seconds, *nanoseconds};
}

std::optional<KeptSensorFile> ReadPositionText(std::string_view text,
                                               const std::filesystem::path& sensorFile) {
    const auto lines = Lines(text);
    if (!lines || lines->size() != 8 || (*lines)[0] != kFirstLine) return std::nullopt;
    const auto path = Value((*lines)[1], "sensor-file");
    const auto device = Value((*lines)[2], "device");
    const auto inode = Value((*lines)[3], "inode");
    const auto birth = Value((*lines)[4], "birth");
    const auto readUpTo = Value((*lines)[5], "read-up-to");
    const auto ending = Value((*lines)[6], "ending");
    const auto firstBytes = Value((*lines)[7], "first-bytes");
    if (!path || !device || !inode || !birth || !readUpTo || !ending || !firstBytes) {
        return std::nullopt;
    }
    if (FromHex(*path) != sensorFile.string()) return std::nullopt;

    KeptSensorFile kept;
    const auto deviceNumber = NumberOf<dev_t>(*device);
    const auto inodeNumber = NumberOf<ino_t>(*inode);
    const auto offset = NumberOf<off_t>(*readUpTo);
    const std::optional<std::string> bytes = FromHex(*firstBytes);
    if (!deviceNumber || !inodeNumber || !offset || *offset < 0 || !bytes ||
        bytes->size() > KeptSensorFile::kFirstBytesCompared) {
        return std::nullopt;
    }
    kept.identity = {*deviceNumber, *inodeNumber, std::nullopt};
    if (*birth != "none") {
        kept.identity.birth = BirthOf(*birth);
        if (!kept.identity.birth) return std::nullopt;
    }
    kept.readUpTo = *offset;
    kept.firstBytes = *bytes;
    bool endingKnown = false;
    for (const auto& [known, name] : kEndings) {
        if (name == *ending) {
            kept.ending = known;
            endingKnown = true;
        }
    }
    if (!endingKnown) return std::nullopt;
    return kept;
}

}  // namespace

SensorPositionFile::SensorPositionFile(std::filesystem::path directory,
                                       std::filesystem::path sensorFile)
    : directory_(std::move(directory)), sensorFile_(std::move(sensorFile)) {}

std::optional<KeptSensorFile> SensorPositionFile::Load() {
    const SmallFile read =
        ReadSmallFile(directory_ / kSensorPositionFileName, kSmallFileBound, Links::kRefuse);
    loadRefusal_ = read.Refusal();
    return ReadPositionText(read.text, sensorFile_);
}

// Forgetting a position is as crash-safe as keeping one: a power cut never brings back
// a position removed.
int SensorPositionFile::Save(const std::optional<KeptSensorFile>& kept) {
    DurableDirectory files(directory_);
    if (!kept) {
        const std::error_code error = files.Remove(kSensorPositionFileName);
        return error == std::errc::no_such_file_or_directory ? 0 : error.value();
    }
    return files.Replace(kSensorPositionFileName, PositionText(sensorFile_, *kept)).value();
}

}  // namespace otbor
