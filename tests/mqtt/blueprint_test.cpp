// The blueprint the package gives Home Assistant: its MQTT trigger takes every event of
// every column with the default topics, and what its notification reads is in every
// event otbor-mqtt publishes.

#include <gtest/gtest.h>
#include <mosquitto.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <regex>

#include "mqtt/home_assistant.h"
#include "tests/support/file_contents.h"

namespace {

using namespace otbor;
using namespace otbor::mqtt;

std::string Blueprint() { return otbor::testing::ReadFile(OTBOR_BLUEPRINT); }

// The first value of `key:` in the blueprint, its quotes taken off.
std::string ValueOf(const std::string& key) {
    const std::string text = Blueprint();
    std::smatch found;
    const std::regex line("\\n\\s*" + key + ": \"([^\"]*)\"");
    return std::regex_search(text, found, line) ? found[1].str() : "";
}

TEST(Blueprint, ItsTriggerTakesEveryEventOfAColumnWithTheDefaultTopics) {
    const std::string prefix = ValueOf("default");
    std::string topic = ValueOf("topic");
    ASSERT_TRUE(topic.starts_with("{{ topics }}")) << topic;
    topic.replace(0, std::string("{{ topics }}").size(), prefix);
    const Identity column{"otbor/vm-1a2b3c4d", "", "", "Колонна", ""};
    for (const EventKind& kind : kEventKinds) {
        SCOPED_TRACE(std::string(kind.type));
        bool matches = false;
        mosquitto_topic_matches_sub(topic.c_str(), EventTopic(column, kind.type).c_str(), &matches);
        EXPECT_TRUE(matches) << topic;
    }
}

TEST(Blueprint, WhatItsNotificationReadsIsInEveryEvent) {
    const std::string blueprint = Blueprint();
    const QJsonObject event = QJsonDocument::fromJson(QByteArray::fromStdString(
        EventMessage({"otbor/x", "", "", "Колонна", ""},
                     {"heater_cut", QDateTime::currentDateTimeUtc(), "Нагрев выключен", "остановлено с телефона"})
            .payload)).object();
    const std::regex read(R"(trigger\.payload_json\.([a-z_]+))");
    int fields = 0;
    for (auto found = std::sregex_iterator(blueprint.begin(), blueprint.end(), read); found != std::sregex_iterator();
         ++found, ++fields) {
        EXPECT_TRUE(event.contains(QString::fromStdString((*found)[1].str()))) << (*found)[1].str();
    }
    EXPECT_GE(fields, 3);
}

}  // namespace
