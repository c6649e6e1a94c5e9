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

// Signed with dates long past, which `openssl x509` cannot give: through `openssl ca`.
bool MakeExpired(const fs::path& folder, const fs::path& caKey, const fs::path& ca, fs::path& cert) {
    cert = folder / "expired.crt";
    const fs::path config = folder / "expired-ca.cnf";
    std::ofstream(folder / "index.txt").close();
    std::ofstream(config) << "[ca]\ndefault_ca = test\n[test]\ndatabase = " << (folder / "index.txt").string()
                          << "\nnew_certs_dir = " << folder.string() << "\nserial = " << (folder / "expired.srl").string()
                          << "\ndefault_md = sha256\npolicy = any\n[any]\ncommonName = supplied\n"
                             "[extensions]\nsubjectAltName = IP:127.0.0.1,DNS:localhost\n";
    std::ofstream(folder / "expired.srl") << "1000\n";
    return Run("openssl ca -batch -notext -config " + config.string() + " -cert " + ca.string() + " -keyfile " +
               caKey.string() + " -in " + (folder / "broker.csr").string() + " -out " + cert.string() +
               " -startdate 20200101000000Z -enddate 20200102000000Z -extensions extensions");
}

// Another certificate for a key that has one already.
bool Resign(const fs::path& folder, const std::string& name, const fs::path& request, const fs::path& caKey,
            const fs::path& ca, const std::string& extensions, fs::path& cert) {
    cert = folder / (name + ".crt");
    const fs::path extFile = folder / (name + ".ext");
    std::ofstream(extFile) << extensions << "\n";
    return Run("openssl x509 -req -days 2 -in " + request.string() + " -CA " + ca.string() + " -CAkey " +
               caKey.string() + " -CAcreateserial -extfile " + extFile.string() + " -out " + cert.string());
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
                      made.clientKey) &&
           MakeSigned(folder, "stranger", otherKey, made.otherCa, "extendedKeyUsage=clientAuth", made.strangerCert,
                      made.strangerKey) &&
           Resign(folder, "wrong-name", folder / "broker.csr", caKey, made.ca, "subjectAltName=DNS:elsewhere.invalid",
                  made.wrongNameCert) &&
           MakeExpired(folder, caKey, made.ca, made.expiredCert);
}

int BoundLoopbackSocket(int& port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    const int reuse = 1;  // a port a broker has just left
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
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
        const fs::path& certificate = options.certificate.empty() ? certificates.brokerCert : options.certificate;
        config << "cafile " << certificates.ca.string() << "\ncertfile " << certificate.string()
               << "\nkeyfile " << certificates.brokerKey.string() << "\nrequire_certificate true\n";
    }
    if (options.user.empty()) {
        config << "allow_anonymous true\n";
    } else {
        const fs::path passwords = folder_ / "passwords";
        Run("mosquitto_passwd -b -c " + passwords.string() + " " + options.user + " " + options.password);
        for (const BrokerAccount& account : options.moreAccounts) {
            Run("mosquitto_passwd -b " + passwords.string() + " " + account.user + " " + account.password);
        }
        config << "allow_anonymous false\npassword_file " << passwords.string() << "\n";
    }
    if (!options.acl.empty()) {
        std::ofstream(folder_ / "acl") << options.acl;
        config << "acl_file " << (folder_ / "acl").string() << "\n";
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
