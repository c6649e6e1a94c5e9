#include "mqtt/home_assistant.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

#include "common/problem_kind_names.h"

namespace otbor::mqtt {
namespace {

// A read-out of the state topic, `field` a Jinja path into it.
struct SensorEntity {
    const char* id;
    const char* name;
    const char* field;
    const char* unit;          // nullptr: none
    const char* deviceClass;   // nullptr: none
    const char* stateClass;    // nullptr: none
    // Present only where the snapshot has it.
    std::function<bool(const StatusSnapshot&)> present = {};
};

// Home Assistant's volume flow rate knows no mL/h, so the rates have no device class:
// their unit is shown as it is, and a graph of them still draws.
const std::vector<SensorEntity>& Sensors() {
    static const std::vector<SensorEntity> sensors = {
        {"dephlegmator", "Температура дефлегматора", "dephlegmator_c", "°C", "temperature", "measurement"},
        {"packing", "Температура насадки", "packing_c", "°C", "temperature", "measurement"},
        {"dephlegmator_threshold", "Порог дефлегматора", "dephlegmator_threshold_c", "°C", "temperature", nullptr},
        {"packing_threshold", "Порог насадки", "packing_threshold_c", "°C", "temperature", nullptr},
        {"tolerance", "Допуск насадки", "tolerance_c", "°C", nullptr, nullptr},
        {"open_time", "Время открытия", "open_time_ms", "ms", "duration", "measurement"},
        {"period", "Период", "period_ms", "ms", "duration", nullptr},
        {"cycle_periods", "Периодов в цикле", "cycle_periods", nullptr, nullptr, nullptr},
        {"period_in_cycle", "Период цикла", "period_in_cycle", nullptr, nullptr, nullptr},
        {"volume", "Отобрано всего", "volume_ml", "mL", "volume", "total"},
        {"cycle_volume", "Отобрано за цикл", "cycle_volume_ml", "mL", "volume", "total"},
        {"rate", "Скорость отбора", "rate_ml_h", "mL/h", nullptr, "measurement"},
        {"average_rate", "Средняя скорость отбора", "average_rate_ml_h", "mL/h", nullptr, "measurement"},
        {"alarm_volume", "Объём будильника", "alarm.volume_ml", "mL", "volume", nullptr},
        {"alarm_collected", "Набрано к будильнику", "alarm.collected_ml", "mL", "volume", "total"},
        {"alarm_time_left", "Осталось до будильника", "alarm.time_left", nullptr, nullptr, nullptr},
        {"time", "Время состояния", "time", nullptr, "timestamp", nullptr},
        {"version", "Версия otbor", "version", nullptr, nullptr, nullptr},
        {"pressure", "Атмосферное давление", "pressure_hpa", "hPa", "atmospheric_pressure", "measurement",
         [](const StatusSnapshot& s) { return s.pressureHpa.has_value(); }},
        {"program_stage", "Стадия прогона", "run_program.stage", nullptr, nullptr, nullptr,
         [](const StatusSnapshot& s) { return s.program.has_value(); }},
    };
    return sensors;
}

// A yes or no of the state topic, `condition` a Jinja test of it.
struct BinaryEntity {
    std::string id;
    std::string name;
    std::string condition;
    const char* deviceClass;
    std::string attributes;  // a Jinja expression, or empty
    std::function<bool(const StatusSnapshot&)> present = {};
};

std::string ProblemsOfKind(std::string_view kind) {
    return "value_json.problems | selectattr('kind', 'equalto', '" + std::string(kind) + "') | list";
}

std::vector<BinaryEntity> BinaryEntities() {
    std::vector<BinaryEntity> entities = {
        {"alarm_on", "Будильник включён", "value_json.alarm.on", nullptr, ""},
        {"alarm_reached", "Объём будильника набран", "value_json.alarm.reached", nullptr, ""},
        {"dephlegmator_overheated", "Перегрев дефлегматора", "value_json.dephlegmator_overheated", "heat", "",
         [](const StatusSnapshot& s) { return s.dephlegmatorOverheated.has_value(); }},
        {"heater_permitted", "Нагрев разрешён", "value_json.heater_permitted", "power", "",
         [](const StatusSnapshot& s) { return s.heaterPermitted.has_value(); }},
    };
    for (const ProblemKindName& kind : kProblemKindNames) {
        entities.push_back({"problem_" + std::string(kind.name), std::string(kind.title),
                            ProblemsOfKind(kind.name), "problem",
                            "(" + ProblemsOfKind(kind.name) + " + [{}]) | first"});
    }
    return entities;
}

std::string ConfigTopic(const Identity& identity, const char* component, const std::string& id) {
    return "homeassistant/" + std::string(component) + "/" + identity.node + "/" + id + "/config";
}

// What every entity's config has: its ids, its device, where it comes from, and when it
// is there at all.
QJsonObject CommonConfig(const Identity& identity, const std::string& id, const std::string& name,
                         const std::optional<StatusSnapshot>& latest) {
    QJsonObject device{{"identifiers", QJsonArray{QString::fromStdString(identity.node)}},
                       {"name", QString::fromStdString(identity.name)},
                       {"manufacturer", "otbor"},
                       {"model", "ШИМ-управление отбором"}};
    if (latest && !latest->version.empty()) device["sw_version"] = QString::fromStdString(latest->version);
    return {{"unique_id", QString::fromStdString(identity.node + "_" + id)},
            {"object_id", QString::fromStdString(identity.node + "_" + id)},
            {"name", QString::fromStdString(name)},
            {"availability_topic", QString::fromStdString(AvailabilityTopic(identity))},
            {"device", device},
            {"origin", QJsonObject{{"name", "otbor-mqtt"},
                                   {"sw_version", QString::fromStdString(identity.version)}}}};
}

std::string Json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

BrokerMessage Config(const std::string& topic, const QJsonObject& config, bool present) {
    return {topic, present ? Json(config) : std::string(), 1, true};
}

bool PresentIn(const std::function<bool(const StatusSnapshot&)>& present,
               const std::optional<StatusSnapshot>& latest) {
    return !present || (latest && present(*latest));
}

// A field that may be absent gives None, which Home Assistant shows as unknown.
std::string FieldTemplate(const std::string& field) {
    const auto dot = field.rfind('.');
    const std::string parent = dot == std::string::npos ? "value_json" : "value_json." + field.substr(0, dot);
    const std::string key = dot == std::string::npos ? field : field.substr(dot + 1);
    return "{{ " + parent + ".get('" + key + "') }}";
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

std::string StateTopic(const Identity& identity) { return identity.prefix + "/state"; }
std::string AvailabilityTopic(const Identity& identity) { return identity.prefix + "/availability"; }
std::string EventTopic(const Identity& identity, std::string_view type) {
    return identity.prefix + "/event/" + std::string(type);
}

BrokerMessage StateMessage(const Identity& identity, const StatusSnapshot& snapshot) {
    return {StateTopic(identity), StatusJson(snapshot).toStdString(), 1, true};
}

BrokerMessage AvailabilityMessage(const Identity& identity, bool online) {
    return {AvailabilityTopic(identity), online ? "online" : "offline", 1, true};
}

BrokerMessage EventMessage(const Identity& identity, const StatusEvent& event) {
    const QJsonObject payload{{"event_type", QString::fromStdString(event.type)},
                              {"time", event.time.toUTC().toString(Qt::ISODateWithMs)},
                              {"text", QString::fromStdString(event.text)},
                              {"detail", QString::fromStdString(event.detail)}};
    return {EventTopic(identity, event.type), Json(payload), 1, false};
}

std::vector<BrokerMessage> DiscoveryMessages(const Identity& identity,
                                             const std::optional<StatusSnapshot>& latest) {
    std::vector<BrokerMessage> messages;
    const QString state = QString::fromStdString(StateTopic(identity));
    for (const SensorEntity& sensor : Sensors()) {
        QJsonObject config = CommonConfig(identity, sensor.id, sensor.name, latest);
        config["state_topic"] = state;
        config["value_template"] = QString::fromStdString(FieldTemplate(sensor.field));
        if (sensor.unit) config["unit_of_measurement"] = sensor.unit;
        if (sensor.deviceClass) config["device_class"] = sensor.deviceClass;
        if (sensor.stateClass) config["state_class"] = sensor.stateClass;
        if (std::string_view(sensor.id) == "version") config["entity_category"] = "diagnostic";
        messages.push_back(Config(ConfigTopic(identity, "sensor", sensor.id), config,
                                  PresentIn(sensor.present, latest)));
    }
    QJsonObject problems = CommonConfig(identity, "problems", "Проблемы", latest);
    problems["state_topic"] = state;
    problems["value_template"] =
        "{{ (value_json.problems | map(attribute='text') | join('; ') or 'нет') | truncate(250) }}";
    problems["json_attributes_topic"] = state;
    problems["json_attributes_template"] = "{{ {'problems': value_json.problems} | tojson }}";
    messages.push_back(Config(ConfigTopic(identity, "sensor", "problems"), problems, true));
    for (const BinaryEntity& entity : BinaryEntities()) {
        QJsonObject config = CommonConfig(identity, entity.id, entity.name, latest);
        config["state_topic"] = state;
        config["value_template"] =
            QString::fromStdString("{{ 'ON' if " + entity.condition + " else 'OFF' }}");
        if (entity.deviceClass) config["device_class"] = entity.deviceClass;
        if (!entity.attributes.empty()) {
            config["json_attributes_topic"] = state;
            config["json_attributes_template"] =
                QString::fromStdString("{{ " + entity.attributes + " | tojson }}");
        }
        messages.push_back(Config(ConfigTopic(identity, "binary_sensor", entity.id), config,
                                  PresentIn(entity.present, latest)));
    }
    for (const EventKind& kind : kEventKinds) {
        const std::string id = "event_" + std::string(kind.type);
        QJsonObject config = CommonConfig(identity, id, std::string(kind.title), latest);
        config["state_topic"] = QString::fromStdString(EventTopic(identity, kind.type));
        config["event_types"] = QJsonArray{QString::fromStdString(std::string(kind.type))};
        messages.push_back(Config(ConfigTopic(identity, "event", id), config, true));
    }
    return messages;
}

std::string OptionalMembers(const std::optional<StatusSnapshot>& snapshot) {
    std::string members;
    for (const SensorEntity& sensor : Sensors()) members += PresentIn(sensor.present, snapshot) ? '1' : '0';
    for (const BinaryEntity& entity : BinaryEntities()) members += PresentIn(entity.present, snapshot) ? '1' : '0';
    return members;
}

}  // namespace otbor::mqtt
