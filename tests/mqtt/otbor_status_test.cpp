// otbor and otbor-mqtt together on a broker of the test's own: what otbor writes reaches
// a subscriber, and otbor's end shows as "offline".

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

#include "common/status_file.h"
#include "tests/app/program_under_test.h"
#include "tests/mqtt/mqtt_program.h"
#include "tests/mqtt/mqtt_subscriber.h"
#include "tests/mqtt/private_broker.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace {

using namespace otbor;
using namespace otbor::testing;
using namespace std::chrono_literals;

constexpr char kPrefix[] = "otbor/with-otbor";

QJsonObject JsonOf(const std::string& payload) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

// A broker of the test's own and otbor's data directory.
class OtborWithMqtt : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.Start()) << broker.Log();
        std::filesystem::create_directories(dir);
    }

    // otbor with `options`, once it has written its first status file.
    pid_t StartOtbor(const std::vector<std::string>& options = {}) {
        const pid_t otbor = StartProgram(dir, nullptr, options);
        EXPECT_TRUE(WaitFor([&] { return ReadStatusFile(dir).has_value(); }, 20s)) << ProgramStderr(dir);
        return otbor;
    }

    std::vector<std::string> MqttArguments() const {
        return {"--dir", dir.string(), "--broker", broker.Address(), "--topic-prefix", kPrefix};
    }

    ScratchDirectory scratch;
    PrivateBroker broker{scratch / "broker", BrokerOptions{}};
    const std::filesystem::path dir = scratch / "data";
};

TEST_F(OtborWithMqtt, OtborsStateReachesTheBrokerAndItsEndSaysOffline) {
    const pid_t otbor = StartOtbor();
    const StatusSnapshot first = *ReadStatusFile(dir);
    EXPECT_TRUE(first.running);
    EXPECT_EQ(first.version, OTBOR_VERSION);
    EXPECT_EQ(first.periodMs, 2500);

    const MqttSubscriber subscriber(broker.Port(), std::string(kPrefix) + "/#");
    ASSERT_TRUE(subscriber.Subscribed());
    MqttProgram mqtt(MqttArguments(), scratch / "mqtt-stderr.txt");
    const std::string availability = std::string(kPrefix) + "/availability";
    const std::string state = std::string(kPrefix) + "/state";
    ASSERT_TRUE(subscriber.WaitForPayload(availability, "online")) << mqtt.Stderr();
    const auto published = subscriber.WaitFor([&](const ReceivedMessage& m) { return m.topic == state; });
    ASSERT_TRUE(published);
    EXPECT_EQ(JsonOf(published->payload)["program"].toString(), "otbor");

    EXPECT_TRUE(TerminatesCleanly(otbor));
    EXPECT_TRUE(subscriber.WaitForPayload(availability, "offline")) << mqtt.Stderr();
    EXPECT_FALSE(JsonOf(subscriber.On(state).back().payload)["running"].toBool());
    EXPECT_TRUE(mqtt.Running());
}

// The phone's button through the real programs: the broker, otbor-mqtt, the data
// directory and otbor with a heater output. Without a permit given the press still
// closes the take-off and is logged; the heater's line stays at 0.
TEST_F(OtborWithMqtt, APressOnThePhoneReachesOtbor) {
    const auto heater = dir / "heater.txt";
    const pid_t otbor = StartOtbor({"--heater", "trace:" + heater.string()});

    MqttSubscriber phone(broker.Port(), "homeassistant/button/#");
    ASSERT_TRUE(phone.Subscribed());
    MqttProgram mqtt(MqttArguments(), scratch / "mqtt-stderr.txt");
    const auto button = phone.WaitFor([](const ReceivedMessage& m) { return !m.payload.empty(); });
    ASSERT_TRUE(button) << mqtt.Stderr() << "the button is offered with a heater output";
    const std::string command = JsonOf(button->payload)["command_topic"].toString().toStdString();
    phone.Publish(command, "STOP 2025-05-01T12:00:00.000001+03:00");
    const auto logged = [&] {
        return ReadFile(dir / "mylog.log").find(" heater-off остановлено с телефона") != std::string::npos;
    };
    EXPECT_TRUE(WaitFor(logged, 20s)) << mqtt.Stderr() << ProgramStderr(dir) << ReadFile(dir / "mylog.log");
    EXPECT_TRUE(ReadFile(heater).ends_with(" 0\n"));
    EXPECT_TRUE(TerminatesCleanly(otbor));
}

}  // namespace
