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

}  // namespace
