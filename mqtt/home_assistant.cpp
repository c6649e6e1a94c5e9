#include "mqtt/home_assistant.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cctype>
#include <functional>

#include "common/problem_kind_names.h"
#include "mqtt/stop_command.h"

namespace otbor::mqtt {
namespace {

// Where Home Assistant puts an entity: among those the operator looks at, among the
// diagnostic ones, or there but switched off until he switches it on.
enum class Shown { kPrimary, kDiagnostic, kRarely };

using Presence = std::function<bool(const StatusSnapshot&)>;

// A read-out of the state topic, `field` a Jinja path into it.
struct SensorEntity {
    const char* id;
    const char* name;
    const char* field;
    const char* unit;          // nullptr: none
    const char* deviceClass;   // nullptr: none
    const char* stateClass;    // nullptr: none
    Shown shown;
    Presence present = {};     // present only where the snapshot has it
};

// Home Assistant's volume flow rate knows no mL/h, so the rates have no device class:
// their unit is shown as it is, and a graph of them still draws.
const std::vector<SensorEntity>& Sensors() {
    using enum Shown;
    static const std::vector<SensorEntity> sensors = {
        {"dephlegmator", "Температура дефлегматора", "dephlegmator_c", "°C", "temperature", "measurement", kPrimary},
        {"packing", "Температура насадки", "packing_c", "°C", "temperature", "measurement", kPrimary},
        {"dephlegmator_threshold", "Порог дефлегматора", "dephlegmator_threshold_c", "°C", "temperature", nullptr,
         kDiagnostic},
        {"packing_threshold", "Порог насадки", "packing_threshold_c", "°C", "temperature", nullptr, kDiagnostic},
        {"tolerance", "Допуск насадки", "tolerance_c", "°C", nullptr, nullptr, kRarely},
        {"open_time", "Время открытия", "open_time_ms", "ms", "duration", "measurement", kPrimary},
        {"period", "Период", "period_ms", "ms", "duration", nullptr, kRarely},
        {"cycle_periods", "Периодов в цикле", "cycle_periods", nullptr, nullptr, nullptr, kRarely},
        {"period_in_cycle", "Период цикла", "period_in_cycle", nullptr, nullptr, nullptr, kRarely},
        {"volume", "Отобрано всего", "volume_ml", "mL", "volume", "total", kPrimary},
        {"cycle_volume", "Отобрано за цикл", "cycle_volume_ml", "mL", "volume", "total", kDiagnostic},
        {"rate", "Скорость отбора", "rate_ml_h", "mL/h", nullptr, "measurement", kPrimary},
        {"average_rate", "Средняя скорость отбора", "average_rate_ml_h", "mL/h", nullptr, "measurement", kDiagnostic},
        {"alarm_volume", "Объём будильника", "alarm.volume_ml", "mL", "volume", nullptr, kDiagnostic},
        {"alarm_collected", "Набрано к будильнику", "alarm.collected_ml", "mL", "volume", "total", kPrimary},
        {"alarm_time_left", "Осталось до будильника", "alarm.time_left", nullptr, nullptr, nullptr, kPrimary},
        {"time", "Время состояния", "time", nullptr, "timestamp", nullptr, kDiagnostic},
        {"version", "Версия otbor", "version", nullptr, nullptr, nullptr, kRarely},
        {"pressure", "Атмосферное давление", "pressure_hpa", "hPa", "atmospheric_pressure", "measurement", kPrimary,
         [](const StatusSnapshot& s) { return s.pressureHpa.has_value(); }},
        {"program_stage", "Стадия прогона", "run_program.stage", nullptr, nullptr, nullptr, kPrimary,
         [](const StatusSnapshot& s) { return s.program.has_value(); }},
    };
    return sensors;
}

bool HasHeaterOutput(const StatusSnapshot& snapshot) { return snapshot.heaterPermitted.has_value(); }

// A yes or no of the state topic, `condition` a Jinja test of it.
struct BinaryEntity {
    std::string id;
    std::string name;
    std::string condition;
    const char* deviceClass;
    Shown shown;
    std::string attributes = {};  // a Jinja expression, or empty
    Presence present = {};
};

std::string ProblemsOfKind(std::string_view kind) {
    return "value_json.problems | selectattr('kind', 'equalto', '" + std::string(kind) + "') | list";
}

// Each problem kind is a sensor of its own for automations; the operator reads them all
// in «Проблемы», so they are off until he switches one on.
std::vector<BinaryEntity> BinaryEntities() {
    std::vector<BinaryEntity> entities = {
        {"alarm_on", "Будильник включён", "value_json.alarm.on", nullptr, Shown::kDiagnostic},
        {"alarm_reached", "Объём будильника набран", "value_json.alarm.reached", nullptr, Shown::kPrimary},
        {"dephlegmator_overheated", "Дефлегматор перегрет", "value_json.dephlegmator_overheated", "heat",
         Shown::kPrimary, "", [](const StatusSnapshot& s) { return s.dephlegmatorOverheated.has_value(); }},
        {"heater_permitted", "Нагрев разрешён", "value_json.heater_permitted", "power", Shown::kPrimary, "",
         HasHeaterOutput},
    };
    for (const ProblemKindName& kind : kProblemKindNames) {
        entities.push_back({"problem_" + std::string(kind.name), std::string(kind.title), ProblemsOfKind(kind.name),
                            "problem", Shown::kRarely, "(" + ProblemsOfKind(kind.name) + " + [{}]) | first"});
    }
    return entities;
}

std::string ConfigTopic(const Identity& identity, const char* component, const std::string& id) {
    return "homeassistant/" + std::string(component) + "/" + identity.node + "/" + id + "/config";
}

// What every entity's config has: its ids, its name, its device, where it comes from,
// where it is shown and when it is there at all. `id` is the unique id's own part,
// which never changes; `what` names the entity in its default entity id.
QJsonObject CommonConfig(const Identity& identity, const char* component, const std::string& id,
                         const std::string& what, const std::string& name, Shown shown,
                         const std::optional<StatusSnapshot>& latest) {
    QJsonObject device{{"identifiers", QJsonArray{QString::fromStdString(identity.node)}},
                       {"name", QString::fromStdString(identity.name)},
                       {"manufacturer", "otbor"},
                       {"model", "ШИМ-управление отбором"}};
    if (latest && !latest->version.empty()) device["sw_version"] = QString::fromStdString(latest->version);
    QJsonObject config{
        {"unique_id", QString::fromStdString(identity.node + "_" + id)},
        {"default_entity_id", QString::fromStdString(std::string(component) + ".otbor_" + identity.column + "_" + what)},
        {"name", QString::fromStdString(name)},
        {"availability_topic", QString::fromStdString(AvailabilityTopic(identity))},
        {"device", device},
        {"origin", QJsonObject{{"name", "otbor-mqtt"}, {"sw_version", QString::fromStdString(identity.version)}}}};
    if (shown != Shown::kPrimary) config["entity_category"] = "diagnostic";
    if (shown == Shown::kRarely) config["enabled_by_default"] = false;
    return config;
}

std::string Json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

BrokerMessage Config(const std::string& topic, const QJsonObject& config, bool present) {
    return {topic, present ? Json(config) : std::string(), 1, true};
}

bool PresentIn(const Presence& present, const std::optional<StatusSnapshot>& latest) {
    return !present || (latest && present(*latest));
}

// A field that may be absent gives None, which Home Assistant shows as unknown.
std::string FieldTemplate(const std::string& field) {
    const auto dot = field.rfind('.');
    const std::string parent = dot == std::string::npos ? "value_json" : "value_json." + field.substr(0, dot);
    const std::string key = dot == std::string::npos ? field : field.substr(dot + 1);
    return "{{ " + parent + ".get('" + key + "') }}";
}

BrokerMessage SensorConfig(const Identity& identity, const SensorEntity& sensor,
                           const std::optional<StatusSnapshot>& latest) {
    QJsonObject config = CommonConfig(identity, "sensor", sensor.id, sensor.id, sensor.name, sensor.shown, latest);
    config["state_topic"] = QString::fromStdString(StateTopic(identity));
    config["value_template"] = QString::fromStdString(FieldTemplate(sensor.field));
    if (sensor.unit) config["unit_of_measurement"] = sensor.unit;
    if (sensor.deviceClass) config["device_class"] = sensor.deviceClass;
    if (sensor.stateClass) config["state_class"] = sensor.stateClass;
    return Config(ConfigTopic(identity, "sensor", sensor.id), config, PresentIn(sensor.present, latest));
}

BrokerMessage ProblemsConfig(const Identity& identity, const std::optional<StatusSnapshot>& latest) {
    QJsonObject config = CommonConfig(identity, "sensor", "problems", "problems", "Проблемы", Shown::kPrimary, latest);
    const QString state = QString::fromStdString(StateTopic(identity));
    config["state_topic"] = state;
    config["value_template"] =
        "{{ (value_json.problems | map(attribute='text') | join('; ') or 'нет') | truncate(250) }}";
    config["json_attributes_topic"] = state;
    config["json_attributes_template"] = "{{ {'problems': value_json.problems} | tojson }}";
    return Config(ConfigTopic(identity, "sensor", "problems"), config, true);
}

BrokerMessage BinaryConfig(const Identity& identity, const BinaryEntity& entity,
                           const std::optional<StatusSnapshot>& latest) {
    QJsonObject config = CommonConfig(identity, "binary_sensor", entity.id, entity.id, entity.name, entity.shown, latest);
    const QString state = QString::fromStdString(StateTopic(identity));
    config["state_topic"] = state;
    config["value_template"] = QString::fromStdString("{{ 'ON' if " + entity.condition + " else 'OFF' }}");
    if (entity.deviceClass) config["device_class"] = entity.deviceClass;
    if (!entity.attributes.empty()) {
        config["json_attributes_topic"] = state;
        config["json_attributes_template"] = QString::fromStdString("{{ " + entity.attributes + " | tojson }}");
    }
    return Config(ConfigTopic(identity, "binary_sensor", entity.id), config, PresentIn(entity.present, latest));
}

BrokerMessage EventConfig(const Identity& identity, const EventKind& kind, const std::optional<StatusSnapshot>& latest) {
    const std::string type(kind.type);
    const std::string id = "event_" + type;
    const Shown shown = kind.source == EventSource::kLost ? Shown::kDiagnostic : Shown::kPrimary;
    QJsonObject config = CommonConfig(identity, "event", id, type, std::string(kind.title), shown, latest);
    config["state_topic"] = QString::fromStdString(EventTopic(identity, kind.type));
    config["event_types"] = QJsonArray{QString::fromStdString(type)};
    return Config(ConfigTopic(identity, "event", id), config, true);
}

// It can only stop, and is there only where otbor has a heater output to withdraw.
// Home Assistant adds the moment of each press (StopCommand), so that a press the broker
// keeps or sends again acts once.
BrokerMessage StopButtonConfig(const Identity& identity, const std::optional<StatusSnapshot>& latest) {
    QJsonObject config =
        CommonConfig(identity, "button", "stop", "stop", "Остановить нагрев и отбор", Shown::kPrimary, latest);
    config["command_topic"] = QString::fromStdString(StopCommandTopic(identity));
    config["payload_press"] = QString::fromUtf8(kStopPress.data(), kStopPress.size());
    config["command_template"] = kStopCommandTemplate;
    config["qos"] = 1;
    config["retain"] = false;
    config["icon"] = "mdi:stop-circle";
    return Config(ConfigTopic(identity, "button", "stop"), config, PresentIn(HasHeaterOutput, latest));
}

}  // namespace

std::string NodeOf(const std::string& prefix) {
    std::string node;
    for (const char c : prefix) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        node += kept ? c : '_';
    }
    return node;
}

