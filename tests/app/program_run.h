#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace otbor::testing {

// The environment a run starts from: the test's own, on Qt's offscreen platform, and
// with a session bus address where no bus listens, so that no run reaches the
// desktop's bus or starts one of its own.
QProcessEnvironment OffscreenEnvironment(const std::filesystem::path& dir);

// The built program, started in `dir` as an operator would start it; killed, if it
// still runs, when the object goes away. `inChild`, when given, runs in the new process
// just before the program (to change its user, for example); `binary` is the program
// file, the build's own unless given.
class ProgramRun {
public:
    ProgramRun(const std::filesystem::path& dir, const QStringList& arguments,
               const QProcessEnvironment& environment,
               const std::function<void()>& inChild = {},
               const std::filesystem::path& binary = OTBOR_BINARY);
    ~ProgramRun();

    QProcess& Process() { return process_; }
    qint64 Pid() const { return process_.processId(); }

    // Whether it ended within `limit`; then Status() and Stderr() say how.
    bool Ends(std::chrono::milliseconds limit);
    // The exit status; -1 when it ended by a signal.
    int Status() const;
    std::string Stderr();

private:
    QProcess process_;
    std::string stderr_;
};

}  // namespace otbor::testing
