// Saves the initial state once into the directory it is given, and nothing else: the
// process whose file system calls the durability test records.

#include <cstdio>

#include "storage/state_file.h"

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fputs("Использование: otbor_save_once КАТАЛОГ\n", stderr);
        return 2;
    }
    otbor::ControlState state;
    const otbor::SaveProblem problem = otbor::SaveAndLog(state, argv[1]);
    if (problem) std::fprintf(stderr, "%s\n", problem->c_str());
    return problem ? 1 : 0;
}
