// otbor-mqtt against a real Mosquitto of the tests' own, over TLS with a password, as a
// phone's Home Assistant would see it: the discovery, the state, the availability and
// its will, the events, a restarted broker, and the connections a broker refuses.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <functional>
#include <memory>
#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "common/status_file.h"
#include "mqtt/home_assistant.h"
#include "tests/mqtt/mqtt_program.h"
#include "tests/mqtt/mqtt_run.h"
#include "tests/mqtt/mqtt_subscriber.h"
#include "tests/mqtt/private_broker.h"
#include "tests/support/closed_descriptors.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/wait_for.h"

namespace {

namespace fs = std::filesystem;
using namespace otbor;
using namespace otbor::testing;
using namespace std::chrono_literals;


TEST_F(MqttRun, DiscoveryConfigsAreJsonWithWhatHomeAssistantRequires) {
    StartBroker();
    Write(Running(78.2));
    const auto live = Subscribe("homeassistant/#");
    const auto program = StartMqtt(Arguments());
    const mqtt::Identity identity{kPrefix, mqtt::NodeOf(kPrefix), mqtt::ColumnOf(kPrefix), "", ""};
    const auto configs = mqtt::DiscoveryMessages(identity, Running(78.2));
    ASSERT_TRUE(live->WaitFor([&](const ReceivedMessage&) { return live->Messages().size() >= configs.size(); }))
        << program->Stderr();
    // Whoever subscribes later gets them from the broker, but for the empty ones, which
    // remove what this column has not.
    const auto kept = std::count_if(configs.begin(), configs.end(), [](const auto& m) { return !m.payload.empty(); });
    EXPECT_LT(kept, static_cast<std::ptrdiff_t>(configs.size()));
    const auto subscriber = Subscribe("homeassistant/#");
    ASSERT_TRUE(subscriber->WaitFor([&](const ReceivedMessage&) {
        return static_cast<std::ptrdiff_t>(subscriber->Messages().size()) >= kept;
    }));

    std::set<QString> uniqueIds;
    std::set<std::string> components;
    for (const ReceivedMessage& message : subscriber->Messages()) {
        SCOPED_TRACE(message.topic + " " + message.payload);
        EXPECT_TRUE(message.retained);
        QJsonParseError error{};
        const QJsonObject config = QJsonDocument::fromJson(QByteArray::fromStdString(message.payload), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError);
        const std::string component = message.topic.substr(14, message.topic.find('/', 14) - 14);
        components.insert(component);
        EXPECT_TRUE(message.topic.ends_with("/config"));
        EXPECT_FALSE(config["unique_id"].toString().isEmpty());
        EXPECT_TRUE(uniqueIds.insert(config["unique_id"].toString()).second);
        EXPECT_FALSE(config["device"]["identifiers"].toArray().isEmpty());
        EXPECT_FALSE(config["origin"]["name"].toString().isEmpty());
        EXPECT_EQ(config["availability_topic"].toString().toStdString(), Topic("availability"));
        EXPECT_FALSE(config["state_topic"].toString().isEmpty());
        if (component == "event") {
            EXPECT_EQ(config["event_types"].toArray().size(), 1);
        } else {
            EXPECT_EQ(config["state_topic"].toString().toStdString(), Topic("state"));
            EXPECT_FALSE(config["value_template"].toString().isEmpty());
        }
    }
    EXPECT_EQ(components, (std::set<std::string>{"binary_sensor", "event", "sensor"}));
}

// The ids Home Assistant keeps its entities by come out the same at every start, from
// the same data directory with the default topics.
TEST_F(MqttRun, TheEntitiesIdsAreTheSameAtEveryStart) {
    StartBroker();
    StatusSnapshot snapshot = Running(78.2);
    snapshot.heaterPermitted = false;
    Write(snapshot);
    const auto idsOfAStart = [&] {
        const auto live = Subscribe("homeassistant/#");
        std::vector<std::string> arguments = Arguments();
        arguments.resize(arguments.size() - 2);  // without --topic-prefix
        const auto program = StartMqtt(arguments);
        std::map<std::string, std::pair<QString, QString>> ids;
        const std::size_t expected = mqtt::DiscoveryMessages({}, snapshot).size();
        const auto published = [&] {
            std::vector<ReceivedMessage> messages = live->Messages();
            std::erase_if(messages, [](const ReceivedMessage& m) { return m.retained; });  // of the start before
            return messages;
        };
        EXPECT_TRUE(live->WaitFor([&](const ReceivedMessage&) { return published().size() >= expected; }))
            << program->Stderr();
        for (const ReceivedMessage& message : published()) {
            const QJsonObject config = JsonOf(message.payload);
            ids[message.topic] = {config["unique_id"].toString(), config["default_entity_id"].toString()};
        }
        program->Signal(SIGTERM);
        EXPECT_EQ(program->ExitStatus(), 0);
        return ids;
    };
    const auto first = idsOfAStart();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(idsOfAStart(), first);
}

TEST_F(MqttRun, HomeAssistantBackOnlineGetsTheConfigsAgain) {
    StartBroker();
    const auto subscriber = Subscribe("homeassistant/#");
    const auto program = StartWithConfigs(*subscriber);
    const std::string packing = PackingConfigTopic();
    const std::size_t before = subscriber->On(packing).size();
    subscriber->Publish(mqtt::kHomeAssistantStatusTopic, "online");
    EXPECT_TRUE(subscriber->WaitFor([&](const ReceivedMessage&) { return subscriber->On(packing).size() > before; }));
}

TEST_F(MqttRun, AStateChangeReachesASubscriber) {
    const auto [subscriber, program] = StartOnline(std::string(kPrefix) + "/#");

    const StatusSnapshot changed = Running(78.4);
    Write(changed);
    ASSERT_TRUE(Shows(*subscriber, changed)) << program->Stderr();
    EXPECT_EQ(JsonOf(subscriber->On(Topic("state")).back().payload)["packing_c"].toDouble(), 78.4);
}

// Started with standard descriptors closed, the program must not give their numbers to
// what it opens (the directory's watch, the broker's connection): its stderr would write
// into the connection. It runs, its state reaches the broker, and SIGTERM ends it.
TEST_F(MqttRun, WithStandardDescriptorsClosedTheStateReachesTheBroker) {
    StartBroker();
    const auto subscriber = Subscribe(Topic("state"));
    for (const ClosedDescriptors& closed : kClosedDescriptors) {
        SCOPED_TRACE(closed.name);
        const StatusSnapshot snapshot = Running(70.0 + programs_);
        Write(snapshot);
        const auto program = StartMqtt(Arguments(), [&] { CloseDescriptors(closed.descriptors); });
        EXPECT_TRUE(Shows(*subscriber, snapshot));
        for (const int descriptor : closed.descriptors) {
            EXPECT_EQ(DescriptorTarget(program->Pid(), descriptor), "/dev/null") << descriptor;
        }
        program->Signal(SIGTERM);
        EXPECT_EQ(program->ExitStatus(), 0);
    }
}

TEST_F(MqttRun, AvailabilityGoesOfflineByTheWillWhenKilled) {
    const auto [subscriber, program] = StartOnline(Topic("availability"));
    program->Signal(SIGKILL);
    EXPECT_TRUE(subscriber->WaitForPayload(Topic("availability"), "offline"));
}

TEST_F(MqttRun, AvailabilityGoesOfflineWhenOtborEndsOrTheFileGrowsOld) {
    const auto [subscriber, program] = StartOnline(Topic("availability"));

    StatusSnapshot ended = Running(78.2);
    ended.running = false;
    Write(ended);
    ASSERT_TRUE(subscriber->WaitForPayload(Topic("availability"), "offline"));

    // A hung otbor writes nothing more: three periods later it counts as gone.
    StatusSnapshot shortPeriods = Running(78.2);
    shortPeriods.periodMs = 100;
    Write(shortPeriods);
    ASSERT_TRUE(subscriber->WaitForPayload(Topic("availability"), "online"));
    EXPECT_TRUE(subscriber->WaitForPayload(Topic("availability"), "offline"));
    EXPECT_TRUE(program->Running());
}

TEST_F(MqttRun, AProblemGivesItsEventOnce) {
    const auto [subscriber, program] = StartOnline(std::string(kPrefix) + "/#");

    const StatusSnapshot faulty = WithValveFault(Running(78.3));
    Write(faulty);
    ASSERT_TRUE(Shows(*subscriber, faulty));
    StatusSnapshot stillFaulty = WithValveFault(Running(78.4));
    Write(stillFaulty);
    StatusSnapshot last = WithValveFault(Running(78.5));
    Write(last);
    ASSERT_TRUE(Shows(*subscriber, last));

    const auto events = subscriber->On(Topic("event/valve_fault"));
    ASSERT_EQ(events.size(), 1u);
    const QJsonObject event = JsonOf(events.front().payload);
    EXPECT_EQ(event["event_type"].toString(), "valve_fault");
    EXPECT_EQ(event["time"].toString(), faulty.time.toUTC().toString(Qt::ISODateWithMs));
    EXPECT_EQ(event["text"].toString(), "Нет связи с клапаном");
    EXPECT_FALSE(events.front().retained);
    EXPECT_TRUE(subscriber->On(Topic("event/alarm_reached")).empty());
}

TEST_F(MqttRun, ARestartedBrokerGetsEverythingAgain) {
    PrivateBroker& broker = StartBroker();
    const auto program = ConnectedThenCutOff(broker);
    ASSERT_TRUE(program->Said("нет связи с брокером")) << program->Stderr();
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(program->Said("соединено с брокером", 2)) << program->Stderr();
    // One line for the loss, none for the attempts while the broker was away.
    EXPECT_EQ(program->Times("нет связи с брокером"), 1) << program->Stderr();
    const auto subscriber = Subscribe("#");
    EXPECT_TRUE(subscriber->WaitForPayload(Topic("availability"), "online")) << program->Stderr();
    const auto state = subscriber->WaitFor([](const ReceivedMessage& m) { return m.topic == Topic("state"); });
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->retained);
    EXPECT_EQ(JsonOf(state->payload)["packing_c"].toDouble(), 78.2);
    EXPECT_TRUE(subscriber->WaitFor([](const ReceivedMessage& m) {
        return m.topic.starts_with("homeassistant/sensor/") && m.retained;
    }));
}

