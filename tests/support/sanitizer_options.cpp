#include "tests/support/sanitizer_options.h"

#include <cstdlib>
#include <string>

namespace otbor::testing {

void AddSanitizerOption(const char* option) {
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string added = std::string(options ? options : "") + ":" + option;
    setenv("ASAN_OPTIONS", added.c_str(), 1);
}

}  // namespace otbor::testing
