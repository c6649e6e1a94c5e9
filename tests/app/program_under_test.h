#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace otbor::testing {

// Starts the built program as the menu entry does, from "/" with --dir `dir`, without
// hardware: the sensor file dir/temp.txt, the trace port dir/trace.txt, then `options`.
// It runs on the X display `display`, or offscreen without one, with no session bus;
// its stderr goes to dir/stderr.txt. `inChild` runs in the new process just before exec.
// `binary` is the built program unless told otherwise (a copy of it elsewhere).
pid_t StartProgram(const std::filesystem::path& dir, const char* display = nullptr,
                   const std::vector<std::string>& options = {},
                   const std::function<void()>& inChild = {},
                   const std::filesystem::path& binary = OTBOR_BINARY);

// Whether the program ended within 10 s, with its wait status in `status`; one that did
// not is killed.
bool WaitForExit(pid_t pid, int& status);

// Asks the program to end as the system would, and waits for it as WaitForExit does.
bool Terminate(pid_t pid, int& status);

// Whether Terminate() ended it with status 0.
bool TerminatesCleanly(pid_t pid);

bool StillRunning(pid_t pid);

// The scheduling policy the program's thread `pid` runs at (SCHED_OTHER, SCHED_FIFO):
// the main thread's for the program's pid.
int SchedulingPolicy(pid_t pid);

// The id of the program's valve timing thread, or 0 while it has none.
pid_t ValveThread(pid_t pid);

// For `inChild`: a real-time thread may compute at most `microseconds` without blocking
// before RLIMIT_RTTIME ends the program (and a sanitized build checks no leaks at exit).
void LimitRealtimeCpu(long microseconds);

// What the program started in `dir` has written to stderr so far.
std::string ProgramStderr(const std::filesystem::path& dir);

// The lines of it in which the program told of a problem.
std::vector<std::string> ProblemLines(const std::filesystem::path& dir);

// A logger file in `dir` whose averages (70.1 and 78) open the valve for 713 ms at the
// first boundary.
void WriteSensorFile(const std::filesystem::path& dir);

// Waits until the program started in `dir` has set aside what the sensor file held at
// its start (readings of before the run, which it never counts), so that a sensor file
// written after it is read at the first boundary.
void WaitUntilStarted(const std::filesystem::path& dir);

// WriteSensorFile once the program has started.
void WriteSensorFileOnceStarted(const std::filesystem::path& dir);

}  // namespace otbor::testing
