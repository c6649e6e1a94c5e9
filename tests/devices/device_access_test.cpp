// What every device kind tells the operator when the device is held by another program
// or when the user may not open it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "devices/access_refused_text.h"
#include "devices/valve_outputs.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

namespace fs = std::filesystem;

// Another program's hold on a device node: its own descriptor with a shared flock, the
// weakest hold there is (a second program taking its lock shared would get past it).
class HeldElsewhere {
public:
    explicit HeldElsewhere(const fs::path& node) : fd_(::open(node.c_str(), O_RDONLY | O_NOCTTY)) {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_SH | LOCK_NB) == 0;
    }
    ~HeldElsewhere() { Release(); }
    HeldElsewhere(const HeldElsewhere&) = delete;
    HeldElsewhere& operator=(const HeldElsewhere&) = delete;

    bool Held() const { return held_; }
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool held_ = false;
};

// The slave side of a pseudo-terminal: a tty node without modem lines.
class PseudoTerminal {
public:
    PseudoTerminal() {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) slaveName_ = name;
    }
    ~PseudoTerminal() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const fs::path& Slave() const { return slaveName_; }

private:
    int master_ = -1;
    int slave_ = -1;
    fs::path slaveName_;
};

// The lock is taken before the port is claimed or its lines are asked for: a regular
// file would otherwise be refused as no parallel port, and a pty as no serial port.
TEST(DeviceLockTest, ADeviceHeldByAnotherProgramIsRefusedAtOnceAsBusy) {
    const testing::ScratchDirectory dir;
    const fs::path parport = dir / "parport";
    testing::WriteFile(parport, "");
    const PseudoTerminal pty;
    ASSERT_FALSE(pty.Slave().empty()) << "openpty failed";

    struct Case {
        PortSpec port;
        std::string busy;
        std::string whenFree;
    };
    const Case cases[] = {
        {*ParsePortSpec("ppdev:" + parport.string()),
         "не удалось открыть параллельный порт " + parport.string() +
             ": устройство занято другой программой",
         parport.string() + " не является параллельным портом"},
        {*ParsePortSpec("serial:" + pty.Slave().string()),
         "не удалось открыть последовательный порт " + pty.Slave().string() +
             ": устройство занято другой программой",
         pty.Slave().string() + " не является последовательным портом с линиями управления"},
    };
    for (const Case& c : cases) {
        HeldElsewhere holder(c.port.path);
        ASSERT_TRUE(holder.Held()) << c.port.path;
        const auto busy = OpenValveOutput(c.port);
        EXPECT_FALSE(busy->IsOpen());
        EXPECT_EQ(busy->Problem(), c.busy);

        holder.Release();
        const auto free = OpenValveOutput(c.port);
        EXPECT_EQ(free->Problem(), c.whenFree);
        HeldElsewhere after(c.port.path);
        EXPECT_TRUE(after.Held()) << "a refused output keeps no lock on " << c.port.path;
    }
}

std::string CurrentUser() { return ::getpwuid(::geteuid())->pw_name; }

// Changing a file's group needs root; the text is read from the node alone.
TEST(AccessRefusedTextTest, NamesTheGroupThatOwnsTheDeviceAndHowToJoinIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to the lp group needs root";
    const group* lp = ::getgrnam("lp");
    if (lp == nullptr) GTEST_SKIP() << "this system has no lp group";
    const testing::ScratchDirectory dir;
    const std::string udev =
        "нет прав доступа (устройство доступно только root: запустите программу от root или "
        "откройте устройство группе правилом udev)";
    struct Case {
        const char* name;
        gid_t group;
        mode_t mode;
        std::string text;
    };
    const Case cases[] = {
        {"parport0", lp->gr_gid, 0660,
         "нет прав доступа: устройство доступно группе lp; выполните от имени root «usermod -aG "
         "lp " +
             CurrentUser() + "» и войдите в систему заново"},
        {"group-may-only-read", lp->gr_gid, 0640, udev},
        {"root-group", 0, 0660, udev},
    };
    for (const Case& c : cases) {
        const fs::path node = dir / c.name;
        testing::WriteFile(node, "");
        ASSERT_EQ(::chown(node.c_str(), 0, c.group), 0);
        ASSERT_EQ(::chmod(node.c_str(), c.mode), 0);
        EXPECT_EQ(AccessRefusedText(node), c.text) << c.name;
    }
    EXPECT_EQ(AccessRefusedText(dir / "missing"), "нет прав доступа");
}

// How many device kinds fail to name the lp group and the user `nobody` when they
// cannot open `node`; each such problem goes to stderr.
int WrongAccessRefusals(const fs::path& node) {
    const std::string fix =
        "нет прав доступа: устройство доступно группе lp; выполните от имени root «usermod -aG lp "
        "nobody» и войдите в систему заново";
    struct Case {
        std::string port;
        std::string problem;
    };
    const Case cases[] = {
        {"ppdev:" + node.string(),
         "не удалось открыть параллельный порт " + node.string() + ": " + fix},
        {"serial:" + node.string(),
         "не удалось открыть последовательный порт " + node.string() + ": " + fix},
        {"gpio:" + node.string() + ":0",
         "не удалось открыть GPIO-чип " + node.string() + ": " + fix},
    };
    int wrong = 0;
    for (const Case& c : cases) {
        const auto output = OpenValveOutput(*ParsePortSpec(c.port));
        if (output->IsOpen() || output->Problem() != c.problem) {
            std::fprintf(stderr, "%s\n", output->Problem().c_str());
            ++wrong;
        }
    }
    return wrong;
}

// Root opens everything, so a child gives up root first and opens a node of the lp
// group the way an operator outside that group would.
TEST(AccessRefusedDeathTest, EveryDeviceKindSaysWhichGroupToJoin) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to the lp group needs root";
    const group* lp = ::getgrnam("lp");
    const passwd* nobody = ::getpwnam("nobody");
    if (lp == nullptr || nobody == nullptr) GTEST_SKIP() << "no lp group or nobody user";
    const testing::ScratchDirectory dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const fs::path node = dir / "device";
    testing::WriteFile(node, "");
    ASSERT_EQ(::chown(node.c_str(), 0, lp->gr_gid), 0);
    ASSERT_EQ(::chmod(node.c_str(), 0660), 0);
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;

    EXPECT_EXIT(
        {
            if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
                std::fputs("could not give up root", stderr);
                std::_Exit(100);
            }
            std::_Exit(WrongAccessRefusals(node));
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace otbor
