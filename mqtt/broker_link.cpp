#include "mqtt/broker_link.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "devices/system_error_text.h"

namespace otbor::mqtt {
namespace {

// The broker hears from the client at least this often, and the client notices a broker
// that stopped answering within one and a half of it.
constexpr int kKeepAliveSeconds = 30;
// How long the thread waits in the library for the socket before it looks at Close().
constexpr int kLoopMilliseconds = 1000;

std::string TlsHint(const std::string& libraryError) {
    std::string text =
        "не установлено TLS-соединение: сертификат брокера не подтверждён удостоверяющим центром "
        "из --tls-ca, выдан не на этот адрес, или брокер не принял сертификат клиента";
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

BrokerLink::BrokerLink(BrokerSettings settings, BrokerMessage will, std::string subscription,
                       BrokerHandlers handlers)
    : settings_(std::move(settings)),
      will_(std::move(will)),
      subscription_(std::move(subscription)),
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

void BrokerLink::Run() {
    std::chrono::seconds delay = kFirstDelay;
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (closing_) return;
        }
        const bool wasAccepted = Serve();
        {
            const std::lock_guard lock(mutex_);
            if (closing_) return;
        }
        if (wasAccepted) delay = kFirstDelay;
        WaitBeforeRetry(delay);
        delay = std::min(delay * 2, kLongestDelay);
    }
}

mosquitto* BrokerLink::NewClient() {
    mosquitto* client = mosquitto_new(settings_.clientId.c_str(), true, this);
    if (client == nullptr) return nullptr;
    mosquitto_threaded_set(client, true);
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_will_set(client, will_.topic.c_str(), static_cast<int>(will_.payload.size()),
                       will_.payload.data(), will_.qos, will_.retain);
    if (!settings_.username.empty()) {
        mosquitto_username_pw_set(client, settings_.username.c_str(),
                                  settings_.password ? settings_.password->c_str() : nullptr);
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

// One connection, from its start until it is lost or closed; says how it went and
// whether the broker had accepted it.
bool BrokerLink::Serve() {
    mosquitto* client = NewClient();
    if (client == nullptr) {
        Tell("unreachable", "нет связи с брокером " + Address() + ": не хватает памяти");
        return false;
    }
    libraryError_.clear();
    errno = 0;
    int code = mosquitto_connect(client, settings_.host.c_str(), settings_.port, kKeepAliveSeconds);
    const int connectErrno = errno;
    if (code == MOSQ_ERR_SUCCESS) {
        {
            const std::lock_guard lock(mutex_);
            client_ = client;
            refusal_.clear();
        }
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
    std::string refusal;
    {
        const std::lock_guard lock(mutex_);
        client_ = nullptr;
        wasAccepted = accepted_;
        accepted_ = false;
        refusal = refusal_;
        closing = closing_;
    }
    mosquitto_destroy(client);
    if (!closing) {
        const Failure failure = WhyLost(code, connectErrno, refusal, wasAccepted);
        Tell(failure.state, "нет связи с брокером " + Address() + ": " + failure.text +
                                "; новые попытки — с растущей паузой до минуты");
    }
    return wasAccepted;
}

BrokerLink::Failure BrokerLink::WhyLost(int code, int connectErrno, const std::string& refusal,
                                        bool wasAccepted) const {
    if (!refusal.empty()) return {"refused", refusal};
    const bool tlsFailed = code == MOSQ_ERR_TLS || (!wasAccepted && !settings_.tlsCa.empty() && !libraryError_.empty());
    if (tlsFailed) return {"tls", TlsHint(libraryError_)};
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

void BrokerLink::Tell(const std::string& state, const std::string& line) {
    if (state == toldState_) return;
    toldState_ = state;
    if (handlers_.say) handlers_.say(line);
}

void BrokerLink::WaitBeforeRetry(std::chrono::seconds delay) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, delay, [this] { return closing_; });
}

std::string BrokerLink::Address() const { return settings_.host + ":" + std::to_string(settings_.port); }

void BrokerLink::OnConnect(mosquitto* client, void* self, int code) {
    auto& link = *static_cast<BrokerLink*>(self);
    {
        const std::lock_guard lock(link.mutex_);
        if (code != 0) {
            link.refusal_ = RefusalText(code);
            return;
        }
        link.accepted_ = true;
    }
    if (!link.subscription_.empty()) mosquitto_subscribe(client, nullptr, link.subscription_.c_str(), 1);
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
