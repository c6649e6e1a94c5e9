#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/mqtt/private_broker.h"

struct mosquitto;
struct mosquitto_message;

namespace otbor::testing {

struct ReceivedMessage {
    std::string topic;
    std::string payload;
    bool retained;
    std::chrono::steady_clock::time_point received;
};

// A client of the tests that takes everything under `subscription` and keeps it.
class MqttSubscriber {
public:
    struct Login {
        std::string user, password;
        const TestCertificates* tls = nullptr;  // with the client's certificate
        std::string clientId;                   // non-empty: a session the broker keeps
    };

    MqttSubscriber(int port, const std::string& subscription) : MqttSubscriber(port, subscription, Login{}) {}
    MqttSubscriber(int port, const std::string& subscription, const Login& login);
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    // Whether the broker accepted it and the subscription is in place.
    bool Subscribed(std::chrono::seconds limit = std::chrono::seconds(10)) const;

    // Publishes as Home Assistant or a phone would.
    void Publish(const std::string& topic, const std::string& payload);
    // The same at QoS 1, `retain`ed if asked, once the broker has acknowledged it: it has
    // then dealt with it, handed on or dropped as its access list says.
    bool PublishAcknowledged(const std::string& topic, const std::string& payload, bool retain = false);

    std::vector<ReceivedMessage> Messages() const;
    std::vector<ReceivedMessage> On(const std::string& topic) const;
    // The first message that satisfies `wanted`, waiting for it up to a guard of 20 s.
    std::optional<ReceivedMessage> WaitFor(const std::function<bool(const ReceivedMessage&)>& wanted) const;
    // The latest message on `topic` once it is `payload`.
    bool WaitForPayload(const std::string& topic, const std::string& payload) const;

private:
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void OnSubscribe(mosquitto*, void* self, int, int, const int*);
    static void OnPublish(mosquitto*, void* self, int id);

    mosquitto* client_;
    std::string subscription_;
    mutable std::mutex mutex_;
    std::vector<ReceivedMessage> messages_;
    bool subscribed_ = false;
    std::vector<int> acknowledged_;
};

}  // namespace otbor::testing
