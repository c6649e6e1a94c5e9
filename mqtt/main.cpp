#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <string>
#include <variant>

#include "common/standard_descriptors.h"
#include "common/termination_signals.h"
#include "mqtt/broker_link.h"
#include "mqtt/home_assistant.h"
#include "mqtt/mqtt_command_line.h"
#include "mqtt/status_follower.h"
#include "mqtt/status_publisher.h"
#include "mqtt/stop_command.h"

namespace {

using namespace otbor::mqtt;

void Say(const std::string& line) { std::fprintf(stderr, "otbor-mqtt: %s\n", line.c_str()); }

// The link's thread hands what it hears to the main thread, where the publisher and the
// stop button live.
BrokerHandlers HandlersFor(StatusPublisher& publisher, StopButton& button, const std::string& stopTopic) {
    const auto onMain = [&publisher](auto call) {
        QMetaObject::invokeMethod(&publisher, call, Qt::QueuedConnection);
    };
    return {
        [=, &publisher] { onMain([&publisher] { publisher.OnConnected(); }); },
        [=, &publisher](int id) { onMain([&publisher, id] { publisher.OnDelivered(id); }); },
        [=, &publisher, &button](const BrokerMessage& message) {
            if (message.topic == stopTopic) {
                onMain([&button, message] { Say(button.Press(message.payload)); });
            } else {
                onMain([&publisher, message] { publisher.OnReceived(message); });
            }
        },
        Say,
    };
}

int Run(const MqttSettings& settings, int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    otbor::TerminationSignals terminationSignals;
    StatusFollower follower(settings.directory, Say);
    if (const auto problem = follower.Start()) {
        Say(*problem);
        return 1;
    }
    BrokerLink* link = nullptr;
    StatusPublisher publisher(
        settings.identity, [&link](const BrokerMessage& message) { return link->Publish(message); }, Say);
    StopButton button(settings.directory);
    const std::string stopTopic = StopCommandTopic(settings.identity);
    BrokerLink brokerLink(settings.broker, AvailabilityMessage(settings.identity, false),
                          {kHomeAssistantStatusTopic, stopTopic}, HandlersFor(publisher, button, stopTopic));
    link = &brokerLink;
    QObject::connect(&follower, &StatusFollower::Changed, &publisher, &StatusPublisher::OnSnapshot);
    QObject::connect(&terminationSignals, &otbor::TerminationSignals::received, &application,
                     &QCoreApplication::quit);
    publisher.Begin(follower.Read());
    Say("каталог " + settings.directory.string() + ", брокер " + settings.broker.host + ":" +
        std::to_string(settings.broker.port) + (settings.broker.tlsCa.empty() ? "" : " (TLS)") + ", темы " +
        settings.identity.prefix + "/…, колонна «" + settings.identity.name + "»");
    brokerLink.Start();
    application.exec();
    // The thread ends here, before the publisher it hands to goes away.
    brokerLink.Close(AvailabilityMessage(settings.identity, false));
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (!otbor::OpenMissingStandardDescriptors()) return 1;
    otbor::CatchTerminationSignals("otbor-mqtt");
    // A broker gone in the middle of a write must be a lost connection, not the end.
    std::signal(SIGPIPE, SIG_IGN);
    const auto parsed = ParseCommandLine(otbor::ArgumentsOf(argc, argv));
    if (const auto* exit = std::get_if<otbor::EarlyExit>(&parsed)) return otbor::PrintEarlyExit(*exit);
    return Run(std::get<MqttSettings>(parsed), argc, argv);
}
