#include "mqtt/mqtt_command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QSysInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <optional>

#include "common/small_file.h"
#include "controller/home_directory.h"
#include "mqtt/password_file.h"
#include "mqtt/settings_file.h"
#include "mqtt/text_setting.h"
#include "storage/note_text.h"
#include "storage/quoted_excerpt.h"

namespace otbor::mqtt {
namespace {

constexpr char kVersion[] = "otbor-mqtt " OTBOR_VERSION "\n";
constexpr int kPlainPort = 1883;
constexpr int kTlsPort = 8883;

// The settings, each an option of the command line and a name in the settings file.
constexpr std::array<const char*, 9> kSettings = {"broker",  "username",  "password-file", "tls-ca", "tls-cert",
                                                  "tls-key", "client-id", "topic-prefix",  "name"};

std::string HelpText() {
    return std::string(
        "Использование:\n"
        "  otbor-mqtt [--dir КАТАЛОГ] [--broker ХОСТ[:ПОРТ]] [--username ИМЯ]\n"
        "             [--password-file ФАЙЛ] [--tls-ca ФАЙЛ [--tls-cert ФАЙЛ --tls-key ФАЙЛ]]\n"
        "             [--client-id ID] [--topic-prefix ПРЕФИКС] [--name ИМЯ]\n"
        "Передаёт состояние otbor брокеру MQTT (например, Mosquitto) для Home Assistant\n"
        "или другого клиента MQTT на телефоне: показания, уставки, объёмы, проблемы и\n"
        "будильник, и кнопку «Остановить нагрев и отбор». Читает файл состояния ") +
           kStatusFileName +
           ",\n"
           "который пишет otbor; с брокера до otbor доходит только остановка.\n"
           "\n"
           "  --dir КАТАЛОГ          каталог данных otbor (по умолчанию рабочий)\n"
           "  --broker ХОСТ[:ПОРТ]   брокер (по умолчанию localhost, порт 1883, с TLS — 8883)\n"
           "  --username ИМЯ         имя пользователя у брокера\n"
           "  --password-file ФАЙЛ   файл с паролем (первая строка); доступный группе или\n"
           "                         другим не принимается\n"
           "  --tls-ca ФАЙЛ          сертификат удостоверяющего центра брокера: соединение по TLS\n"
           "  --tls-cert ФАЙЛ        сертификат клиента, если брокер его требует\n"
           "  --tls-key ФАЙЛ         ключ сертификата клиента; доступный группе или другим\n"
           "                         не принимается\n"
           "  --client-id ID         идентификатор клиента (по умолчанию свой для каталога)\n"
           "  --topic-prefix ПРЕФИКС начало тем (по умолчанию otbor/ИМЯ_КОМПЬЮТЕРА-ЧИСЛО,\n"
           "                         своё для компьютера и каталога)\n"
           "  --name ИМЯ             имя колонны в Home Assistant (по умолчанию имя каталога\n"
           "                         данных, например otbor)\n"
           "  -h, --help             показать эту справку\n"
           "  -v, --version          показать версию\n"
           "\n"
           "Те же настройки можно записать в файл " +
           kSettingsFileName +
           " в каталоге данных, строками\n"
           "«имя = значение» (например, broker = 192.168.1.10); параметр командной строки\n"
           "важнее файла, «~/» в именах файлов — домашний каталог. Пароль в этом файле не\n"
           "принимается.\n";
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

// A value as a refusal quotes it: never a control character, a tab or a broken byte.
std::string Quoted(const std::string& text) {
    std::string quoted = QuotedExcerpt(text);
    std::replace(quoted.begin(), quoted.end(), '\t', ' ');
    return quoted;
}

// A file's name, whole but cleaned as a quotation is.
std::string FileName(const std::string& text) { return AsNoteLine(text); }

// The problem of a setting that goes to the broker or the phone as text; `refused` says
// what it is: "непригодное имя пользователя".
std::optional<std::string> TextProblem(const char* refused, const Value& value) {
    const auto problem = TextSettingProblem(value.text);
    if (!problem) return std::nullopt;
    return std::string(refused) + " " + Quoted(value.text) + " у " + value.name + ": " + *problem;
}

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

// The data directory's own name ("otbor" for ~/otbor), never its path.
std::string DefaultName(const std::filesystem::path& directory) {
    const std::string last = directory.filename().string();
    return last.empty() || TextSettingProblem(last) ? "otbor" : last;
}

// Unique per computer and data directory, and the same at every start.
std::string DefaultPrefix(const std::filesystem::path& directory) {
    const QByteArray hash = QCryptographicHash::hash(
        QByteArray::fromStdString(HostName() + '\n' + directory.string()), QCryptographicHash::Sha1);
    return "otbor/" + NodeOf(HostName()) + "-" + hash.toHex().left(8).toStdString();
}

// A file's setting names it as typed; "~/" is the home directory, as in a shell.
std::string PathOf(const Value& value) { return ExpandHome(value.text).string(); }

// The library opens these files on the broker link's thread, where a pipe would hold it
// for good: only a regular file that opens now is taken.
std::optional<std::string> UnreadableFile(const Value& value) {
    if (value.text.empty()) return "пустое имя файла у " + value.name;
    const RegularFile opened = OpenRegularFile(PathOf(value), Links::kFollow);
    if (opened.outcome != FileOutcome::kRead) {
        return "файл " + FileName(PathOf(value)) + " у " + value.name + " не читается: " + opened.Refusal();
    }
    ::close(opened.descriptor);
    return std::nullopt;
}

// The client's key is a secret as the password is.
std::optional<std::string> KeyOpenToOthers(const Value& key) {
    struct stat status {};
    if (::stat(PathOf(key).c_str(), &status) != 0 || (status.st_mode & (S_IRWXG | S_IRWXO)) == 0) return std::nullopt;
    return "ключ " + FileName(PathOf(key)) + " у " + key.name +
           " доступен группе или другим пользователям; оставьте его только себе: chmod 600 " +
           FileName(PathOf(key));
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
    if (key) {
        if (auto problem = KeyOpenToOthers(*key)) return problem;
    }
    if (ca) broker.tlsCa = PathOf(*ca);
    if (cert) broker.tlsCert = PathOf(*cert);
    if (key) broker.tlsKey = PathOf(*key);
    return std::nullopt;
}

std::optional<std::string> ReadCredentials(const Settings& settings, BrokerSettings& broker) {
    const auto username = settings.Get("username");
    const auto passwordFile = settings.Get("password-file");
    if (username) {
        if (username->text.empty()) return "пустое имя пользователя у " + username->name;
        if (auto problem = TextProblem("непригодное имя пользователя", *username)) return problem;
        broker.username = username->text;
    }
    if (!passwordFile) return std::nullopt;
    if (!username) return passwordFile->name + " без --username: пароль даётся вместе с именем";
    const auto password = ReadPasswordFile(PathOf(*passwordFile));
    if (password.index() == 1) return std::get<1>(password) + " (" + passwordFile->name + ")";
    broker.password = std::get<0>(password);
    return std::nullopt;
}

std::optional<std::string> ReadBrokerAddress(const Settings& settings, BrokerSettings& broker) {
    const int defaultPort = broker.tlsCa.empty() ? kPlainPort : kTlsPort;
    broker.port = defaultPort;
    const auto address = settings.Get("broker");
    if (!address) return std::nullopt;
    if (auto problem = TextProblem("непригодный адрес брокера", *address)) return problem;
    const auto parsed = ReadBroker(address->text, defaultPort);
    if (!parsed) {
        return "непонятный адрес брокера " + Quoted(address->text) + " у " + address->name +
               ": нужен ХОСТ или ХОСТ:ПОРТ с портом от 1 до 65535";
    }
    broker.host = parsed->first;
    broker.port = parsed->second;
    return std::nullopt;
}

// The topics, the column's name on the phone and the client's id, each checked as the
// library checks what it sends.
std::optional<std::string> ReadIdentity(const Settings& settings, const std::filesystem::path& directory,
                                        MqttSettings& result) {
    result.identity.prefix = DefaultPrefix(directory);
    if (const auto prefix = settings.Get("topic-prefix")) {
        if (auto problem = TextProblem("непригодное начало тем", *prefix)) return problem;
        if (!ValidPrefix(prefix->text)) {
            return "непригодное начало тем " + Quoted(prefix->text) + " у " + prefix->name +
                   ": нужно непустое, без «+» и «#», без «/» в начале и в конце";
        }
        result.identity.prefix = prefix->text;
    }
    result.identity.node = NodeOf(result.identity.prefix);
    result.identity.column = ColumnOf(result.identity.prefix);
    result.identity.name = DefaultName(directory);
    if (const auto name = settings.Get("name")) {
        if (name->text.empty()) return "пустое имя колонны у " + name->name;
        if (auto problem = TextProblem("непригодное имя колонны", *name)) return problem;
        result.identity.name = name->text;
    }
    result.identity.version = OTBOR_VERSION;
    result.broker.clientId = "otbor-mqtt-" + result.identity.node;
    if (const auto id = settings.Get("client-id")) {
        if (id->text.empty()) return "пустой идентификатор клиента у " + id->name;
        if (auto problem = TextProblem("непригодный идентификатор клиента", *id)) return problem;
        result.broker.clientId = id->text;
    }
    return std::nullopt;
}

std::variant<MqttSettings, std::string> ReadSettings(const Settings& settings, std::filesystem::path directory) {
    MqttSettings result;
    result.directory = std::move(directory);
    for (const auto read : {ReadTls, ReadCredentials, ReadBrokerAddress}) {
        if (auto problem = read(settings, result.broker)) return *problem;
    }
    if (auto problem = ReadIdentity(settings, result.directory, result)) return *problem;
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
        return Refusal("каталог данных " + FileName(directory.string()) + " (--dir) не найден: запустите otbor с ним хотя бы раз");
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
