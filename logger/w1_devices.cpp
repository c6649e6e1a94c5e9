#include "logger/w1_devices.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <set>
#include <system_error>

namespace otbor::logger {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFamilyDigits = 2;
constexpr std::size_t kSerialDigits = 12;

// A sysfs attribute is at most a page; anything longer is not a w1_slave file.
constexpr std::size_t kMaxSlaveText = 8192;

bool LowerHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
    });
}

// The bus master's file that converts all its sensors at once, when the sensor's folder
// lies in the folder of a master that has one.
std::optional<fs::path> BulkReadFile(const fs::path& sensorFolder) {
    std::error_code error;
    const fs::path master = fs::canonical(sensorFolder, error).parent_path();
    if (error) return std::nullopt;
    fs::path file = master / "therm_bulk_read";
    if (!fs::exists(file, error)) return std::nullopt;
    return file;
}

// Writing "trigger" returns once the conversion time has passed. Only root may write it
// (the kernel makes it 0644). Returns 0 or the errno.
int Trigger(const fs::path& bulkReadFile) {
    const int fd = ::open(bulkReadFile.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    constexpr std::string_view kTrigger = "trigger\n";
    const int error = ::write(fd, kTrigger.data(), kTrigger.size()) < 0 ? errno : 0;
    ::close(fd);
    return error;
}

}  // namespace

bool LooksLikeSensorId(std::string_view name) {
    return name.size() == kFamilyDigits + 1 + kSerialDigits && name[kFamilyDigits] == '-' &&
           LowerHex(name.substr(0, kFamilyDigits)) && LowerHex(name.substr(kFamilyDigits + 1));
}

SensorList W1Devices::Sensors() const {
    SensorList list;
    std::error_code error;
    for (fs::directory_iterator entry(directory_, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::error_code ignored;
        if (LooksLikeSensorId(name) && fs::exists(entry->path() / "w1_slave", ignored)) {
            list.ids.push_back(name);
        }
    }
    if (error) list.errorNumber = error.value();
    std::sort(list.ids.begin(), list.ids.end());
    return list;
}

int W1Devices::ConvertTogether(const std::vector<std::string>& ids) {
    std::set<fs::path> bulkReadFiles;
    for (const std::string& id : ids) {
        if (const std::optional<fs::path> file = BulkReadFile(directory_ / id)) {
            bulkReadFiles.insert(*file);
        }
    }
    int refused = 0;
    for (const fs::path& file : bulkReadFiles) {
        if (const int error = Trigger(file); error != 0) refused = error;
    }
    return refused;
}

SlaveFile W1Devices::ReadSlave(const std::string& id) {
    SlaveFile slave;
    const int fd = ::open((directory_ / id / "w1_slave").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        slave.errorNumber = errno;
        return slave;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            slave.errorNumber = errno;
            break;
        }
        if (got == 0) break;
        slave.text.append(buffer, static_cast<std::size_t>(got));
        if (slave.text.size() > kMaxSlaveText) break;
    }
    ::close(fd);
    return slave;
}

}  // namespace otbor::logger
