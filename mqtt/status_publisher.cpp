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
    spacedDiscovery_.setSingleShot(true);
    connect(&spacedDiscovery_, &QTimer::timeout, this, [this] {
        PublishDiscovery();
        PublishAvailability();
    });
}

void StatusPublisher::Begin(const std::optional<StatusSnapshot>& snapshot) {
    if (snapshot) Take(*snapshot);
}

void StatusPublisher::OnSnapshot(const StatusSnapshot& snapshot) {
    for (const StatusEvent& event : EventsBetween(latest_, snapshot)) Queue(event);
    const bool wasFresh = fresh_;
    Take(snapshot);
    if (OptionalMembers(latest_) != discoveredMembers_) PublishDiscovery();
    publish_(StateMessage(identity_, snapshot));
    if (fresh_ != wasFresh) PublishAvailability();
    SendPending();
}

void StatusPublisher::Queue(const StatusEvent& event) {
    pending_.push_back({event, EventMessage(identity_, event), std::nullopt});
    if (pending_.size() > kMostPendingEvents) DropOldest();
}

// The notice stands at the front, where the dropped events were, and counts each.
void StatusPublisher::DropOldest() {
    const auto oldest = std::find_if(pending_.begin(), pending_.end(),
                                     [](const PendingEvent& pending) { return pending.lost == 0; });
    if (oldest == pending_.end()) return;
    pending_.erase(oldest);
    if (!toldDropping_) {
        toldDropping_ = true;
        say_("без связи с брокером накопилось " + std::to_string(kMostPendingEvents) +
             " событий: самые старые отбрасываются, одно событие скажет, сколько их");
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (pending_.front().lost == 0 || pending_.front().id) {
        const StatusEvent notice = EventsLost(1, now);
        pending_.push_front({notice, EventMessage(identity_, notice), std::nullopt, true, 1});
        return;
    }
    PendingEvent& notice = pending_.front();
    notice.lost += 1;
    notice.event = EventsLost(notice.lost, now);
    notice.message = EventMessage(identity_, notice.event);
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
    if (message.topic == kHomeAssistantStatusTopic && message.payload == "online") PublishDiscoveryWhenSpaced();
}

// However often Home Assistant says it is back, the configs go at most once per spacing,
// the last asking answered when the spacing is over.
void StatusPublisher::PublishDiscoveryWhenSpaced() {
    const auto now = std::chrono::steady_clock::now();
    if (!lastDiscovery_ || now - *lastDiscovery_ >= kDiscoverySpacing) {
        PublishDiscovery();
        PublishAvailability();
    } else if (!spacedDiscovery_.isActive()) {
        spacedDiscovery_.start(std::chrono::ceil<std::chrono::milliseconds>(*lastDiscovery_ + kDiscoverySpacing - now));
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
    lastDiscovery_ = std::chrono::steady_clock::now();
    spacedDiscovery_.stop();
}

void StatusPublisher::PublishAvailability() { publish_(AvailabilityMessage(identity_, fresh_)); }

// Without a connection, one refused publish says so for all that follow.
void StatusPublisher::SendPending() {
    bool connected = true;
    for (PendingEvent& pending : pending_) {
        if (pending.id) continue;
        if (connected) {
            pending.id = publish_(pending.message);
            connected = pending.id.has_value();
        }
        if (pending.id) toldDropping_ = false;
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
