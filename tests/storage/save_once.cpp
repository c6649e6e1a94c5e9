// Saves the initial state once into the directory it is given, or with
// --sensor-position a sensor file's read position, or with --no-sensor-position that
// there is none, and nothing else: the process whose file system calls the durability
// test records.

#include <cstdio>
#include <cstring>
#include <optional>

#include "storage/sensor_position_file.h"
#include "storage/state_file.h"

int main(int argc, char* argv[]) {
    const bool position = argc == 3 && std::strcmp(argv[2], "--sensor-position") == 0;
    const bool noPosition = argc == 3 && std::strcmp(argv[2], "--no-sensor-position") == 0;
    if (argc != 2 && !position && !noPosition) {
        std::fputs("Использование: otbor_save_once КАТАЛОГ [--sensor-position | --no-sensor-position]\n",
                   stderr);
        return 2;
    }
    if (position || noPosition) {
        otbor::SensorPositionFile file(argv[1], "/home/oper/111111/temp.txt");
        std::optional<otbor::KeptSensorFile> kept;
        if (position) kept = otbor::KeptSensorFile{{2049, 12, std::nullopt}, "12:00", 5};
        return file.Save(kept) == 0 ? 0 : 1;
    }
    otbor::ControlState state;
    const otbor::SaveProblem problem = otbor::SaveAndLog(state, argv[1]);
    if (problem) std::fprintf(stderr, "%s\n", problem->c_str());
    return problem ? 1 : 0;
}
