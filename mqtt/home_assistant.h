#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/status_file.h"
#include "mqtt/broker_link.h"
#include "mqtt/status_events.h"

// What otbor-mqtt sends, and where: one retained state topic holding the status file's
// JSON, an availability topic, an event topic per event kind, the stop button's command
// topic, and Home Assistant's discovery configs of the entities that read and press them.
namespace otbor::mqtt {

inline constexpr const char* kHomeAssistantStatusTopic = "homeassistant/status";

struct Identity {
    std::string prefix;   // of every topic of this column
    std::string node;     // the column's id in Home Assistant, stable as long as the prefix is
    std::string column;   // the same in an entity id: "otbor_<column>_packing"
    std::string name;     // the device's name on the phone
    std::string version;  // otbor-mqtt's
};

// The prefix's letters that Home Assistant takes in an id, the others as "_".
std::string NodeOf(const std::string& prefix);

// The prefix's last part as an entity id may hold it: lower-case Latin letters, digits
// and single underscores between them ("vm_1a2b3c4d" for "otbor/vm-1A2B3C4D").
std::string ColumnOf(const std::string& prefix);

std::string StateTopic(const Identity& identity);
std::string AvailabilityTopic(const Identity& identity);
std::string EventTopic(const Identity& identity, std::string_view type);
// Where the phone's button «Остановить нагрев и отбор» publishes.
std::string StopCommandTopic(const Identity& identity);

BrokerMessage StateMessage(const Identity& identity, const StatusSnapshot& snapshot);
BrokerMessage AvailabilityMessage(const Identity& identity, bool online);
// Never retained, so that a phone that connects later does not take an old alarm for new.
BrokerMessage EventMessage(const Identity& identity, const StatusEvent& event);

// Every entity's config. The members otbor writes only where the installation has them
// get a config while `latest` holds them, and an empty one (which removes the entity)
// otherwise: the pressure with a barometer, the overheating watch, and the heater's
// permit and the stop button with a heater output.
std::vector<BrokerMessage> DiscoveryMessages(const Identity& identity,
                                             const std::optional<StatusSnapshot>& latest);

// Which of those members `snapshot` holds: a change means the configs change.
std::string OptionalMembers(const std::optional<StatusSnapshot>& snapshot);

}  // namespace otbor::mqtt
