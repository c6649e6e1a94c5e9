#include "common/directory_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>

#include "tests/support/process_name.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

// flock() locks belong to an open file, so a second lock in the same process meets the
// first just as a second program would. The refusal names the program that holds the
// directory, whichever of them it is.
TEST(DirectoryLockTest, ASecondLockIsRefusedAndNamesTheHolderUntilTheFirstGoes) {
    for (const char* holder : {"otbor", "otbor-calibrate"}) {
        const testing::ProcessName named(holder);
        const testing::ScratchDirectory dir;
        std::optional<DirectoryLock> first(std::in_place, dir.Path());
        ASSERT_TRUE(first->Held()) << first->Problem();
        EXPECT_EQ(DirectoryLockHolder(dir.Path()), getpid());

        const DirectoryLock second(dir.Path());
        EXPECT_FALSE(second.Held());
        EXPECT_TRUE(second.HeldByAnother());
        EXPECT_EQ(second.Problem(),
                  "в каталоге " + dir.Path().string() + " уже работает " + holder + " (процесс " +
                      std::to_string(getpid()) +
                      "); второй не запускается, чтобы два не управляли одним клапаном");

        first.reset();
        EXPECT_EQ(DirectoryLockHolder(dir.Path()), std::nullopt);
        const DirectoryLock third(dir.Path());
        EXPECT_TRUE(third.Held());
    }
}

TEST(DirectoryLockTest, ADirectoryThatCannotBeOpenedIsNotHeldByAnother) {
    const testing::ScratchDirectory dir;
    const DirectoryLock lock(dir / "missing");
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(lock.HeldByAnother());
    EXPECT_EQ(lock.Problem(), "не удалось открыть рабочий каталог " + (dir / "missing").string() +
                                  ": нет такого файла или устройства");
}

}  // namespace
}  // namespace otbor
