#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace otbor::testing {

// The built otbor-mqtt, run with `arguments`, its stderr going to `stderrFile`; killed if
// still running when the object goes away. `inChild` runs in the new process just before
// the program.
class MqttProgram {
public:
    MqttProgram(const std::vector<std::string>& arguments, std::filesystem::path stderrFile,
                const std::function<void()>& inChild = {});
    ~MqttProgram();
    MqttProgram(const MqttProgram&) = delete;
    MqttProgram& operator=(const MqttProgram&) = delete;

    bool Running();
    pid_t Pid() const { return pid_; }
    void Signal(int signal) const;
    // The exit status once it has ended within 10 s; -1 otherwise.
    int ExitStatus();
    std::string Stderr() const;
    // Whether its stderr came to hold `text` `times` times while it ran.
    bool Said(const std::string& text, int times = 1);
    // How many times its stderr holds `text` now.
    int Times(const std::string& text) const;

private:
    std::filesystem::path stderr_;
    pid_t pid_ = -1;
    int status_ = -1;
    bool ended_ = false;
};

}  // namespace otbor::testing
