#include "tests/app/program_run.h"

namespace otbor::testing {

QProcessEnvironment OffscreenEnvironment(const std::filesystem::path& dir) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("DBUS_SESSION_BUS_ADDRESS",
                       QString::fromStdString("unix:path=" + (dir / "no-bus").string()));
    return environment;
}

ProgramRun::ProgramRun(const std::filesystem::path& dir, const QStringList& arguments,
                       const QProcessEnvironment& environment,
                       const std::function<void()>& inChild,
                       const std::filesystem::path& binary) {
    if (inChild) process_.setChildProcessModifier(inChild);
    process_.setWorkingDirectory(QString::fromStdString(dir.string()));
    process_.setProcessEnvironment(environment);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(QString::fromStdString(binary.string()), arguments);
    process_.waitForStarted();
}

ProgramRun::~ProgramRun() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished();
}

bool ProgramRun::Ends(std::chrono::milliseconds limit) {
    return process_.state() == QProcess::NotRunning ||
           process_.waitForFinished(static_cast<int>(limit.count()));
}

int ProgramRun::Status() const {
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

std::string ProgramRun::Stderr() {
    stderr_ += process_.readAllStandardError().toStdString();
    return stderr_;
}

}  // namespace otbor::testing
