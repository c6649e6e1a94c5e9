#include "mqtt/mqtt_command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QSysInfo>

#include <unistd.h>

#include <array>
#include <charconv>
#include <optional>

#include "common/small_file.h"
#include "mqtt/password_file.h"
#include "mqtt/settings_file.h"

namespace otbor::mqtt {
namespace {

constexpr char kVersion[] = "otbor-mqtt " OTBOR_VERSION "\n";
constexpr int kPlainPort = 1883;
constexpr int kTlsPort = 8883;

// The settings, each an option of the command line and a name in the settings file.
constexpr std::array<const char*, 8> kSettings = {"broker", "username", "password-file", "tls-ca",
                                                  "tls-cert", "tls-key", "client-id", "topic-prefix"};

std::string HelpText() {
    return std::string(
        "Использование:\n"
        "  otbor-mqtt [--dir КАТАЛОГ] [--broker ХОСТ[:ПОРТ]] [--username ИМЯ]\n"
        "             [--password-file ФАЙЛ] [--tls-ca ФАЙЛ [--tls-cert ФАЙЛ --tls-key ФАЙЛ]]\n"
        "             [--client-id ID] [--topic-prefix ПРЕФИКС]\n"
        "Передаёт состояние otbor брокеру MQTT (например, Mosquitto) для Home Assistant\n"
        "или другого клиента MQTT на телефоне: показания, уставки, объёмы, проблемы и\n"
        "будильник. Только читает файл состояния ") +
           kStatusFileName +
           ", который пишет otbor;\n"
           "с брокера ничего не доходит до клапана.\n"
           "\n"
           "  --dir КАТАЛОГ          каталог данных otbor (по умолчанию рабочий)\n"
           "  --broker ХОСТ[:ПОРТ]   брокер (по умолчанию localhost, порт 1883, с TLS — 8883)\n"
           "  --username ИМЯ         имя пользователя у брокера\n"
           "  --password-file ФАЙЛ   файл с паролем (первая строка); доступный группе или\n"
           "                         другим не принимается\n"
           "  --tls-ca ФАЙЛ          сертификат удостоверяющего центра брокера: соединение по TLS\n"
           "  --tls-cert ФАЙЛ        сертификат клиента, если брокер его требует\n"
           "  --tls-key ФАЙЛ         ключ сертификата клиента\n"
           "  --client-id ID         идентификатор клиента (по умолчанию свой для каталога)\n"
           "  --topic-prefix ПРЕФИКС начало тем (по умолчанию otbor/ИМЯ_КОМПЬЮТЕРА-ЧИСЛО,\n"
           "                         своё для компьютера и каталога)\n"
           "  -h, --help             показать эту справку\n"
           "  -v, --version          показать версию\n"
           "\n"
           "Те же настройки можно записать в файл " +
           kSettingsFileName +
           " в каталоге данных, строками\n"
           "«имя = значение» (например, broker = 192.168.1.10); параметр командной строки\n"
           "важнее файла. Пароль в этом файле не принимается.\n";
}

EarlyExit Refusal(const std::string& problem) { return CommandLineRefusal("otbor-mqtt", problem); }

// A setting's value and how a refusal names it.
struct Value {
    std::string text;
    std::string name;
};

class Settings {
public:
    Settings(const QCommandLineParser& parser, FileSettings file, std::filesystem::path filePath)
        : parser_(parser), file_(std::move(file)), filePath_(std::move(filePath)) {}

    std::optional<Value> Get(const char* setting) const {
        if (parser_.isSet(setting)) return Value{parser_.value(setting).toStdString(), "--" + std::string(setting)};
        const auto found = file_.find(setting);
        if (found == file_.end()) return std::nullopt;
        return Value{found->second, std::string(setting) + " в " + filePath_.string()};
    }

private:
    const QCommandLineParser& parser_;
    const FileSettings file_;
    const std::filesystem::path filePath_;
};

std::string Quoted(const std::string& text) { return "«" + text + "»"; }

// "host", "host:1883", "[::1]:1883".
std::optional<std::pair<std::string, int>> ReadBroker(const std::string& text, int defaultPort) {
    std::string host = text;
    std::optional<std::string> port;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string::npos) return std::nullopt;
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':') return std::nullopt;
            port = host.substr(close + 2);
        }
        host = host.substr(1, close - 1);
    } else if (const auto colon = host.find(':'); colon != std::string::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    if (host.empty() || host.find_first_of(" \t/") != std::string::npos) return std::nullopt;
    int number = defaultPort;
    if (port) {
        const auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), number);
        if (port->empty() || error != std::errc() || end != port->data() + port->size() || number < 1 ||
            number > 65535) {
            return std::nullopt;
        }
    }
    return std::pair{host, number};
}

bool ValidPrefix(const std::string& prefix) {
    return !prefix.empty() && prefix.find_first_of("+#") == std::string::npos && !prefix.starts_with('/') &&
           !prefix.ends_with('/') && prefix.find('\0') == std::string::npos;
}

std::string HostName() {
    const std::string host = QSysInfo::machineHostName().toStdString();
    return host.empty() ? "otbor" : host;
}

// Unique per computer and data directory, and the same at every start.
std::string DefaultPrefix(const std::filesystem::path& directory) {
    const QByteArray hash = QCryptographicHash::hash(
        QByteArray::fromStdString(HostName() + '\n' + directory.string()), QCryptographicHash::Sha1);
    return "otbor/" + NodeOf(HostName()) + "-" + hash.toHex().left(8).toStdString();
}

