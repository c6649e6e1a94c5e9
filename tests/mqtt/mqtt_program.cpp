#include "tests/mqtt/mqtt_program.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "tests/support/file_contents.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {

using namespace std::chrono_literals;

MqttProgram::MqttProgram(const std::vector<std::string>& arguments, std::filesystem::path stderrFile,
                         const std::function<void()>& inChild)
    : stderr_(std::move(stderrFile)) {
    pid_ = fork();
    if (pid_ == 0) {
        std::vector<char*> argv{const_cast<char*>("otbor-mqtt")};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (!freopen(stderr_.c_str(), "w", stderr)) _exit(126);
        if (inChild) inChild();
        execv(OTBOR_MQTT_BINARY, argv.data());
        _exit(127);
    }
}

MqttProgram::~MqttProgram() {
    if (Running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool MqttProgram::Running() {
    if (ended_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    ended_ = true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

void MqttProgram::Signal(int signal) const { kill(pid_, signal); }

int MqttProgram::ExitStatus() {
    WaitFor([&] { return !Running(); }, 10s);
    return ended_ ? status_ : -1;
}

std::string MqttProgram::Stderr() const { return ReadFile(stderr_); }

bool MqttProgram::Said(const std::string& text, int times) {
    return WaitFor([&] { return Times(text) >= times || !Running(); }, 20s) && Times(text) >= times;
}

int MqttProgram::Times(const std::string& text) const {
    const std::string said = Stderr();
    int found = 0;
    for (auto at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) ++found;
    return found;
}

}  // namespace otbor::testing