TEST_F(MqttRun, EventsOfAnOutageFollowItInOrderWithTheirTimes) {
    PrivateBroker& broker = StartBroker(true);
    const std::string sessionId = "phone";
    Subscribe(Topic("event/#"), sessionId).reset();  // the broker keeps the phone's session
    const auto program = ConnectedThenCutOff(broker);
    ASSERT_TRUE(program->Said("нет связи с брокером")) << program->Stderr();
    const StatusSnapshot faulty = WithValveFault(Running(78.3));
    Write(faulty);
    ASSERT_TRUE(program->Said("после соединения с брокером")) << program->Stderr();
    StatusSnapshot reached = WithValveFault(Running(78.4));
    reached.alarm = {true, true, 500, 501, "00:00:00"};
    reached.time = faulty.time.addMSecs(2500);
    Write(reached);
    ASSERT_TRUE(program->Said("после соединения с брокером", 2)) << program->Stderr();
    ASSERT_TRUE(broker.Start());

    const auto phone = Subscribe(Topic("event/#"), sessionId);
    ASSERT_TRUE(phone->WaitFor([](const ReceivedMessage& m) { return m.topic == Topic("event/alarm_reached"); }))
        << program->Stderr();
    const auto events = phone->Messages();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].topic, Topic("event/valve_fault"));
    EXPECT_EQ(JsonOf(events[0].payload)["time"].toString(), faulty.time.toUTC().toString(Qt::ISODateWithMs));
    EXPECT_EQ(JsonOf(events[1].payload)["time"].toString(), reached.time.toUTC().toString(Qt::ISODateWithMs));
}

