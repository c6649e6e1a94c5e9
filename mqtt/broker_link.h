#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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
// refuses or stops answering is tried again after a delay that doubles up to a minute,
// and one line is said whenever the connection changes. Every connection is a new client,
// so that nothing of a lost one is sent twice; `will` is set on each.
class BrokerLink {
public:
    BrokerLink(BrokerSettings settings, BrokerMessage will, std::string subscription,
               BrokerHandlers handlers);
    ~BrokerLink();
    BrokerLink(const BrokerLink&) = delete;
    BrokerLink& operator=(const BrokerLink&) = delete;

    void Start();

    // Sends `message` while connected: its id, or nullopt when there is no connection now.
    std::optional<int> Publish(const BrokerMessage& message);

    // Sends `last` (while connected), leaves the broker politely and ends the thread.
    void Close(const BrokerMessage& last);

    static constexpr std::chrono::seconds kFirstDelay{1};
    static constexpr std::chrono::seconds kLongestDelay{60};

private:
    void Run();
    mosquitto* NewClient();
    bool Serve();
    // Why there is no connection, and which state of the connection that is: a broker
    // that cannot be reached, one that refuses the login, or a failed TLS handshake.
    struct Failure {
        std::string state;
        std::string text;
    };
    Failure WhyLost(int code, int connectErrno, const std::string& refusal, bool wasAccepted) const;
    // Says `line` when the connection's state is no longer `state`.
    void Tell(const std::string& state, const std::string& line);
    void WaitBeforeRetry(std::chrono::seconds delay);
    std::string Address() const;

    static void OnConnect(mosquitto* client, void* self, int code);
    static void OnPublish(mosquitto* client, void* self, int id);
    static void OnMessage(mosquitto* client, void* self, const mosquitto_message* message);
    static void OnLog(mosquitto* client, void* self, int level, const char* text);

    const BrokerSettings settings_;
    const BrokerMessage will_;
    const std::string subscription_;
    const BrokerHandlers handlers_;

    std::mutex mutex_;
    std::condition_variable wake_;
    mosquitto* client_ = nullptr;  // while one is connected
    bool accepted_ = false;
    bool closing_ = false;
    bool leaving_ = false;  // the goodbye is being sent
    std::string refusal_;  // why the broker refused the last connection
    std::string libraryError_;  // the library's last error, on the link's thread
    std::string toldState_;  // of the last line said
    std::thread thread_;
};

}  // namespace otbor::mqtt
