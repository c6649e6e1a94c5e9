// The settings otbor-mqtt takes from its command line and its settings file, and every
// one it refuses: status 2 and a line that names the setting.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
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

// What goes to the broker or the phone as text is checked as libmosquitto checks it, the
// user name included, whether from the command line or from a file saved in another
// encoding; every refusal quotes with nothing but readable text.
TEST_F(MqttCommandLine, BadSettingsAreRefusedByName) {
    struct Case {
        QStringList arguments;
        std::string fileText;  // of otbor-mqtt.conf, when not empty
        std::string named;
    };
    const std::string cp1251Name = "\xea\xee\xeb\xee\xed\xed\xe0";  // «колонна» in cp1251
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
        {{}, "username = " + cp1251Name + "\n", "имя пользователя «       » у username в "},
        {{"--username", "col\tumn"}, "", "имя пользователя «col umn» у --username: в нём управляющий символ"},
        {{"--username", QString::fromUtf8("\xef\xbf\xbd")}, "", "у --username: это не текст в кодировке UTF-8"},
        {{"--client-id", "otbor\tmqtt"}, "", "идентификатор клиента «otbor mqtt» у --client-id"},
        {{}, "client-id = a\x01" "b\n", "идентификатор клиента «a b» у client-id в "},
        {{}, "topic-prefix = home/" + cp1251Name + "\n", "начало тем «home/       » у topic-prefix в "},
        {{"--topic-prefix", "otbor/a\x7f"}, "", "у --topic-prefix: в нём управляющий символ"},
        {{}, "name = " + cp1251Name + "\n", "имя колонны «       » у name в "},
        {{"--name", ""}, "", "пустое имя колонны у --name"},
        {{}, "broker = " + cp1251Name + "\n", "адрес брокера «       » у broker в "},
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
        EXPECT_EQ(QString::fromUtf8(exit.text).toUtf8().toStdString(), exit.text) << "valid UTF-8";
        EXPECT_EQ(exit.text.find('\t'), std::string::npos);
    }
}

// The client's key is a secret as the password is; a password file with a zero byte
// would be cut short where the library reads it.
TEST_F(MqttCommandLine, AKeyOthersMayReadAndAPasswordWithAZeroByteAreRefused) {
    WriteFile(scratch_ / "client.crt", "");
    WriteFile(scratch_ / "client.key", "");
    chmod((scratch_ / "client.key").c_str(), 0640);
    WriteFile(scratch_ / "zero-password", std::string("sec\0ret\n", 8));
    chmod((scratch_ / "zero-password").c_str(), 0600);
    const std::pair<QStringList, std::string> cases[] = {
        {{"--tls-ca", File("ca.crt"), "--tls-cert", File("client.crt"), "--tls-key", File("client.key")},
         "доступен группе или другим пользователям; оставьте его только себе: chmod 600"},
        {{"--username", "u", "--password-file", File("zero-password")}, "нулевой байт"},
    };
    for (const auto& [arguments, said] : cases) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const auto parsed = Parse(arguments);
        ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed));
        EXPECT_EQ(std::get<EarlyExit>(parsed).status, 2);
        EXPECT_NE(std::get<EarlyExit>(parsed).text.find(said), std::string::npos) << std::get<EarlyExit>(parsed).text;
    }
    chmod((scratch_ / "client.key").c_str(), 0600);
    EXPECT_TRUE(std::holds_alternative<MqttSettings>(Parse(cases[0].first)));
}

// The settings file's paths may start at the home directory, as a shell's do.
TEST_F(MqttCommandLine, TheFilesPathsExpandTheHomeDirectory) {
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    setenv("HOME", scratch_.Path().c_str(), 1);
    WriteFile(scratch_ / "otbor-mqtt.conf",
              "username = column\npassword-file = ~/password\ntls-ca = ~/ca.crt\n");
    const auto parsed = Parse({});
    setenv("HOME", savedHome.c_str(), 1);
    ASSERT_TRUE(std::holds_alternative<MqttSettings>(parsed)) << std::get<EarlyExit>(parsed).text;
    const MqttSettings& settings = std::get<MqttSettings>(parsed);
    EXPECT_EQ(settings.broker.password, "secret");
    EXPECT_EQ(settings.broker.tlsCa, (scratch_ / "ca.crt").string());
}

// The device's name on the phone is the column's own: the data directory's name, never
// its path, or the one given; the topics and ids do not follow it.
TEST_F(MqttCommandLine, TheColumnsNameIsTheDirectorysOwnOrTheOneGiven) {
    const auto byDefault = Parse({});
    ASSERT_TRUE(std::holds_alternative<MqttSettings>(byDefault));
    EXPECT_EQ(std::get<MqttSettings>(byDefault).identity.name, scratch_.Path().filename().string());
    const auto named = Parse({"--name", "Колонна на даче"});
    ASSERT_TRUE(std::holds_alternative<MqttSettings>(named));
    EXPECT_EQ(std::get<MqttSettings>(named).identity.name, "Колонна на даче");
    EXPECT_EQ(std::get<MqttSettings>(named).identity.node, std::get<MqttSettings>(byDefault).identity.node);
}

TEST_F(MqttCommandLine, AMissingDirectoryIsRefused) {
    const auto parsed = ParseCommandLine({"otbor-mqtt", "--dir", File("nowhere")});
    ASSERT_TRUE(std::holds_alternative<EarlyExit>(parsed));
    EXPECT_EQ(std::get<EarlyExit>(parsed).status, 2);
    EXPECT_NE(std::get<EarlyExit>(parsed).text.find("--dir"), std::string::npos);
}

}  // namespace
