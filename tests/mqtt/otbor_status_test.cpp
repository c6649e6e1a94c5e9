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

TEST(OtborWithMqtt, OtborsStateReachesTheBrokerAndItsEndSaysOffline) {
    ScratchDirectory scratch;
    PrivateBroker broker(scratch / "broker", BrokerOptions{});
    ASSERT_TRUE(broker.Start()) << broker.Log();
    const auto dir = scratch / "data";
    std::filesystem::create_directories(dir);

    const pid_t otbor = StartProgram(dir);
    ASSERT_TRUE(WaitFor([&] { return ReadStatusFile(dir).has_value(); }, 20s)) << ProgramStderr(dir);
    const StatusSnapshot first = *ReadStatusFile(dir);
    EXPECT_TRUE(first.running);
    EXPECT_EQ(first.version, OTBOR_VERSION);
    EXPECT_EQ(first.periodMs, 2500);

    const MqttSubscriber subscriber(broker.Port(), std::string(kPrefix) + "/#");
    ASSERT_TRUE(subscriber.Subscribed());
    MqttProgram mqtt({"--dir", dir.string(), "--broker", broker.Address(), "--topic-prefix", kPrefix},
                     scratch / "mqtt-stderr.txt");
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
TEST(OtborWithMqtt, APressOnThePhoneReachesOtbor) {
    ScratchDirectory scratch;
    PrivateBroker broker(scratch / "broker", BrokerOptions{});
    ASSERT_TRUE(broker.Start()) << broker.Log();
    const auto dir = scratch / "data";
    std::filesystem::create_directories(dir);
    const auto heater = dir / "heater.txt";
    const pid_t otbor = StartProgram(dir, nullptr, {"--heater", "trace:" + heater.string()});
    ASSERT_TRUE(WaitFor([&] { return ReadStatusFile(dir).has_value(); }, 20s)) << ProgramStderr(dir);

    MqttSubscriber phone(broker.Port(), "homeassistant/button/#");
    ASSERT_TRUE(phone.Subscribed());
    MqttProgram mqtt({"--dir", dir.string(), "--broker", broker.Address(), "--topic-prefix", kPrefix},
                     scratch / "mqtt-stderr.txt");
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