std::string ColumnOf(const std::string& prefix) {
    std::string column;
    for (const char c : prefix.substr(prefix.rfind('/') + 1)) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 && byte < 0x80) {
            column += static_cast<char>(std::tolower(byte));
        } else if (!column.empty() && column.back() != '_') {
            column += '_';
        }
    }
    while (!column.empty() && column.back() == '_') column.pop_back();
    return column.empty() ? "column" : column;
}

std::string StateTopic(const Identity& identity) { return identity.prefix + "/state"; }
std::string AvailabilityTopic(const Identity& identity) { return identity.prefix + "/availability"; }
std::string EventTopic(const Identity& identity, std::string_view type) {
    return identity.prefix + "/event/" + std::string(type);
}
std::string StopCommandTopic(const Identity& identity) { return identity.prefix + "/command/stop"; }

BrokerMessage StateMessage(const Identity& identity, const StatusSnapshot& snapshot) {
    return {StateTopic(identity), StatusJson(snapshot).toStdString(), 1, true};
}

BrokerMessage AvailabilityMessage(const Identity& identity, bool online) {
    return {AvailabilityTopic(identity), online ? "online" : "offline", 1, true};
}

BrokerMessage EventMessage(const Identity& identity, const StatusEvent& event) {
    const QJsonObject payload{{"event_type", QString::fromStdString(event.type)},
                              {"time", event.time.toUTC().toString(Qt::ISODateWithMs)},
                              {"column", QString::fromStdString(identity.name)},
                              {"text", QString::fromStdString(event.text)},
                              {"detail", QString::fromStdString(event.detail)}};
    return {EventTopic(identity, event.type), Json(payload), 1, false};
}

std::vector<BrokerMessage> DiscoveryMessages(const Identity& identity,
                                             const std::optional<StatusSnapshot>& latest) {
    std::vector<BrokerMessage> messages;
    for (const SensorEntity& sensor : Sensors()) messages.push_back(SensorConfig(identity, sensor, latest));
    messages.push_back(ProblemsConfig(identity, latest));
    for (const BinaryEntity& entity : BinaryEntities()) messages.push_back(BinaryConfig(identity, entity, latest));
    for (const EventKind& kind : kEventKinds) messages.push_back(EventConfig(identity, kind, latest));
    messages.push_back(StopButtonConfig(identity, latest));
    return messages;
}

std::string OptionalMembers(const std::optional<StatusSnapshot>& snapshot) {
    std::string members;
    for (const SensorEntity& sensor : Sensors()) members += PresentIn(sensor.present, snapshot) ? '1' : '0';
    for (const BinaryEntity& entity : BinaryEntities()) members += PresentIn(entity.present, snapshot) ? '1' : '0';
    members += PresentIn(HasHeaterOutput, snapshot) ? '1' : '0';
    return members;
}

}  // namespace otbor::mqtt
