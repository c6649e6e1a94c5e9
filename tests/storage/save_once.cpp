// Saves the initial state once into the directory it is given, or with
// --sensor-position a sensor file's read position, and nothing else: the process whose
// file system calls the durability test records.

#include <cstdio>
#include <cstring>

#include "storage/sensor_position_file.h"
#include "storage/state_file.h"

int main(int argc, char* argv[]) {
    const bool position = argc == 3 && std::strcmp(argv[2], "--sensor-position") == 0;
    if (argc != 2 && !position) {
        std::fputs("Использование: otbor_save_once КАТАЛОГ [--sensor-position]\n", stderr);
        return 2;
    }
    if (position) {
        otbor::SensorPositionFile file(argv[1], "/home/oper/111111/temp.txt");
        return file.Save(otbor::KeptSensorFile{{2049, 12, std::nullopt}, "12:00", 5}) == 0 ? 0 : 1;
    }
    otbor::ControlState state;
    const otbor::SaveProblem problem = otbor::SaveAndLog(state, argv[1]);
    if (problem) std::fprintf(stderr, "%s\n", problem->c_str());
    return problem ? 1 : 0;
}
