// The settings otbor-mqtt takes from its command line and its settings file, and every
// one it refuses: status 2 and a line that names the setting.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <variant>

#include "mqtt/mqtt_command_line.h"
#include "tests/support/file_contents.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using namespace otbor;
using namespace otbor::mqtt;
using otbor::testing::ScratchDirectory;
using otbor::testing::WriteFile;

class MqttCommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(scratch_ / "password", "secret\n");
        chmod((scratch_ / "password").c_str(), 0600);
        WriteFile(scratch_ / "open-password", "secret\n");
        chmod((scratch_ / "open-password").c_str(), 0640);
        WriteFile(scratch_ / "ca.crt", "");
        mkfifo((scratch_ / "ca-pipe").c_str(), 0600);
    }

    std::variant<MqttSettings, EarlyExit> Parse(QStringList arguments) const {
        arguments.prepend(QString::fromStdString(scratch_.Path().string()));
        arguments.prepend("--dir");
        arguments.prepend("otbor-mqtt");
        return ParseCommandLine(arguments);
    }

    QString File(const char* name) const { return QString::fromStdString((scratch_ / name).string()); }

    ScratchDirectory scratch_;
};

TEST_F(MqttCommandLine, DefaultsAreStablePerDirectoryAndTheFileFillsIn) {
    const auto first = Parse({});
    const auto again = Parse({});
    ASSERT_TRUE(std::holds_alternative<MqttSettings>(first));
    const MqttSettings& settings = std::get<MqttSettings>(first);
    EXPECT_EQ(settings.broker.host, "localhost");
    EXPECT_EQ(settings.broker.port, 1883);
    EXPECT_TRUE(settings.identity.prefix.starts_with("otbor/"));
    EXPECT_EQ(settings.identity.prefix, std::get<MqttSettings>(again).identity.prefix);
    EXPECT_EQ(settings.broker.clientId, std::get<MqttSettings>(again).broker.clientId);

    ScratchDirectory other;
    const auto elsewhere = ParseCommandLine({"otbor-mqtt", "--dir", QString::fromStdString(other.Path().string())});
    EXPECT_NE(std::get<MqttSettings>(elsewhere).identity.prefix, settings.identity.prefix);

    WriteFile(scratch_ / "otbor-mqtt.conf",
              "# the house broker\nbroker = 192.168.1.10:1884\nusername = column\npassword-file = " +
                  (scratch_ / "password").string() + "\ntopic-prefix = home/column\n");
    const auto fromFile = Parse({"--topic-prefix", "shed/column"});
    ASSERT_TRUE(std::holds_alternative<MqttSettings>(fromFile));
    const MqttSettings& filled = std::get<MqttSettings>(fromFile);
    EXPECT_EQ(filled.broker.host, "192.168.1.10");
    EXPECT_EQ(filled.broker.port, 1884);
    EXPECT_EQ(filled.broker.password, "secret");
    EXPECT_EQ(filled.identity.prefix, "shed/column");  // the command line wins
}

TEST_F(MqttCommandLine, TlsTakesItsOwnPort) {
    const auto parsed = Parse({"--tls-ca", File("ca.crt"), "--broker", "broker.lan"});
    ASSERT_TRUE(std::holds_alternative<MqttSettings>(parsed));
    EXPECT_EQ(std::get<MqttSettings>(parsed).broker.port, 8883);
    const auto bracketed = Parse({"--broker", "[::1]:1999"});
    ASSERT_TRUE(std::holds_alternative<MqttSettings>(bracketed));
    EXPECT_EQ(std::get<MqttSettings>(bracketed).broker.host, "::1");
    EXPECT_EQ(std::get<MqttSettings>(bracketed).broker.port, 1999);
}

TEST_F(MqttCommandLine, BadSettingsAreRefusedByName) {
    struct Case {
        QStringList arguments;
        std::string fileText;  // of otbor-mqtt.conf, when not empty
        std::string named;
    };
    const Case cases[] = {
        {{"--broker", "host:0"}, "", "--broker"},
        {{"--broker", "host:http"}, "", "--broker"},
        {{"--broker", ""}, "", "--broker"},
        {{"--username", "u", "--password-file", File("open-password")}, "", "chmod 600"},
        {{"--username", "u", "--password-file", File("missing")}, "", "--password-file"},
        {{"--password-file", File("password")}, "", "--password-file без --username"},
        {{"--tls-ca", File("missing.crt")}, "", "--tls-ca"},
        // The library would open it on the link's thread and wait there for good.
        {{"--tls-ca", File("ca-pipe")}, "", "у --tls-ca не читается: это канал (FIFO), а не обычный файл"},
        {{"--tls-ca", File("ca.crt"), "--tls-cert", "/dev/zero", "--tls-key", File("ca.crt")}, "",
         "у --tls-cert не читается: это устройство, а не обычный файл"},
        {{"--tls-cert", File("ca.crt"), "--tls-key", File("ca.crt")}, "", "--tls-cert действует только с --tls-ca"},
        {{"--tls-ca", File("ca.crt"), "--tls-cert", File("ca.crt")}, "", "--tls-cert без --tls-key"},
        {{"--topic-prefix", "otbor/#"}, "", "--topic-prefix"},
        {{"--topic-prefix", "/otbor"}, "", "--topic-prefix"},
        {{"--client-id", ""}, "", "--client-id"},
        {{"--password", "secret"}, "", "«--password»"},
        {{"extra"}, "", "«extra»"},
        {{}, "password = secret\n", "пароль в файле настроек не принимается"},
        {{}, "brokr = host\n", "«brokr»"},
        {{}, "broker host\n", "строка 1"},
        {{}, "broker = host:99999\n", "broker в "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + " / " + c.fileText);
        fs::remove(scratch_ / "otbor-mqtt.conf");
        if (!c.fileText.empty()) WriteFile(scratch_ / "otbor-mqtt.conf", c.fileText);
        const auto parsed = Parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed));
        const EarlyExit& exit = std::get<EarlyExit>(parsed);
        EXPECT_EQ(exit.status, 2);
        EXPECT_NE(exit.text.find(c.named), std::string::npos) << exit.text;
        EXPECT_TRUE(exit.text.starts_with("otbor-mqtt: ")) << exit.text;
    }
}

TEST_F(MqttCommandLine, AMissingDirectoryIsRefused) {
    const auto parsed = ParseCommandLine({"otbor-mqtt", "--dir", File("nowhere")});
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed));
    EXPECT_EQ(std::get<EarlyExit>(parsed).status, 2);
    EXPECT_NE(std::get<EarlyExit>(parsed).text.find("--dir"), std::string::npos);
}

}  // namespace
