// Writes the process log of a sample run, to look at otbor-report's charts without a
// column: otbor_report_sample FILE [HOURS]

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/sample_run.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 3) {
        std::fputs("Использование: otbor_report_sample ФАЙЛ [ЧАСОВ]\n", stderr);
        return 2;
    }
    const double hours = argc == 3 ? std::atof(argv[2]) : 1;
    const otbor::testing::ScratchDirectory scratch;
    otbor::testing::WriteFile(argv[1], otbor::SampleRunLog(hours, scratch.Path()));
    return 0;
}
