#include "tests/mqtt/mqtt_subscriber.h"

#include <mosquitto.h>

#include <algorithm>

#include "tests/support/wait_for.h"

namespace otbor::testing {

using namespace std::chrono_literals;

MqttSubscriber::MqttSubscriber(int port, const std::string& subscription, const Login& login)
    : subscription_(subscription) {
    mosquitto_lib_init();
    client_ = mosquitto_new(login.clientId.empty() ? nullptr : login.clientId.c_str(), login.clientId.empty(), this);
    if (!login.user.empty()) mosquitto_username_pw_set(client_, login.user.c_str(), login.password.c_str());
    if (login.tls != nullptr) {
        mosquitto_tls_set(client_, login.tls->ca.c_str(), nullptr, login.tls->clientCert.c_str(),
                          login.tls->clientKey.c_str(), nullptr);
    }
    mosquitto_message_callback_set(client_, &MqttSubscriber::OnMessage);
    mosquitto_subscribe_callback_set(client_, &MqttSubscriber::OnSubscribe);
    mosquitto_publish_callback_set(client_, &MqttSubscriber::OnPublish);
    mosquitto_connect_callback_set(client_, [](mosquitto* client, void* self, int code) {
        if (code == 0) {
            mosquitto_subscribe(client, nullptr, static_cast<MqttSubscriber*>(self)->subscription_.c_str(), 1);
        }
    });
    mosquitto_connect_async(client_, "127.0.0.1", port, 30);
    mosquitto_loop_start(client_);
}

MqttSubscriber::~MqttSubscriber() {
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, false);
    mosquitto_destroy(client_);
    mosquitto_lib_cleanup();
}

bool MqttSubscriber::Subscribed(std::chrono::seconds limit) const {
    return testing::WaitFor(
        [&] {
            const std::lock_guard lock(mutex_);
            return subscribed_;
        },
        limit);
}

void MqttSubscriber::Publish(const std::string& topic, const std::string& payload) {
    mosquitto_publish(client_, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, false);
}

bool MqttSubscriber::PublishAcknowledged(const std::string& topic, const std::string& payload, bool retain) {
    int id = 0;
    if (mosquitto_publish(client_, &id, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1, retain) !=
        MOSQ_ERR_SUCCESS) {
        return false;
    }
    return testing::WaitFor(
        [&] {
            const std::lock_guard lock(mutex_);
            return std::find(acknowledged_.begin(), acknowledged_.end(), id) != acknowledged_.end();
        },
        20s);
}

std::vector<ReceivedMessage> MqttSubscriber::Messages() const {
    const std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<ReceivedMessage> MqttSubscriber::On(const std::string& topic) const {
    std::vector<ReceivedMessage> found;
    for (const ReceivedMessage& message : Messages()) {
        if (message.topic == topic) found.push_back(message);
    }
    return found;
}

std::optional<ReceivedMessage> MqttSubscriber::WaitFor(
    const std::function<bool(const ReceivedMessage&)>& wanted) const {
    std::optional<ReceivedMessage> found;
    testing::WaitFor(
        [&] {
            for (const ReceivedMessage& message : Messages()) {
                if (wanted(message)) {
                    found = message;
                    return true;
                }
            }
            return false;
        },
        20s);
    return found;
}

bool MqttSubscriber::WaitForPayload(const std::string& topic, const std::string& payload) const {
    return testing::WaitFor(
        [&] {
            const std::vector<ReceivedMessage> messages = On(topic);
            return !messages.empty() && messages.back().payload == payload;
        },
        20s);
}

void MqttSubscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto& subscriber = *static_cast<MqttSubscriber*>(self);
    const auto* bytes = static_cast<const char*>(message->payload);
    const auto now = std::chrono::steady_clock::now();
    const std::lock_guard lock(subscriber.mutex_);
    subscriber.messages_.push_back(
        {message->topic, std::string(bytes, bytes + message->payloadlen), message->retain, now});
}

void MqttSubscriber::OnPublish(mosquitto*, void* self, int id) {
    auto& subscriber = *static_cast<MqttSubscriber*>(self);
    const std::lock_guard lock(subscriber.mutex_);
    subscriber.acknowledged_.push_back(id);
}

void MqttSubscriber::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto& subscriber = *static_cast<MqttSubscriber*>(self);
    const std::lock_guard lock(subscriber.mutex_);
    subscriber.subscribed_ = true;
}

}  // namespace otbor::testing