TEST_F(MqttRun, RefusedConnectionsAreToldAndSurvived) {
    StartBroker();
    Write(Running(78.2));
    const int nobody = FreePort();
    struct Case {
        const char* name;
        std::function<std::vector<std::string>()> arguments;
        const char* line;
    };
    const Case cases[] = {
        {"a wrong password", [&] { return Arguments("wrong"); }, "не принял имя пользователя или пароль"},
        {"a wrong authority", [&] { return Arguments("", &certificates_.otherCa); }, "не установлено TLS-соединение"},
        {"no broker",
         [&] {
             auto arguments = Arguments();
             arguments[3] = "127.0.0.1:" + std::to_string(nobody);
             return arguments;
         },
         "нет связи с брокером 127.0.0.1:" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto program = StartMqtt(c.arguments());
        EXPECT_TRUE(program->Said(c.line)) << program->Stderr();
        EXPECT_TRUE(program->Running());
        program->Signal(SIGTERM);
        EXPECT_EQ(program->ExitStatus(), 0) << program->Stderr();
    }
}

// A "broker" that takes every connection and closes it at once, counting them; on a
// free port, or on `port`.
class ClosingListener {
public:
    explicit ClosingListener(int port = 0) : port_(port), socket_(BoundLoopbackSocket(port_)) {
        ::listen(socket_, 8);
        thread_ = std::thread([this] {
            for (int client; (client = ::accept(socket_, nullptr, nullptr)) >= 0;) {
                ::close(client);
                ++accepted_;
            }
        });
    }
    ~ClosingListener() {
        ::shutdown(socket_, SHUT_RDWR);
        thread_.join();
        ::close(socket_);
    }
    int Port() const { return port_; }
    int Accepted() const { return accepted_; }

private:
    int port_;  // before the socket, which sets it
    int socket_;
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

TEST_F(MqttRun, AttemptsThatFailAlikeAreToldOnce) {
    const ClosingListener listener;
    Write(Running(78.2));
    const auto program = StartMqtt({"--dir", dataDir_.string(), "--broker", "127.0.0.1:" + std::to_string(listener.Port())});
    ASSERT_TRUE(otbor::testing::WaitFor([&] { return listener.Accepted() >= 3; }, 20s)) << program->Stderr();
    EXPECT_EQ(program->Times("нет связи с брокером"), 1) << program->Stderr();
    EXPECT_TRUE(program->Running());
}

// A pipe where the status file lies (otbor gone, someone's mkfifo) is told once and
// passed over: the program goes on following the directory, takes the next file otbor
// writes, and ends on SIGTERM as ever.
TEST_F(MqttRun, APipeAtTheStatusFileIsToldOnceAndPassedOver) {
    StartBroker();
    const auto subscriber = Subscribe(Topic("availability"));
    ASSERT_EQ(mkfifo((dataDir_ / kStatusFileName).c_str(), 0600), 0);
    const auto program = StartMqtt(Arguments());
    const std::string refusal = "otbor-mqtt: файл состояния " + (dataDir_ / kStatusFileName).string() +
                                " не читается: это канал (FIFO), а не обычный файл";
    ASSERT_TRUE(program->Said(refusal)) << program->Stderr();

    Write(Running(78.2));  // renamed over the pipe
    EXPECT_TRUE(subscriber->WaitForPayload(Topic("availability"), "online")) << program->Stderr();
    program->Signal(SIGTERM);
    EXPECT_EQ(program->ExitStatus(), 0) << program->Stderr();
    EXPECT_EQ(program->Times(refusal), 1) << program->Stderr();
}

// A password file that is a pipe ends the start at once, as any other that cannot be read.
TEST_F(MqttRun, APipeAsThePasswordFileEndsTheStartWithStatusTwo) {
    const fs::path pipe = scratch_ / "password-pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const auto program =
        StartMqtt({"--dir", dataDir_.string(), "--username", kUser, "--password-file", pipe.string()});
    EXPECT_EQ(program->ExitStatus(), 2);
    EXPECT_NE(program->Stderr().find("файл пароля " + pipe.string() +
                                     " не читается: это канал (FIFO), а не обычный файл"),
              std::string::npos)
        << program->Stderr();
}

// The program itself, not only its parser, ends with status 2 and the line, before it
// reaches for any broker.
TEST_F(MqttRun, ABadSettingEndsTheProgramWithStatusTwo) {
    WriteFile(dataDir_ / "otbor-mqtt.conf", "password = s3cret-pass\n");
    const auto program = StartMqtt({"--dir", dataDir_.string()});
    EXPECT_EQ(program->ExitStatus(), 2);
    EXPECT_NE(program->Stderr().find("пароль в файле настроек не принимается"), std::string::npos)
        << program->Stderr();
}

// Each TLS refusal says its own cause, found by a handshake of otbor-mqtt's own: the
// broker's certificate from another authority, for another name, expired; the client's
// certificate unknown to the broker, or none where the broker wants one.
TEST_F(MqttRun, EachTlsRefusalNamesItsCause) {
    struct Case {
        const char* name;
        fs::path brokerCertificate;  // empty: the usual one
        std::function<std::vector<std::string>()> arguments;
        const char* cause;
    };
    const auto withClient = [&](const fs::path& cert, const fs::path& key) {
        auto arguments = Arguments();
        for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
            if (arguments[i] == "--tls-cert") arguments[i + 1] = cert.string();
            if (arguments[i] == "--tls-key") arguments[i + 1] = key.string();
        }
        return arguments;
    };
    const auto withoutClient = [&] {
        auto arguments = Arguments();
        const auto cert = std::find(arguments.begin(), arguments.end(), "--tls-cert");
        arguments.erase(cert, cert + 4);  // the certificate and the key
        return arguments;
    };
    const Case cases[] = {
        {"an authority that signed not the broker's", {}, [&] { return Arguments("", &certificates_.otherCa); },
         "сертификат брокера подписан не удостоверяющим центром из"},
        {"a certificate for another name", certificates_.wrongNameCert, [&] { return Arguments(); },
         "сертификат брокера выдан не на адрес 127.0.0.1"},
        {"an expired certificate", certificates_.expiredCert, [&] { return Arguments(); },
         "срок сертификата брокера истёк 02.01.2020"},
        {"a client's certificate the broker does not know", {},
         [&] { return withClient(certificates_.strangerCert, certificates_.strangerKey); },
         "брокер не принял сертификат клиента"},
        {"no client's certificate where one is wanted", {}, withoutClient, "брокер требует сертификат клиента"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrokerOptions options = TlsWithPassword();
        options.certificate = c.brokerCertificate;
        StartBroker(options);
        const auto program = StartMqtt(c.arguments());
        EXPECT_TRUE(program->Said(std::string("не установлено TLS-соединение: ") + c.cause)) << program->Stderr();
        EXPECT_TRUE(program->Running());
    }
}

// However long the broker was away, otbor-mqtt is back within a few seconds of its
// return: a broker that cannot be reached is tried every five seconds at most.
TEST_F(MqttRun, AfterALongOutageTheBrokerIsReachedWithinSecondsOfItsReturn) {
    PrivateBroker& broker = StartBroker();
    const auto program = ConnectedThenCutOff(broker);
    ASSERT_TRUE(program->Said("нет связи с брокером")) << program->Stderr();
    {
        // The port answers and hangs up, so that the attempts can be counted: two
        // connections each (the reach and the library's), five attempts, by which the
        // delay has grown as far as it grows.
        const ClosingListener goingDown(broker.Port());
        ASSERT_TRUE(otbor::testing::WaitFor([&] { return goingDown.Accepted() >= 10; }, 40s)) << program->Stderr();
    }
    ASSERT_TRUE(broker.Start());
    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(program->Said("соединено с брокером", 2)) << program->Stderr();
    EXPECT_LT(std::chrono::steady_clock::now() - back, 7s) << "the delay stops at five seconds";
}

// However often Home Assistant says it is back, the configs go at most once in ten
// seconds: 50 "online" give no more than the one at once and the one after the wait.
TEST_F(MqttRun, HomeAssistantSayingOnlineOftenGetsTheConfigsSpacedOut) {
    StartBroker();
    const auto subscriber = Subscribe("#");
    const auto program = StartWithConfigs(*subscriber);
    const std::string packing = PackingConfigTopic();
    const std::size_t before = subscriber->On(packing).size();
    for (int online = 0; online < 50; ++online) subscriber->Publish(mqtt::kHomeAssistantStatusTopic, "online");
    ASSERT_TRUE(subscriber->WaitFor([&](const ReceivedMessage&) { return subscriber->On(packing).size() > before; }));
    // What otbor-mqtt sends after this came after all the onlines' answers.
    const StatusSnapshot later = Running(78.9);
    Write(later);
    ASSERT_TRUE(Shows(*subscriber, later));
    EXPECT_LE(subscriber->On(packing).size(), before + 2);
}

// An event is told to whoever listens when it happens; a phone that subscribes later
// gets what the broker keeps (the state), never an old alarm for a new one.
TEST_F(MqttRun, AnEventIsNotKeptForASubscriberThatComesLater) {
    const auto [subscriber, program] = StartOnline(std::string(kPrefix) + "/#");
    Write(WithValveFault(Running(78.3)));
    ASSERT_TRUE(subscriber->WaitFor([](const ReceivedMessage& m) { return m.topic == Topic("event/valve_fault"); }))
        << program->Stderr();
    const auto later = Subscribe(std::string(kPrefix) + "/#");
    // Sent after its subscription, this comes after everything the broker kept for it.
    ASSERT_TRUE(later->PublishAcknowledged(Topic("test/after"), "after"));
    ASSERT_TRUE(later->WaitFor([](const ReceivedMessage& m) { return m.topic == Topic("test/after"); }));
    EXPECT_FALSE(later->On(Topic("state")).empty()) << "what the broker keeps did come";
    EXPECT_TRUE(later->On(Topic("event/valve_fault")).empty()) << "the event was kept";
}

}  // namespace