// The library opens these files on the broker link's thread, where a pipe would hold it
// for good: only a regular file that opens now is taken.
std::optional<std::string> UnreadableFile(const Value& value) {
    if (value.text.empty()) return "пустое имя файла у " + value.name;
    const RegularFile opened = OpenRegularFile(value.text, Links::kFollow);
    if (opened.outcome != FileOutcome::kRead)
        return "файл " + value.text + " у " + value.name + " не читается: " + opened.Refusal();
    ::close(opened.descriptor);
    return std::nullopt;
}

// The settings of TLS: a certificate authority, and a client's certificate with its key.
std::optional<std::string> ReadTls(const Settings& settings, BrokerSettings& broker) {
    const auto ca = settings.Get("tls-ca");
    const auto cert = settings.Get("tls-cert");
    const auto key = settings.Get("tls-key");
    for (const auto& file : {ca, cert, key}) {
        if (file) {
            if (auto problem = UnreadableFile(*file)) return problem;
        }
    }
    if ((cert || key) && !ca) {
        return (cert ? cert : key)->name + " действует только с --tls-ca (сертификатом центра брокера)";
    }
    if (cert.has_value() != key.has_value()) {
        return (cert ? cert : key)->name + " без " + (cert ? "--tls-key" : "--tls-cert") +
               ": сертификат клиента задаётся вместе с ключом";
    }
    if (ca) broker.tlsCa = ca->text;
    if (cert) broker.tlsCert = cert->text;
    if (key) broker.tlsKey = key->text;
    return std::nullopt;
}

std::optional<std::string> ReadCredentials(const Settings& settings, BrokerSettings& broker) {
    const auto username = settings.Get("username");
    const auto passwordFile = settings.Get("password-file");
    if (username) {
        if (username->text.empty()) return "пустое имя пользователя у " + username->name;
        broker.username = username->text;
    }
    if (!passwordFile) return std::nullopt;
    if (!username) return passwordFile->name + " без --username: пароль даётся вместе с именем";
    const auto password = ReadPasswordFile(passwordFile->text);
    if (password.index() == 1) return std::get<1>(password) + " (" + passwordFile->name + ")";
    broker.password = std::get<0>(password);
    return std::nullopt;
}

std::variant<MqttSettings, std::string> ReadSettings(const Settings& settings, std::filesystem::path directory) {
    MqttSettings result;
    result.directory = std::move(directory);
    if (auto problem = ReadTls(settings, result.broker)) return *problem;
    if (auto problem = ReadCredentials(settings, result.broker)) return *problem;
    const int defaultPort = result.broker.tlsCa.empty() ? kPlainPort : kTlsPort;
    result.broker.port = defaultPort;
    if (const auto broker = settings.Get("broker")) {
        const auto parsed = ReadBroker(broker->text, defaultPort);
        if (!parsed) {
            return "непонятный адрес брокера " + Quoted(broker->text) + " у " + broker->name +
                   ": нужен ХОСТ или ХОСТ:ПОРТ с портом от 1 до 65535";
        }
        result.broker.host = parsed->first;
        result.broker.port = parsed->second;
    }
    result.identity.prefix = DefaultPrefix(result.directory);
    if (const auto prefix = settings.Get("topic-prefix")) {
        if (!ValidPrefix(prefix->text)) {
            return "непригодное начало тем " + Quoted(prefix->text) + " у " + prefix->name +
                   ": нужно непустое, без «+» и «#», без «/» в начале и в конце";
        }
        result.identity.prefix = prefix->text;
    }
    result.identity.node = NodeOf(result.identity.prefix);
    result.identity.name = "otbor " + HostName() + " " + result.directory.string();
    result.identity.version = OTBOR_VERSION;
    result.broker.clientId = "otbor-mqtt-" + result.identity.node;
    if (const auto id = settings.Get("client-id")) {
        if (id->text.empty()) return "пустой идентификатор клиента у " + id->name;
        result.broker.clientId = id->text;
    }
    return result;
}

}  // namespace

std::variant<MqttSettings, EarlyExit> ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(QCommandLineOption("dir", QString(), "dir"));
    for (const char* setting : kSettings) parser.addOption(QCommandLineOption(setting, QString(), "value"));
    if (auto exit = ParseWithHelpAndVersion(parser, arguments, "otbor-mqtt", HelpText(), kVersion)) return *exit;
    if (!parser.positionalArguments().isEmpty()) {
        return Refusal(ExtraArgumentProblem(parser.positionalArguments().first()));
    }
    std::error_code error;
    std::filesystem::path directory = std::filesystem::current_path(error);
    if (parser.isSet("dir")) {
        if (parser.value("dir").isEmpty()) return Refusal("пустое имя каталога у --dir");
        directory = std::filesystem::absolute(parser.value("dir").toStdString(), error);
    }
    if (!std::filesystem::is_directory(directory, error)) {
        return Refusal("каталог данных " + directory.string() + " (--dir) не найден: запустите otbor с ним хотя бы раз");
    }
    directory = std::filesystem::weakly_canonical(directory, error);

    const std::filesystem::path filePath = directory / kSettingsFileName;
    auto file = ReadSettingsFile(filePath);
    if (file.index() == 1) return Refusal(std::get<1>(file));
    for (const auto& [name, value] : std::get<0>(file)) {
        if (std::find(kSettings.begin(), kSettings.end(), name) == kSettings.end()) {
            return Refusal("неизвестная настройка " + Quoted(name) + " в " + filePath.string());
        }
    }
    auto settings = ReadSettings(Settings(parser, std::move(std::get<0>(file)), filePath), directory);
    if (settings.index() == 1) return Refusal(std::get<1>(settings));
    return std::get<0>(std::move(settings));
}

}  // namespace otbor::mqtt
