#include "tests/support/process_threads.h"

#include <filesystem>
#include <system_error>

#include "tests/support/file_contents.h"

namespace otbor::testing {

pid_t ThreadNamed(pid_t process, const std::string& name) {
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(process) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        if (ReadFile(task.path() / "comm") == name + "\n") {
            return static_cast<pid_t>(std::stol(task.path().filename().string()));
        }
    }
    return 0;
}

}  // namespace otbor::testing
