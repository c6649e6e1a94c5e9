// What otbor-mqtt keeps for the broker while it is away: every event in order, but no
// more than its bound, the oldest dropped and one event at the front telling how many.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

#include "mqtt/status_publisher.h"

namespace {

using namespace otbor;
using namespace otbor::mqtt;

// The publisher's timers need an event loop's thread, though these tests turn none.
QCoreApplication& Application() {
    static int argc = 1;
    static char name[] = "otbor_mqtt_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

StatusSnapshot Numbered(int number, bool faulty) {
    StatusSnapshot snapshot;
    snapshot.time = QDateTime::currentDateTimeUtc();
    snapshot.volumeMl = number;
    if (faulty) snapshot.problems.push_back({"valve", "red", "Нет связи с клапаном " + std::to_string(number), ""});
    return snapshot;
}

// A broker that takes messages only while connected, keeping what it took.
struct FakeBroker {
    bool connected = false;
    int lastId = 0;
    std::vector<BrokerMessage> taken;

    std::optional<int> Publish(const BrokerMessage& message) {
        if (!connected) return std::nullopt;
        taken.push_back(message);
        return ++lastId;
    }
    std::vector<QJsonObject> Events() const {
        std::vector<QJsonObject> events;
        for (const BrokerMessage& message : taken) {
            if (message.topic.starts_with("otbor/test/event/")) {
                events.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(message.payload)).object());
            }
        }
        return events;
    }
};

TEST(StatusPublisher, AnOutageKeepsItsNewestEventsAndTellsHowManyWereDropped) {
    Application();
    FakeBroker broker;
    std::vector<std::string> said;
    StatusPublisher publisher(
        {"otbor/test", "otbor_test", "test", "test", "1"},
        [&](const BrokerMessage& message) { return broker.Publish(message); },
        [&](const std::string& line) { said.push_back(line); });
    publisher.Begin(Numbered(0, false));
    constexpr std::size_t kDropped = 5;
    constexpr std::size_t kFaults = StatusPublisher::kMostPendingEvents + kDropped;
    // Each fault that appears is an event: it comes and goes.
    for (std::size_t fault = 1; fault <= kFaults; ++fault) {
        publisher.OnSnapshot(Numbered(static_cast<int>(fault), true));
        publisher.OnSnapshot(Numbered(static_cast<int>(fault), false));
    }
    broker.connected = true;
    publisher.OnConnected();

    const std::vector<QJsonObject> events = broker.Events();
    ASSERT_EQ(events.size(), StatusPublisher::kMostPendingEvents + 1);
    EXPECT_EQ(events.front()["event_type"].toString(), "events_lost");
    EXPECT_EQ(events.front()["text"].toString(), "Потеряно событий: 5");
    EXPECT_EQ(events[1]["text"].toString(), QString("Нет связи с клапаном %1").arg(kDropped + 1)) << "the oldest went";
    EXPECT_EQ(events.back()["text"].toString(), QString("Нет связи с клапаном %1").arg(kFaults));
    const auto droppingTold = std::count_if(said.begin(), said.end(), [](const std::string& line) {
        return line.find("самые старые отбрасываются") != std::string::npos;
    });
    EXPECT_EQ(droppingTold, 1);
}

}  // namespace
