#include "mqtt/broker_link.h"

#include <mosquitto.h>

#include <cerrno>
#include <utility>

#include "devices/system_error_text.h"
#include "mqtt/tcp_connect.h"
#include "mqtt/tls_failure.h"

namespace otbor::mqtt {
namespace {

using Clock = std::chrono::steady_clock;

// The broker hears from the client at least this often, and the client notices a broker
// that stopped answering within one and a half of it.
constexpr int kKeepAliveSeconds = 30;
// How long the thread waits in the library for the socket before it looks at Close().
constexpr int kLoopMilliseconds = 1000;
// How long an attempt may take to reach the broker's port.
constexpr std::chrono::seconds kReachLimit{3};
// CONNACK's "server unavailable": a broker that is starting or going down.
constexpr int kServerUnavailable = 3;

std::string InterruptedHandshake(const std::string& libraryError) {
    std::string text = "брокер прервал рукопожатие";
    if (!libraryError.empty()) text += " (" + libraryError + ")";
    return text;
}

std::string RefusalText(int code) {
    switch (code) {
    case 4:
    case 5:
        return "брокер не принял имя пользователя или пароль (--username, --password-file)";
    case 2:
        return "брокер не принял идентификатор клиента (--client-id)";
    default:
        return std::string("брокер отказал в соединении: ") + mosquitto_connack_string(code);
    }
}

}  // namespace

BrokerLink::BrokerLink(BrokerSettings settings, BrokerMessage will, std::vector<std::string> subscriptions,
                       BrokerHandlers handlers)
    : settings_(std::move(settings)),
      will_(std::move(will)),
      subscriptions_(std::move(subscriptions)),
      handlers_(std::move(handlers)) {
    mosquitto_lib_init();
}

BrokerLink::~BrokerLink() {
    Close({});
    mosquitto_lib_cleanup();
}

void BrokerLink::Start() { thread_ = std::thread([this] { Run(); }); }

std::optional<int> BrokerLink::Publish(const BrokerMessage& message) {
    const std::lock_guard lock(mutex_);
    if (client_ == nullptr || !accepted_ || closing_) return std::nullopt;
    int id = 0;
    const int code = mosquitto_publish(client_, &id, message.topic.c_str(),
                                       static_cast<int>(message.payload.size()),
                                       message.payload.data(), message.qos, message.retain);
    if (code != MOSQ_ERR_SUCCESS) return std::nullopt;
    return id;
}

void BrokerLink::Close(const BrokerMessage& last) {
    {
        const std::lock_guard lock(mutex_);
        if (closing_) return;
        closing_ = true;
        if (client_ != nullptr && accepted_) {
            if (!last.topic.empty()) {
                mosquitto_publish(client_, nullptr, last.topic.c_str(),
                                  static_cast<int>(last.payload.size()), last.payload.data(),
                                  last.qos, last.retain);
            }
            // The loop goes on until the library has sent all and closed the socket.
            leaving_ = mosquitto_disconnect(client_) == MOSQ_ERR_SUCCESS;
        }
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// The delay counts from an attempt's start, so that one that took the whole reach limit
// is followed by the next as soon as one that was refused at once.
void BrokerLink::Run() {
    RetryDelay delay;
    for (;;) {
        const Clock::time_point started = Clock::now();
        const std::optional<Failure> failure = Serve();
        if (!failure) return;
        TellLost(*failure);
        WaitUntil(started + delay.After(failure->kind, failure->wasConnected));
        const std::lock_guard lock(mutex_);
        if (closing_) return;
    }
}

std::variant<mosquitto*, std::string> BrokerLink::NewClient() {
    errno = 0;
    mosquitto* client = mosquitto_new(settings_.clientId.c_str(), true, this);
    if (client == nullptr) {
        return errno == EINVAL ? "библиотека MQTT не приняла идентификатор клиента (--client-id)"
                               : "не хватает памяти";
    }
    mosquitto_threaded_set(client, true);
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_will_set(client, will_.topic.c_str(), static_cast<int>(will_.payload.size()),
                       will_.payload.data(), will_.qos, will_.retain);
    // A login the library refuses must not become a connection without one.
    if (!settings_.username.empty() &&
        mosquitto_username_pw_set(client, settings_.username.c_str(),
                                  settings_.password ? settings_.password->c_str() : nullptr) != MOSQ_ERR_SUCCESS) {
        mosquitto_destroy(client);
        return "библиотека MQTT не приняла имя пользователя (--username)";
    }
    if (!settings_.tlsCa.empty()) {
        const auto orNull = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
        mosquitto_tls_set(client, settings_.tlsCa.c_str(), nullptr, orNull(settings_.tlsCert),
                          orNull(settings_.tlsKey), nullptr);
    }
    mosquitto_connect_callback_set(client, &BrokerLink::OnConnect);
    mosquitto_publish_callback_set(client, &BrokerLink::OnPublish);
    mosquitto_message_callback_set(client, &BrokerLink::OnMessage);
    mosquitto_log_callback_set(client, &BrokerLink::OnLog);
    return client;
}

std::optional<BrokerLink::Failure> BrokerLink::Serve() {
    if (const TcpConnection reached = ConnectWithin(settings_.host, settings_.port, kReachLimit);
        reached.descriptor < 0) {
        return Failure{"unreachable", reached.failure};
    }
    auto made = NewClient();
    if (const auto* why = std::get_if<std::string>(&made)) return Failure{"client", *why, RetryDelay::Failure::kRefused};
    mosquitto* client = std::get<mosquitto*>(made);
    libraryError_.clear();
    {
        const std::lock_guard lock(mutex_);
        refusal_.clear();
    }
    errno = 0;
    int code = mosquitto_connect(client, settings_.host.c_str(), settings_.port, kKeepAliveSeconds);
    const int connectErrno = errno;
    if (code == MOSQ_ERR_SUCCESS) {
        {
            const std::lock_guard lock(mutex_);
            client_ = client;
        }
        WarnOfPlainPassword(client);
        for (;;) {
            {
                const std::lock_guard lock(mutex_);
                if (closing_ && !leaving_) break;
            }
            code = mosquitto_loop(client, kLoopMilliseconds, 1);
            if (code != MOSQ_ERR_SUCCESS) break;
        }
    }
    bool wasAccepted = false;
    bool closing = false;
    {
        const std::lock_guard lock(mutex_);
        client_ = nullptr;
        wasAccepted = accepted_;
        accepted_ = false;
        closing = closing_;
    }
    mosquitto_destroy(client);
    if (closing) return std::nullopt;
    Failure failure = WhyLost(code, connectErrno, wasAccepted);
    failure.wasConnected = wasAccepted;
    return failure;
}

BrokerLink::Failure BrokerLink::WhyLost(int code, int connectErrno, bool wasAccepted) {
    std::string refusal;
    int refusalCode = 0;
    {
        const std::lock_guard lock(mutex_);
        refusal = refusal_;
        refusalCode = refusalCode_;
    }
    if (!refusal.empty()) {
        if (refusalCode == kServerUnavailable) return {"unreachable", refusal};
        return {"refused", refusal, RetryDelay::Failure::kRefused};
    }
    const bool tlsFailed = code == MOSQ_ERR_TLS || (!wasAccepted && !settings_.tlsCa.empty() && !libraryError_.empty());
    if (tlsFailed) return TlsFailure();
    switch (code) {
    case MOSQ_ERR_EAI:
        return {"unreachable", "адрес " + settings_.host + " не найден"};
    case MOSQ_ERR_ERRNO:
        return {"unreachable", connectErrno != 0 ? SystemErrorText(connectErrno) : "ошибка соединения"};
    case MOSQ_ERR_KEEPALIVE:
        return {"unreachable", "брокер перестал отвечать"};
    default:
        return {"unreachable", wasAccepted ? "соединение разорвано" : "брокер закрыл соединение, не ответив"};
    }
}

// The library's own words say only that the handshake failed; a handshake of our own
// tells why. One that names no cause is a broker that hung up meanwhile (it is going
// down or coming up), and is tried again soon.
BrokerLink::Failure BrokerLink::TlsFailure() {
    const std::string failed = "не установлено TLS-соединение: ";
    if (const std::optional<std::string> cause = TlsFailureCause(settings_)) {
        return {"tls", failed + *cause, RetryDelay::Failure::kRefused};
    }
    return {"tls-interrupted", failed + InterruptedHandshake(libraryError_)};
}

// Said once: the password then crosses the network as it is, for anyone on it to read.
void BrokerLink::WarnOfPlainPassword(mosquitto* client) {
    if (plainPasswordTold_ || !settings_.password || !settings_.tlsCa.empty()) return;
    if (PeerOnThisMachine(mosquitto_socket(client))) return;
    plainPasswordTold_ = true;
    if (handlers_.say) {
        handlers_.say("внимание: пароль уходит брокеру " + Address() +
                      " без шифрования, его может прочесть любой в сети; включите TLS (--tls-ca)");
    }
}

void BrokerLink::Tell(const std::string& state, const std::string& line) {
    if (state == toldState_) return;
    toldState_ = state;
    if (handlers_.say) handlers_.say(line);
}

void BrokerLink::TellLost(const Failure& failure) {
    const char* retries = failure.kind == RetryDelay::Failure::kUnreachable
                              ? "; новые попытки — каждые несколько секунд"
                              : "; новые попытки — с растущей паузой до минуты";
    Tell(failure.state, "нет связи с брокером " + Address() + ": " + failure.text + retries);
}

void BrokerLink::WaitUntil(Clock::time_point moment) {
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, moment, [this] { return closing_; });
}

std::string BrokerLink::Address() const { return settings_.host + ":" + std::to_string(settings_.port); }

void BrokerLink::OnConnect(mosquitto* client, void* self, int code) {
    auto& link = *static_cast<BrokerLink*>(self);
    {
        const std::lock_guard lock(link.mutex_);
        if (code != 0) {
            link.refusal_ = RefusalText(code);
            link.refusalCode_ = code;
            return;
        }
        link.accepted_ = true;
    }
    for (const std::string& subscription : link.subscriptions_) {
        mosquitto_subscribe(client, nullptr, subscription.c_str(), 1);
    }
    link.Tell("connected", "соединено с брокером " + link.Address());
    if (link.handlers_.connected) link.handlers_.connected();
}

void BrokerLink::OnPublish(mosquitto*, void* self, int id) {
    auto& link = *static_cast<BrokerLink*>(self);
    if (link.handlers_.delivered) link.handlers_.delivered(id);
}

void BrokerLink::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto& link = *static_cast<BrokerLink*>(self);
    if (!link.handlers_.received) return;
    const auto* bytes = static_cast<const char*>(message->payload);
    link.handlers_.received({message->topic, std::string(bytes, bytes + message->payloadlen),
                             message->qos, message->retain});
}

// The library tells why a TLS handshake failed only in its log.
void BrokerLink::OnLog(mosquitto*, void* self, int level, const char* text) {
    if (level == MOSQ_LOG_ERR) static_cast<BrokerLink*>(self)->libraryError_ = text;
}

}  // namespace otbor::mqtt
