// The phone's button «Остановить нагрев и отбор» through a real Mosquitto with a
// password, TLS and an access list that lets the operator's account alone publish on the
// command topic: a press reaches otbor's data directory once, whatever the broker keeps
// or sends again, and nothing else does.

#include <gtest/gtest.h>
#include <signal.h>

#include <variant>

#include "common/phone_stop_file.h"
#include "mqtt/home_assistant.h"
#include "tests/mqtt/mqtt_run.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {
namespace {

using namespace std::chrono_literals;
using Marks = std::vector<std::string>;

const BrokerAccount kOperator{"operator", "operators-pass"};
const BrokerAccount kVisitor{"visitor", "visitors-pass"};

// As the manual gives it (docs/ru/phone.md, «Остановка с телефона»): otbor-mqtt writes its own topics and reads the command; the
// operator's account (Home Assistant's) reads all and alone publishes the command.
std::string AccessList() {
    const std::string prefix = kPrefix;
    return "user " + std::string(kUser) + "\n" +
           "topic write " + prefix + "/state\n"
           "topic write " + prefix + "/availability\n"
           "topic write " + prefix + "/event/#\n"
           "topic read " + prefix + "/command/stop\n"
           "topic readwrite homeassistant/#\n"
           "\n"
           "user " + kOperator.user + "\n"
           "topic read otbor/#\n"
           "topic write otbor/+/command/stop\n"
           "topic readwrite homeassistant/#\n"
           "\n"
           "user " + kVisitor.user + "\n"
           "topic read otbor/#\n";
}

class PhoneButtonRun : public MqttRun {
protected:
    void StartGuardedBroker() {
        BrokerOptions options = TlsWithPassword();
        options.moreAccounts = {kOperator, kVisitor};
        options.acl = AccessList();
        StartBroker(options);
    }

    // otbor-mqtt once its subscriptions are in place: Home Assistant's "online" answered.
    std::unique_ptr<MqttProgram> StartListening(MqttSubscriber& phone) {
        auto program = StartMqtt(Arguments());
        const std::string button = "homeassistant/button/" + mqtt::NodeOf(kPrefix) + "/stop/config";
        EXPECT_TRUE(phone.WaitFor([&](const ReceivedMessage& m) { return m.topic == button; })) << program->Stderr();
        return program;
    }

    Marks MarksNow() const {
        const auto read = ReadPhoneStops(dataDir_);
        return std::holds_alternative<Marks>(read) ? std::get<Marks>(read) : Marks{"unreadable"};
    }

    std::string Command() const { return Topic("command/stop"); }
};

// A press of another account is dropped by the broker; only the operator's reaches otbor.
TEST_F(PhoneButtonRun, OnlyTheOperatorsAccountCanPress) {
    StartGuardedBroker();
    StatusSnapshot snapshot = Running(78.2);
    snapshot.heaterPermitted = true;
    Write(snapshot);
    const auto phone = SubscribeAs(kOperator, "homeassistant/#");
    const auto program = StartListening(*phone);
    for (const BrokerAccount& account : {kVisitor, BrokerAccount{kUser, kPassword}}) {
        SCOPED_TRACE(account.user);
        const auto other = SubscribeAs(account, "otbor/none");
        ASSERT_TRUE(other->PublishAcknowledged(Command(), "STOP by-" + account.user));
    }
    ASSERT_TRUE(phone->PublishAcknowledged(Command(), "STOP by-operator"));
    ASSERT_TRUE(program->Said("метка by-operator")) << program->Stderr();
    EXPECT_EQ(MarksNow(), Marks{"by-operator"});
    EXPECT_EQ(program->Stderr().find("by-visitor"), std::string::npos) << program->Stderr();
    EXPECT_EQ(program->Stderr().find("by-column"), std::string::npos) << program->Stderr();
}

// A press kept by the broker acts once: when it comes, and not again at the next
// start of otbor-mqtt, which the broker gives it to once more.
TEST_F(PhoneButtonRun, ARetainedPressActsOnceAcrossRestarts) {
    StartGuardedBroker();
    Write(Running(78.2));
    const auto phone = SubscribeAs(kOperator, "homeassistant/#");
    auto program = StartListening(*phone);
    ASSERT_TRUE(phone->PublishAcknowledged(Command(), "STOP kept-press", true));
    ASSERT_TRUE(program->Said("метка kept-press): передано otbor")) << program->Stderr();
    const std::string handedOn = ReadFile(dataDir_ / kPhoneStopFileName);
    program->Signal(SIGTERM);
    ASSERT_EQ(program->ExitStatus(), 0);

    program = StartMqtt(Arguments());
    ASSERT_TRUE(program->Said("с меткой kept-press уже передано otbor")) << program->Stderr();
    EXPECT_EQ(ReadFile(dataDir_ / kPhoneStopFileName), handedOn) << "nothing new for otbor";
}

// Anything but a press with its mark is refused, said in the journal, and never
// reaches otbor.
TEST_F(PhoneButtonRun, AMalformedMessageIsRefusedAndSaid) {
    StartGuardedBroker();
    Write(Running(78.2));
    const auto phone = SubscribeAs(kOperator, "homeassistant/#");
    const auto program = StartListening(*phone);
    const std::pair<std::string, const char*> cases[] = {
        {"PRESS", "отклонена: «PRESS»"},
        {"STOP", "отклонена: «STOP» — в нём нет метки нажатия"},
        {"START 1", "отклонена: «START 1»"},
        {"STOP a\x01" "b", "отклонена: «STOP a b»"},
    };
    for (const auto& [payload, said] : cases) {
        SCOPED_TRACE(payload);
        ASSERT_TRUE(phone->PublishAcknowledged(Command(), payload));
        EXPECT_TRUE(program->Said(said)) << program->Stderr();
    }
    EXPECT_FALSE(std::filesystem::exists(dataDir_ / kPhoneStopFileName));
}

}  // namespace
}  // namespace otbor::testing
