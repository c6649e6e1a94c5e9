#include "tests/mqtt/private_broker.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "tests/support/file_contents.h"
#include "tests/support/helper_process.h"
#include "tests/support/wait_for.h"

namespace otbor::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool MakeAuthority(const fs::path& key, const fs::path& cert, const std::string& name) {
    return Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=" + name + " -keyout " +
               key.string() + " -out " + cert.string());
}

bool MakeSigned(const fs::path& folder, const std::string& name, const fs::path& caKey, const fs::path& ca,
                const std::string& extensions, fs::path& cert, fs::path& key) {
    key = folder / (name + ".key");
    cert = folder / (name + ".crt");
    const fs::path request = folder / (name + ".csr");
    const fs::path extFile = folder / (name + ".ext");
    std::ofstream(extFile) << extensions << "\n";
    return Run("openssl req -newkey rsa:2048 -nodes -subj /CN=" + name + " -keyout " + key.string() + " -out " +
               request.string()) &&
           Run("openssl x509 -req -days 2 -in " + request.string() + " -CA " + ca.string() + " -CAkey " +
               caKey.string() + " -CAcreateserial -extfile " + extFile.string() + " -out " + cert.string());
}

bool Listens(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
}

}  // namespace

bool MakeCertificates(const fs::path& folder, TestCertificates& made) {
    const fs::path caKey = folder / "ca.key";
    const fs::path otherKey = folder / "other-ca.key";
    made.ca = folder / "ca.crt";
    made.otherCa = folder / "other-ca.crt";
    return MakeAuthority(caKey, made.ca, "otbor-test-ca") && MakeAuthority(otherKey, made.otherCa, "other-ca") &&
           MakeSigned(folder, "broker", caKey, made.ca, "subjectAltName=IP:127.0.0.1,DNS:localhost",
                      made.brokerCert, made.brokerKey) &&
           MakeSigned(folder, "client", caKey, made.ca, "extendedKeyUsage=clientAuth", made.clientCert,
                      made.clientKey);
}

int BoundLoopbackSocket(int& port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return socket;
}

int FreePort() {
    int port = 0;
    ::close(BoundLoopbackSocket(port));
    return port;
}

PrivateBroker::PrivateBroker(fs::path folder, BrokerOptions options, const TestCertificates& certificates)
    : folder_(std::move(folder)), port_(FreePort()) {
    fs::create_directories(folder_);
    std::ofstream config(folder_ / "mosquitto.conf");
    config << "listener " << port_ << " 127.0.0.1\n";
    if (options.tls) {
        config << "cafile " << certificates.ca.string() << "\ncertfile " << certificates.brokerCert.string()
               << "\nkeyfile " << certificates.brokerKey.string() << "\nrequire_certificate true\n";
    }
    if (options.user.empty()) {
        config << "allow_anonymous true\n";
    } else {
        const fs::path passwords = folder_ / "passwords";
        Run("mosquitto_passwd -b -c " + passwords.string() + " " + options.user + " " + options.password);
        config << "allow_anonymous false\npassword_file " << passwords.string() << "\n";
    }
    if (options.persistent) {
        config << "persistence true\npersistence_location " << folder_.string() << "/\n";
    }
    // Run by root, Mosquitto would become the user "mosquitto", who cannot read the test's files.
    if (const passwd* user = getpwuid(geteuid())) config << "user " << user->pw_name << "\n";
    config << "log_dest stderr\nlog_type all\n";
}

PrivateBroker::~PrivateBroker() { Stop(); }

bool PrivateBroker::Start() {
    pid_ = StartHelper({"/usr/sbin/mosquitto", "-c", (folder_ / "mosquitto.conf").string()}, folder_ / "broker.log");
    return WaitFor([&] { return Listens(port_); }, 10s);
}

void PrivateBroker::Stop() {
    StopHelper(pid_);
    pid_ = -1;
}

std::string PrivateBroker::Log() const { return ReadFile(folder_ / "broker.log"); }

}  // namespace otbor::testing
