#pragma once

#include <sys/types.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace otbor::testing {

// A private D-Bus daemon standing in for the system bus, with python-dbusmock's logind
// on it. Qt reads the system bus's address once per process, so the test program
// starts it before anything touches D-Bus: every session under test, and every
// program the tests start, then talks to this logind and never to the machine's own.
class PrivateLogind {
public:
    // Starts both and points DBUS_SYSTEM_BUS_ADDRESS at the bus; throws when either
    // does not come up.
    PrivateLogind();
    ~PrivateLogind();
    PrivateLogind(const PrivateLogind&) = delete;
    PrivateLogind& operator=(const PrivateLogind&) = delete;

private:
    const ScratchDirectory dir_;
    pid_t bus_ = -1;
    pid_t logind_ = -1;
};

// One of logind's inhibitor locks as ListInhibitors gives it.
struct Inhibitor {
    std::string what;
    std::string who;
    std::string why;
    std::string mode;
    bool operator==(const Inhibitor&) const = default;
};

// These talk to logind on the system bus, that is the private one, and need the
// application object.
std::vector<Inhibitor> ListInhibitors();
// The modes of the locks `who` holds, in the order they were taken.
std::vector<std::string> LockModesHeldBy(const std::string& who);
void EmitPrepareForSleep(bool starting);
void EmitPrepareForShutdown(bool starting);
// From now on Inhibit refuses the lock modes given, as polkit refuses a user who may
// not hold them; ResetLogind() makes it grant every lock again.
void RefuseInhibitLocks(std::initializer_list<const char*> modes);
void ResetLogind();
// From now on, at the moment a "delay" lock is given back (logind sees its descriptor
// close), each of `files` that exists is copied beside itself as FILE.at-release: what
// the holder had done by then. ResetLogind() ends it.
void CopyFilesWhenADelayLockIsReleased(const std::vector<std::filesystem::path>& files);

}  // namespace otbor::testing
