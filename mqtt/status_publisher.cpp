#include "mqtt/status_publisher.h"

#include <algorithm>
#include <utility>

#include "mqtt/status_events.h"

namespace otbor::mqtt {
namespace {

constexpr int kStalePeriods = 3;

// How long `snapshot` stays fresh from now: three periods from when it was written.
std::chrono::milliseconds FreshFor(const StatusSnapshot& snapshot) {
    const qint64 age = std::max<qint64>(0, snapshot.time.msecsTo(QDateTime::currentDateTimeUtc()));
    return std::chrono::milliseconds(std::max<qint64>(0, qint64{kStalePeriods} * snapshot.periodMs - age));
}

}  // namespace

StatusPublisher::StatusPublisher(Identity identity, Publish publish,
                                 std::function<void(const std::string&)> say, QObject* parent)
    : QObject(parent), identity_(std::move(identity)), publish_(std::move(publish)), say_(std::move(say)) {
    staleness_.setSingleShot(true);
    connect(&staleness_, &QTimer::timeout, this, &StatusPublisher::OnStale);
}

void StatusPublisher::Begin(const std::optional<StatusSnapshot>& snapshot) {
    if (snapshot) Take(*snapshot);
}

void StatusPublisher::OnSnapshot(const StatusSnapshot& snapshot) {
    for (const StatusEvent& event : EventsBetween(latest_, snapshot)) {
        pending_.push_back({event, EventMessage(identity_, event), std::nullopt});
    }
    const bool wasFresh = fresh_;
    Take(snapshot);
    if (OptionalMembers(latest_) != discoveredMembers_) PublishDiscovery();
    publish_(StateMessage(identity_, snapshot));
    if (fresh_ != wasFresh) PublishAvailability();
    SendPending();
}

void StatusPublisher::OnConnected() {
    for (PendingEvent& event : pending_) event.id.reset();  // that connection's ids are gone
    PublishDiscovery();
    if (latest_) publish_(StateMessage(identity_, *latest_));
    PublishAvailability();
    SendPending();
}

void StatusPublisher::OnDelivered(int id) {
    std::erase_if(pending_, [id](const PendingEvent& event) { return event.id == id; });
}

// Home Assistant forgets the discovered entities when it restarts without its own
// retained copy; it says "online" when it is back.
void StatusPublisher::OnReceived(const BrokerMessage& message) {
    if (message.topic == kHomeAssistantStatusTopic && message.payload == "online") {
        PublishDiscovery();
        PublishAvailability();
    }
}

void StatusPublisher::Take(const StatusSnapshot& snapshot) {
    latest_ = snapshot;
    const std::chrono::milliseconds freshFor = snapshot.running ? FreshFor(snapshot) : std::chrono::milliseconds(0);
    fresh_ = freshFor.count() > 0;
    if (fresh_) {
        staleness_.start(freshFor);
    } else {
        staleness_.stop();
    }
}

void StatusPublisher::PublishDiscovery() {
    for (const BrokerMessage& message : DiscoveryMessages(identity_, latest_)) publish_(message);
    discoveredMembers_ = OptionalMembers(latest_);
}

void StatusPublisher::PublishAvailability() { publish_(AvailabilityMessage(identity_, fresh_)); }

void StatusPublisher::SendPending() {
    for (PendingEvent& pending : pending_) {
        if (pending.id) continue;
        pending.id = publish_(pending.message);
        if (!pending.id && !pending.told) {
            pending.told = true;
            say_("событие «" + pending.event.text + "» в " +
                 pending.event.time.toLocalTime().toString("HH:mm:ss").toStdString() +
                 " будет отправлено после соединения с брокером");
        }
    }
}

void StatusPublisher::OnStale() {
    fresh_ = false;
    PublishAvailability();
}

}  // namespace otbor::mqtt
