// The discovery configs against what Home Assistant takes today: the keys each component
// needs, a default entity id of its domain and no object id, names unique within the
// device, the entities an operator does not look at out of his way, and the members an
// installation has only where it has them.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <regex>
#include <set>

#include "mqtt/home_assistant.h"

namespace {

using namespace otbor;
using namespace otbor::mqtt;

const Identity kIdentity{"otbor/vm-1A2B3C4D", NodeOf("otbor/vm-1A2B3C4D"), ColumnOf("otbor/vm-1A2B3C4D"), "otbor",
                         "9.9.9"};

StatusSnapshot Snapshot() {
    StatusSnapshot snapshot;
    snapshot.version = "9.9.9";
    snapshot.time = QDateTime::currentDateTimeUtc();
    return snapshot;
}

StatusSnapshot WithEverything() {
    StatusSnapshot snapshot = Snapshot();
    snapshot.pressureHpa = 1013.25;
    snapshot.heaterPermitted = false;
    snapshot.dephlegmatorOverheated = false;
    return snapshot;
}

std::string ComponentOf(const std::string& topic) {
    const std::size_t start = std::string("homeassistant/").size();
    return topic.substr(start, topic.find('/', start) - start);
}

QJsonObject JsonOf(const std::string& payload) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

// The configs that announce an entity, by their topic.
std::map<std::string, QJsonObject> Announced(const std::optional<StatusSnapshot>& latest) {
    std::map<std::string, QJsonObject> configs;
    for (const BrokerMessage& message : DiscoveryMessages(kIdentity, latest)) {
        EXPECT_TRUE(message.retain) << message.topic;
        if (!message.payload.empty()) configs[message.topic] = JsonOf(message.payload);
    }
    return configs;
}

TEST(Discovery, EveryConfigHasWhatItsComponentNeedsAndNoObjectId) {
    const std::map<std::string, std::vector<const char*>> required = {
        {"sensor", {"state_topic", "value_template"}},
        {"binary_sensor", {"state_topic", "value_template"}},
        {"event", {"state_topic", "event_types"}},
        {"button", {"command_topic", "payload_press"}},
    };
    // An entity id's object part: lower-case letters, digits, single underscores inside.
    const std::regex entityId(R"(([a-z_]+)\.otbor_vm_1a2b3c4d_[a-z0-9]+(_[a-z0-9]+)*)");
    std::set<QString> uniqueIds, entityIds, names;
    std::set<std::string> components;
    const auto configs = Announced(WithEverything());
    for (const auto& [topic, config] : configs) {
        SCOPED_TRACE(topic);
        const std::string component = ComponentOf(topic);
        components.insert(component);
        ASSERT_TRUE(required.contains(component));
        for (const char* key : required.at(component)) EXPECT_TRUE(config.contains(key)) << key;
        EXPECT_FALSE(config.contains("object_id"));
        const std::string defaultId = config["default_entity_id"].toString().toStdString();
        std::smatch parts;
        EXPECT_TRUE(std::regex_match(defaultId, parts, entityId)) << defaultId;
        EXPECT_EQ(parts.size() > 1 ? parts[1].str() : "", component) << "the domain is the component";
        EXPECT_TRUE(entityIds.insert(config["default_entity_id"].toString()).second) << defaultId;
        EXPECT_TRUE(uniqueIds.insert(config["unique_id"].toString()).second);
        const QString name = config["name"].toString();
        EXPECT_FALSE(name.isEmpty());
        EXPECT_TRUE(names.insert(name).second) << name.toStdString() << " twice in the device";
        EXPECT_FALSE(name.startsWith(QString::fromStdString(kIdentity.name))) << "Home Assistant prefixes the device";
        EXPECT_EQ(config["device"]["name"].toString().toStdString(), kIdentity.name);
        EXPECT_FALSE(config["device"]["identifiers"].toArray().isEmpty());
        EXPECT_EQ(config["origin"]["name"].toString(), "otbor-mqtt");
        EXPECT_EQ(config["availability_topic"].toString().toStdString(), AvailabilityTopic(kIdentity));
        if (config.contains("entity_category")) {
            EXPECT_EQ(config["entity_category"].toString(), "diagnostic");
        }
        if (config.contains("enabled_by_default")) {
            EXPECT_FALSE(config["enabled_by_default"].toBool());
            EXPECT_TRUE(config.contains("entity_category")) << "an entity switched off is a diagnostic one";
        }
    }
    EXPECT_EQ(components, (std::set<std::string>{"binary_sensor", "button", "event", "sensor"}));
}

// What the operator looks at stands apart from the rest, and few enough to read.
TEST(Discovery, TheEntitiesAnOperatorLooksAtAreShownFirstAndTheRarelyUsefulOff) {
    std::set<std::string> primary, off;
    for (const auto& [topic, config] : Announced(WithEverything())) {
        const std::string id = config["default_entity_id"].toString().toStdString();
        if (!config.contains("entity_category")) primary.insert(id);
        if (config.contains("enabled_by_default")) off.insert(id);
    }
    for (const char* id : {"sensor.otbor_vm_1a2b3c4d_packing", "sensor.otbor_vm_1a2b3c4d_dephlegmator",
                           "sensor.otbor_vm_1a2b3c4d_problems", "binary_sensor.otbor_vm_1a2b3c4d_heater_permitted",
                           "event.otbor_vm_1a2b3c4d_dephlegmator_overheating", "event.otbor_vm_1a2b3c4d_heater_cut",
                           "event.otbor_vm_1a2b3c4d_alarm_reached", "button.otbor_vm_1a2b3c4d_stop"}) {
        EXPECT_TRUE(primary.contains(id)) << id;
    }
    for (const char* id : {"sensor.otbor_vm_1a2b3c4d_period", "sensor.otbor_vm_1a2b3c4d_version",
                           "binary_sensor.otbor_vm_1a2b3c4d_problem_sleep"}) {
        EXPECT_TRUE(off.contains(id)) << id;
    }
}

// The members an installation may lack: the pressure with a barometer, the overheating
// watch, the heater's permit and the stop button with a heater output. Each has an
// empty config (which removes the entity) while the snapshot lacks it.
TEST(Discovery, WhatTheInstallationLacksIsNotAnnounced) {
    struct Case {
        const char* topicEnd;
        std::function<void(StatusSnapshot&)> give;
    };
    const Case cases[] = {
        {"sensor/otbor_vm-1A2B3C4D/pressure/config", [](StatusSnapshot& s) { s.pressureHpa = 1013.25; }},
        {"binary_sensor/otbor_vm-1A2B3C4D/dephlegmator_overheated/config",
         [](StatusSnapshot& s) { s.dephlegmatorOverheated = false; }},
        {"binary_sensor/otbor_vm-1A2B3C4D/heater_permitted/config", [](StatusSnapshot& s) { s.heaterPermitted = true; }},
        {"button/otbor_vm-1A2B3C4D/stop/config", [](StatusSnapshot& s) { s.heaterPermitted = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topicEnd);
        const std::string topic = std::string("homeassistant/") + c.topicEnd;
        StatusSnapshot with = Snapshot();
        c.give(with);
        for (const auto& latest : {std::optional<StatusSnapshot>(), std::optional<StatusSnapshot>(Snapshot())}) {
            EXPECT_FALSE(Announced(latest).contains(topic));
            EXPECT_NE(OptionalMembers(latest), OptionalMembers(with)) << "a change of the members sends the configs";
        }
        EXPECT_TRUE(Announced(with).contains(topic));
    }
}

TEST(Discovery, TheButtonCanOnlyStopAndEachPressCarriesItsMoment) {
    const QJsonObject button = Announced(WithEverything()).at("homeassistant/button/otbor_vm-1A2B3C4D/stop/config");
    EXPECT_EQ(button["name"].toString(), "Остановить нагрев и отбор");
    EXPECT_EQ(button["command_topic"].toString().toStdString(), StopCommandTopic(kIdentity));
    EXPECT_EQ(button["payload_press"].toString(), "STOP");
    EXPECT_TRUE(button["command_template"].toString().contains("now()"));
    EXPECT_FALSE(button["retain"].toBool(true));
}

TEST(Discovery, TheColumnsPartOfAnEntityIdIsWhatAnIdMayHold) {
    const std::pair<const char*, const char*> cases[] = {
        {"otbor/vm-1A2B3C4D", "vm_1a2b3c4d"}, {"home/column", "column"}, {"shed/--Колонна 2--", "2"},
        {"a/b__c", "b_c"},                   {"otbor/Колонна", "column"},
    };
    for (const auto& [prefix, column] : cases) EXPECT_EQ(ColumnOf(prefix), column) << prefix;
}

}  // namespace
