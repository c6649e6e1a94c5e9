#pragma once

// The fixture of the tests of otbor-mqtt against a real Mosquitto of the tests' own,
// over TLS with a password, as a phone's Home Assistant would see it.

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/status_file.h"
#include "mqtt/home_assistant.h"
#include "tests/mqtt/mqtt_program.h"
#include "tests/mqtt/mqtt_subscriber.h"
#include "tests/mqtt/private_broker.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace otbor::testing {

namespace fs = std::filesystem;

inline constexpr char kPrefix[] = "otbor/test-column";
inline constexpr char kUser[] = "column";
inline constexpr char kPassword[] = "s3cret-pass";

inline QJsonObject JsonOf(const std::string& payload) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

inline std::string Topic(const char* tail) { return std::string(kPrefix) + "/" + tail; }

inline StatusSnapshot Running(double packing) {
    StatusSnapshot snapshot;
    snapshot.version = "1.2.0";
    snapshot.time = QDateTime::currentDateTimeUtc();
    snapshot.packingC = packing;
    snapshot.alarm.volumeMl = 500;
    snapshot.alarm.collectedMl = 0;
    snapshot.alarm.timeLeft = "99:99:99";
    return snapshot;
}

inline StatusSnapshot WithValveFault(StatusSnapshot snapshot) {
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
        BrokerOptions options = TlsWithPassword();
        options.persistent = persistent;
        return StartBroker(options);
    }
    // A broker's TLS listener that wants the client's certificate, and otbor-mqtt's account.
    static BrokerOptions TlsWithPassword() {
        BrokerOptions options;
        options.tls = true;
        options.user = kUser;
        options.password = kPassword;
        return options;
    }
    // A broker of `options`, in a folder of its own.
    PrivateBroker& StartBroker(const BrokerOptions& options) {
        ++brokers_;
        broker_ = std::make_unique<PrivateBroker>(scratch_ / ("broker-" + std::to_string(brokers_)), options,
                                                  certificates_);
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
        return SubscribeAs({kUser, kPassword}, subscription, clientId);
    }
    std::unique_ptr<MqttSubscriber> SubscribeAs(const BrokerAccount& account, const std::string& subscription,
                                                const std::string& clientId = "") {
        auto subscriber = std::make_unique<MqttSubscriber>(
            broker_->Port(), subscription,
            MqttSubscriber::Login{account.user, account.password, &certificates_, clientId});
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

    // otbor-mqtt on a fresh status file, once it was connected to `broker` and the broker
    // has gone away; the test waits for it to say so.
    std::unique_ptr<MqttProgram> ConnectedThenCutOff(PrivateBroker& broker) {
        Write(Running(78.2));
        auto program = StartMqtt(Arguments());
        EXPECT_TRUE(program->Said("соединено с брокером")) << program->Stderr();
        broker.Stop();
        return program;
    }

    static std::string PackingConfigTopic() {
        return "homeassistant/sensor/" + mqtt::NodeOf(kPrefix) + "/packing/config";
    }
    // otbor-mqtt on a fresh status file, once `subscriber` has its first configs.
    std::unique_ptr<MqttProgram> StartWithConfigs(const MqttSubscriber& subscriber) {
        Write(Running(78.2));
        auto program = StartMqtt(Arguments());
        EXPECT_TRUE(subscriber.WaitFor([](const ReceivedMessage& m) { return m.topic == PackingConfigTopic(); }))
            << program->Stderr();
        return program;
    }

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
    int brokers_ = 0;
};


}  // namespace otbor::testing
