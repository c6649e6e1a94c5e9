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

#include <functional>
#include <memory>
#include <atomic>
#include <set>
#include <thread>

#include "common/status_file.h"
#include "mqtt/home_assistant.h"
#include "tests/mqtt/mqtt_program.h"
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

constexpr char kPrefix[] = "otbor/test-column";
constexpr char kUser[] = "column";
constexpr char kPassword[] = "s3cret-pass";

QJsonObject JsonOf(const std::string& payload) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

std::string Topic(const char* tail) { return std::string(kPrefix) + "/" + tail; }

StatusSnapshot Running(double packing) {
    StatusSnapshot snapshot;
    snapshot.version = "1.2.0";
    snapshot.time = QDateTime::currentDateTimeUtc();
    snapshot.packingC = packing;
    snapshot.alarm.volumeMl = 500;
    snapshot.alarm.collectedMl = 0;
    snapshot.alarm.timeLeft = "99:99:99";
    return snapshot;
}

StatusSnapshot WithValveFault(StatusSnapshot snapshot) {
    snapshot.problems.push_back({"valve", "red", "Нет связи с клапаном", "клапан не открывается: порт не отвечает"});
    return snapshot;
}

class MqttRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<ScratchDirectory>();
        ASSERT_TRUE(MakeCertificates(folder_->Path(), certificates_));
    }
    static void TearDownTestSuite() { folder_.reset(); }

    void SetUp() override {
        dataDir_ = scratch_ / "data";
        fs::create_directories(dataDir_);
        passwordFile_ = scratch_ / "password";
        WriteFile(passwordFile_, std::string(kPassword) + "\n");
        chmod(passwordFile_.c_str(), 0600);
    }

    PrivateBroker& StartBroker(bool persistent = false) {
        broker_ = std::make_unique<PrivateBroker>(scratch_ / "broker",
                                                  BrokerOptions{true, kUser, kPassword, persistent}, certificates_);
        EXPECT_TRUE(broker_->Start()) << broker_->Log();
        return *broker_;
    }

    std::vector<std::string> Arguments(const std::string& password = "", const fs::path* ca = nullptr) const {
        fs::path passwordFile = passwordFile_;
        if (!password.empty()) {
            passwordFile = scratch_ / "other-password";
            WriteFile(passwordFile, password);
            chmod(passwordFile.c_str(), 0600);
        }
        return {"--dir", dataDir_.string(), "--broker", broker_->Address(), "--username", kUser,
                "--password-file", passwordFile.string(), "--tls-ca", (ca ? *ca : certificates_.ca).string(),
                "--tls-cert", certificates_.clientCert.string(), "--tls-key", certificates_.clientKey.string(),
                "--topic-prefix", kPrefix};
    }

    std::unique_ptr<MqttProgram> StartMqtt(const std::vector<std::string>& arguments,
                                           const std::function<void()>& inChild = {}) {
        ++programs_;
        return std::make_unique<MqttProgram>(arguments, scratch_ / ("mqtt-stderr-" + std::to_string(programs_)),
                                             inChild);
    }

    std::unique_ptr<MqttSubscriber> Subscribe(const std::string& subscription, const std::string& clientId = "") {
        auto subscriber = std::make_unique<MqttSubscriber>(
            broker_->Port(), subscription, MqttSubscriber::Login{kUser, kPassword, &certificates_, clientId});
        EXPECT_TRUE(subscriber->Subscribed()) << broker_->Log();
        return subscriber;
    }

    struct OnlineRun {
        std::unique_ptr<MqttSubscriber> subscriber;
        std::unique_ptr<MqttProgram> program;
    };
    // The broker, a subscriber of `subscription`, and otbor-mqtt on a fresh status file,
    // once the subscriber has heard it come online.
    OnlineRun StartOnline(const std::string& subscription) {
        StartBroker();
        OnlineRun run{Subscribe(subscription), nullptr};
        Write(Running(78.2));
        run.program = StartMqtt(Arguments());
        EXPECT_TRUE(run.subscriber->WaitForPayload(Topic("availability"), "online")) << run.program->Stderr();
        return run;
    }

    void Write(const StatusSnapshot& snapshot) const { ASSERT_FALSE(WriteStatusFile(dataDir_, snapshot)); }

    // Waits until the state topic shows `snapshot`, which also means that everything
    // written before it has been dealt with.
    static bool Shows(const MqttSubscriber& subscriber, const StatusSnapshot& snapshot) {
        return subscriber
            .WaitFor([&](const ReceivedMessage& message) {
                return message.topic == Topic("state") &&
                       JsonOf(message.payload)["time"] ==
                           QJsonValue(snapshot.time.toUTC().toString(Qt::ISODateWithMs));
            })
            .has_value();
    }

    static std::unique_ptr<ScratchDirectory> folder_;
    static TestCertificates certificates_;
    ScratchDirectory scratch_;
    fs::path dataDir_, passwordFile_;
    std::unique_ptr<PrivateBroker> broker_;
    int programs_ = 0;
};

std::unique_ptr<ScratchDirectory> MqttRun::folder_;
TestCertificates MqttRun::certificates_;

TEST_F(MqttRun, DiscoveryConfigsAreJsonWithWhatHomeAssistantRequires) {
    StartBroker();
    Write(Running(78.2));
    const auto live = Subscribe("homeassistant/#");
    const auto program = StartMqtt(Arguments());
    const mqtt::Identity identity{kPrefix, mqtt::NodeOf(kPrefix), "", ""};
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

TEST_F(MqttRun, HomeAssistantBackOnlineGetsTheConfigsAgain) {
    StartBroker();
    Write(Running(78.2));
    const auto subscriber = Subscribe("homeassistant/#");
    const auto program = StartMqtt(Arguments());
    const std::string packing = "homeassistant/sensor/" + mqtt::NodeOf(kPrefix) + "/packing/config";
    ASSERT_TRUE(subscriber->WaitFor([&](const ReceivedMessage& m) { return m.topic == packing; }))
        << program->Stderr();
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
    Write(Running(78.2));
    const auto program = StartMqtt(Arguments());
    ASSERT_TRUE(program->Said("соединено с брокером")) << program->Stderr();

    broker.Stop();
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
    Write(Running(78.2));
    const auto program = StartMqtt(Arguments());
    ASSERT_TRUE(program->Said("соединено с брокером")) << program->Stderr();

    broker.Stop();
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

// A "broker" that takes every connection and closes it at once, counting them.
class ClosingListener {
public:
    ClosingListener() : socket_(BoundLoopbackSocket(port_)) {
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
    int port_ = 0;  // before the socket, which sets it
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

}  // namespace
