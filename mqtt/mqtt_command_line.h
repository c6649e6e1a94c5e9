#pragma once

#include <QStringList>

#include <filesystem>
#include <variant>

#include "common/command_line_text.h"
#include "mqtt/broker_link.h"
#include "mqtt/home_assistant.h"

namespace otbor::mqtt {

struct MqttSettings {
    std::filesystem::path directory;  // where otbor writes its status file
    BrokerSettings broker;
    Identity identity;
};

// Reads
//   otbor-mqtt [--dir DIR] [--broker HOST[:PORT]] [--username NAME] [--password-file FILE]
//              [--tls-ca FILE [--tls-cert FILE --tls-key FILE]] [--client-id ID]
//              [--topic-prefix PREFIX]
// and --help, --version; a setting not on the command line comes from otbor-mqtt.conf in
// the directory, when that file has it. Every refusal names the setting at fault.
std::variant<MqttSettings, EarlyExit> ParseCommandLine(const QStringList& arguments);

}  // namespace otbor::mqtt
