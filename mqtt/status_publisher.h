#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "common/status_file.h"
#include "mqtt/broker_link.h"
#include "mqtt/home_assistant.h"
#include "mqtt/status_events.h"

namespace otbor::mqtt {

// What the broker is told of the column, on the main thread. The state and the
// availability are retained, so a connection only needs the latest; an event stays
// until the broker has acknowledged it, so those of an outage follow, in order, once
// the state has been sent again. An outage keeps at most kMostPendingEvents: the
// oldest go first, and one event at the front says how many went. Home Assistant's
// "online" has the configs sent again at most once in kDiscoverySpacing.
class StatusPublisher : public QObject {
    Q_OBJECT

public:
    // `publish` sends a message while connected: its id, or nullopt without a connection.
    using Publish = std::function<std::optional<int>(const BrokerMessage&)>;

    // `say` tells the journal of an event that waits for the broker.
    StatusPublisher(Identity identity, Publish publish, std::function<void(const std::string&)> say,
                    QObject* parent = nullptr);

    // The status file as otbor-mqtt first found it: what is already so raises no event.
    void Begin(const std::optional<StatusSnapshot>& snapshot);

    void OnSnapshot(const StatusSnapshot& snapshot);
    void OnConnected();
    void OnDelivered(int id);
    void OnReceived(const BrokerMessage& message);

    // Whether otbor is there: a snapshot younger than three periods of a program running.
    bool Online() const { return fresh_; }

    static constexpr std::size_t kMostPendingEvents = 10000;
    static constexpr std::chrono::seconds kDiscoverySpacing{10};

private:
    struct PendingEvent {
        StatusEvent event;
        BrokerMessage message;
        std::optional<int> id;  // while the broker has not acknowledged it
        bool told = false;      // that it waits for the broker
        std::size_t lost = 0;   // of the notice of dropped events: how many
    };

    void Queue(const StatusEvent& event);
    void DropOldest();
    void Take(const StatusSnapshot& snapshot);
    void PublishDiscovery();
    void PublishDiscoveryWhenSpaced();
    void PublishAvailability();
    void SendPending();
    void OnStale();

    const Identity identity_;
    const Publish publish_;
    const std::function<void(const std::string&)> say_;
    std::optional<StatusSnapshot> latest_;
    std::string discoveredMembers_;
    std::deque<PendingEvent> pending_;
    QTimer staleness_;
    QTimer spacedDiscovery_;
    std::optional<std::chrono::steady_clock::time_point> lastDiscovery_;
    bool fresh_ = false;
    bool toldDropping_ = false;
};

}  // namespace otbor::mqtt
