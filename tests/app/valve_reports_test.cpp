#include "app/valve_reports.h"

#include <gtest/gtest.h>

#include "tests/app/port_options.h"
#include "tests/support/fake_devices.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_directory.h"

namespace otbor {
namespace {

using testing::WithPort;

TEST(ValveReportsTest, OnlyANamedPortThatDidNotOpenIsRefused) {
    testing::FakeValve open;
    testing::FakeValve closed;
    closed.failing = true;  // not open, "порт отказал"

    for (const char* port : {"ppdev:/dev/parport3", "io:888", "trace:/tmp/t"}) {
        const auto refusal = PortRefusal(WithPort(port), closed);
        ASSERT_TRUE(refusal) << port;
        EXPECT_EQ(refusal->status, 1);
        EXPECT_EQ(refusal->text,
                  std::string("otbor: выход на клапан ") + port + " не открыт: порт отказал\n");
        EXPECT_FALSE(PortRefusal(WithPort(port), open)) << port;
    }
    // Running without a valve is what these two mean.
    EXPECT_FALSE(PortRefusal(WithPort("auto"), closed));
    EXPECT_FALSE(PortRefusal(WithPort("none"), closed));
}

ValveStatus StatusOf(const ValveOutput& output) { return {output.IsOpen(), output.Problem(), {}}; }

// An open port whose last write did not arrive.
class WriteFailedValve : public ValveOutput {
public:
    bool Write(std::uint8_t) override { return false; }
    bool IsOpen() const override { return true; }
    std::string Problem() const override { return "не удалось записать в порт"; }
};

TEST(ValveReportsTest, EveryWayOfNotDrivingTheValveHasItsTitle) {
    const testing::ScratchDirectory dir;
    const testing::FullFile full(dir / "full-trace.txt");
    const auto none = OpenValveOutput(*ParsePortSpec("none"));
    const auto fullTrace = OpenValveOutput(*ParsePortSpec("trace:" + full.Path().string()));
    const auto workingTrace = OpenValveOutput(*ParsePortSpec("trace:" + (dir / "trace.txt").string()));
    ASSERT_TRUE(workingTrace->Write(0));
    ASSERT_FALSE(fullTrace->Write(1));
    testing::FakeValve working;
    testing::FakeValve failed;
    failed.failing = true;
    const WriteFailedValve writeFailed;

    const struct {
        PortKind kind;
        const ValveOutput& output;
        const char* title;  // nullptr: no problem
        ProblemKind problem = ProblemKind::kValve;
    } cases[] = {
        {PortKind::kPpdev, working, nullptr},
        {PortKind::kPpdev, failed, "Клапан не подключён"},
        {PortKind::kPpdev, writeFailed, "Ошибка порта клапана"},
        {PortKind::kAuto, *none, "Клапан не подключён"},  // no parallel port found
        {PortKind::kNone, *none, "Клапан отключён", ProblemKind::kValveSimulated},
        {PortKind::kTrace, *workingTrace, "Имитация клапана", ProblemKind::kValveSimulated},
        {PortKind::kTrace, *fullTrace, "Ошибка трассировки"},
    };
    for (const auto& c : cases) {
        const auto problem = ValveProblemOf(c.kind, StatusOf(c.output));
        if (c.title == nullptr) {
            EXPECT_FALSE(problem) << problem->title.toStdString();
            continue;
        }
        ASSERT_TRUE(problem) << c.title;
        EXPECT_EQ(problem->title.toStdString(), c.title);
        EXPECT_EQ(problem->kind, c.problem) << c.title << ": red when the valve should be driven";
        EXPECT_FALSE(problem->detail.isEmpty()) << c.title;
        EXPECT_LE(problem->title.size(), 20) << "it must fit the narrow window's title";
    }
    EXPECT_NE(ValveProblemOf(PortKind::kTrace, StatusOf(*fullTrace))->detail.toStdString().find(full.Path().string()),
              std::string::npos);
}

}  // namespace
}  // namespace otbor
