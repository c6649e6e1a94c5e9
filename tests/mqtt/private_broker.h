#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace otbor::testing {

// Certificates made with openssl for the tests: an authority that signs the broker's
// certificate (for 127.0.0.1 and localhost) and a client's, and another authority that
// signs nothing the broker has but a client's certificate it does not know. The broker's
// key has two more certificates of that authority: one for another host name, and one
// that expired long ago.
struct TestCertificates {
    std::filesystem::path ca, otherCa, brokerCert, brokerKey, clientCert, clientKey;
    std::filesystem::path wrongNameCert, expiredCert, strangerCert, strangerKey;
};

// Made once in `folder`; false when openssl failed.
bool MakeCertificates(const std::filesystem::path& folder, TestCertificates& made);

struct BrokerAccount {
    std::string user, password;
};

struct BrokerOptions {
    bool tls = false;            // a TLS listener that asks for the client's certificate
    std::string user, password;  // a user of a password file; empty: anyone may connect
    bool persistent = false;     // keeps sessions and retained messages over a restart
    std::vector<BrokerAccount> moreAccounts;  // in the password file beside `user`
    std::string acl;                          // the access list's text; empty: none
    std::filesystem::path certificate;        // the broker's own, when not the usual one
};

// A Mosquitto of the tests' own on a free loopback port, in `folder`.
class PrivateBroker {
public:
    PrivateBroker(std::filesystem::path folder, BrokerOptions options, const TestCertificates& certificates = {});
    ~PrivateBroker();
    PrivateBroker(const PrivateBroker&) = delete;
    PrivateBroker& operator=(const PrivateBroker&) = delete;

    // Whether it listens.
    bool Start();
    void Stop();

    int Port() const { return port_; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string Log() const;

private:
    const std::filesystem::path folder_;
    const int port_;
    pid_t pid_ = -1;
};

// A loopback port nobody listens on now.
int FreePort();

// A TCP socket bound to the loopback port `port`, or to a free one when `port` is 0,
// which it gives in `port`.
int BoundLoopbackSocket(int& port);

}  // namespace otbor::testing
