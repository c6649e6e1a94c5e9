#include "controller/pressure_file.h"

#include "controller/timed_value_file.h"

namespace otbor {

std::filesystem::path PressureFileBeside(const std::filesystem::path& sensorFile) {
    return sensorFile.parent_path() / kPressureFileName;
}

std::optional<PressureReading> ReadPressureFile(const std::filesystem::path& file,
                                               std::string* refusal) {
    const TimedValueRead read = ReadTimedValueFile(file, refusal);
    if (read.file != TimedValueRead::File::kRead) return std::nullopt;
    return PressureReading{read.reading.value, read.reading.utcSeconds};
}

int ReplacePressureFile(const std::filesystem::path& file, const PressureReading& reading) {
    return ReplaceTimedValueFile(file, {reading.hectopascals, reading.utcSeconds});
}

}  // namespace otbor
