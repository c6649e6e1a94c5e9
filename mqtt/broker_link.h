#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "mqtt/retry_delay.h"

struct mosquitto;
struct mosquitto_message;

namespace otbor::mqtt {

struct BrokerSettings {
    std::string host = "localhost";
    int port = 1883;
    std::string username;               // empty: none
    std::optional<std::string> password;
    std::string tlsCa;                  // empty: no TLS
    std::string tlsCert, tlsKey;        // the client's own certificate, when the broker asks for one
    std::string clientId;
};

struct BrokerMessage {
    std::string topic;
    std::string payload;
    int qos = 1;
    bool retain = true;
};

// What the link tells, on its own thread.
struct BrokerHandlers {
    std::function<void()> connected;              // accepted by the broker
    std::function<void(int id)> delivered;        // a QoS 1 message was acknowledged
    std::function<void(const BrokerMessage&)> received;
    std::function<void(const std::string&)> say;  // a line for the journal
};

// The connection to the broker, kept up by a thread of its own: a broker that is down,
// refuses or stops answering is tried again after a delay (RetryDelay), and one line is
// said whenever the connection changes. Each attempt first reaches the broker's port
// within a few seconds, so that a broker's computer that is off never holds the thread
// in a connect for minutes. Every connection is a new client, so that nothing of a lost
// one is sent twice; `will` is set on each, and each subscribes to `subscriptions`.
class BrokerLink {
public:
    BrokerLink(BrokerSettings settings, BrokerMessage will, std::vector<std::string> subscriptions,
               BrokerHandlers handlers);
    ~BrokerLink();
    BrokerLink(const BrokerLink&) = delete;
    BrokerLink& operator=(const BrokerLink&) = delete;

    void Start();

    // Sends `message` while connected: its id, or nullopt when there is no connection now.
    std::optional<int> Publish(const BrokerMessage& message);

    // Sends `last` (while connected), leaves the broker politely and ends the thread.
    void Close(const BrokerMessage& last);

private:
    // Why there is no connection, and which state of the connection that is: a broker
    // that cannot be reached, one that refuses the login, or a failed TLS handshake.
    struct Failure {
        std::string state;
        std::string text;
        RetryDelay::Failure kind = RetryDelay::Failure::kUnreachable;
        bool wasConnected = false;  // the broker had accepted the connection lost
    };

    void Run();
    // A new client, or why none could be made.
    std::variant<mosquitto*, std::string> NewClient();
    // One attempt, from its start until the connection is lost or closed: nothing
    // when it ended by Close(), else why it failed.
    std::optional<Failure> Serve();
    Failure WhyLost(int code, int connectErrno, bool wasAccepted);
    Failure TlsFailure();
    void WarnOfPlainPassword(mosquitto* client);
    // Says `line` when the connection's state is no longer `state`.
    void Tell(const std::string& state, const std::string& line);
    void TellLost(const Failure& failure);
    void WaitUntil(std::chrono::steady_clock::time_point moment);
    std::string Address() const;

    static void OnConnect(mosquitto* client, void* self, int code);
    static void OnPublish(mosquitto* client, void* self, int id);
    static void OnMessage(mosquitto* client, void* self, const mosquitto_message* message);
    static void OnLog(mosquitto* client, void* self, int level, const char* text);

    const BrokerSettings settings_;
    const BrokerMessage will_;
    const std::vector<std::string> subscriptions_;
    const BrokerHandlers handlers_;

    std::mutex mutex_;
    std::condition_variable wake_;
    mosquitto* client_ = nullptr;  // while one is connected
    bool accepted_ = false;
    bool closing_ = false;
    bool leaving_ = false;  // the goodbye is being sent
    std::string refusal_;  // why the broker refused the last connection
    int refusalCode_ = 0;   // its CONNACK code
    std::string libraryError_;  // the library's last error, on the link's thread
    std::string toldState_;  // of the last line said
    bool plainPasswordTold_ = false;
    std::thread thread_;
};

}  // namespace otbor::mqtt
