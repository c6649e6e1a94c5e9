#include "mqtt/tls_failure.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <ctime>
#include <memory>

#include "mqtt/tcp_connect.h"

namespace otbor::mqtt {
namespace {

constexpr std::chrono::seconds kConnectLimit{3};
// A broker that refuses the client's certificate under TLS 1.3 says so only after the
// client has finished its part of the handshake.
constexpr std::chrono::milliseconds kAnswerLimit{2000};

// What the verification of the broker's chain found first, as its callback notes it:
// after a failed handshake the library keeps no certificate to ask.
struct Verdict {
    long error = X509_V_OK;
    std::string notBefore, notAfter;  // of the certificate at fault
};
thread_local Verdict* verdictOfThisHandshake = nullptr;

using Context = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;
using Session = std::unique_ptr<SSL, decltype(&SSL_free)>;

bool IsAddress(const std::string& host) {
    unsigned char bytes[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

std::string DateOf(const ASN1_TIME* time) {
    std::tm moment{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &moment) != 1) return "";
    char text[16];
    std::strftime(text, sizeof text, "%d.%m.%Y", &moment);
    return text;
}

int NoteVerdict(int verified, X509_STORE_CTX* store) {
    if (verified == 0 && verdictOfThisHandshake != nullptr && verdictOfThisHandshake->error == X509_V_OK) {
        verdictOfThisHandshake->error = X509_STORE_CTX_get_error(store);
        const X509* certificate = X509_STORE_CTX_get_current_cert(store);
        if (certificate != nullptr) {
            verdictOfThisHandshake->notBefore = DateOf(X509_get0_notBefore(certificate));
            verdictOfThisHandshake->notAfter = DateOf(X509_get0_notAfter(certificate));
        }
    }
    return verified;
}

std::string BrokerCertificateFailure(const Verdict& verdict, const BrokerSettings& settings) {
    switch (verdict.error) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "сертификат брокера выдан не на адрес " + settings.host +
               " (--broker): подключайтесь по имени или адресу, что в сертификате, или выпустите "
               "сертификат на этот адрес";
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "срок сертификата брокера истёк " + verdict.notAfter + ": выпустите брокеру новый";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "сертификат брокера действует только с " + verdict.notBefore + ": проверьте часы этого компьютера";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        return "сертификат брокера подписан не удостоверяющим центром из " + settings.tlsCa +
               " (--tls-ca): укажите сертификат центра, подписавшего сертификат брокера";
    default:
        return "сертификат брокера не прошёл проверку (код проверки OpenSSL " + std::to_string(verdict.error) + ")";
    }
}

// What the broker answered instead of a handshake: it refused the client's certificate,
// or it speaks no TLS on that port.
std::optional<std::string> RefusalOf(unsigned long error, const BrokerSettings& settings) {
    if (ERR_GET_LIB(error) != ERR_LIB_SSL) return std::nullopt;
    if (ERR_GET_REASON(error) == SSL_R_WRONG_VERSION_NUMBER) {
        return "брокер на порту " + std::to_string(settings.port) +
               " не говорит по TLS: укажите порт его TLS-слушателя (обычно 8883)";
    }
    const std::string what = settings.tlsCert.empty()
                                 ? "брокер требует сертификат клиента: задайте --tls-cert и --tls-key"
                                 : "брокер не принял сертификат клиента " + settings.tlsCert + " (--tls-cert)";
    switch (ERR_GET_REASON(error)) {
    case SSL_R_TLSV13_ALERT_CERTIFICATE_REQUIRED:
        return "брокер требует сертификат клиента: задайте --tls-cert и --tls-key";
    case SSL_R_SSLV3_ALERT_CERTIFICATE_EXPIRED:
        return what + ": его срок истёк";
    case SSL_R_TLSV1_ALERT_UNKNOWN_CA:
        return what + ": он подписан центром, которого брокер не знает";
    case SSL_R_SSLV3_ALERT_BAD_CERTIFICATE:
    case SSL_R_SSLV3_ALERT_CERTIFICATE_UNKNOWN:
    case SSL_R_SSLV3_ALERT_UNSUPPORTED_CERTIFICATE:
    case SSL_R_SSLV3_ALERT_CERTIFICATE_REVOKED:
    case SSL_R_TLSV1_ALERT_ACCESS_DENIED:
        return what;
    default:
        return std::nullopt;
    }
}

// The client's own files, as the library would load them.
std::optional<std::string> LoadFiles(SSL_CTX* context, const BrokerSettings& settings) {
    if (SSL_CTX_load_verify_locations(context, settings.tlsCa.c_str(), nullptr) != 1) {
        return "файл " + settings.tlsCa + " (--tls-ca) — не сертификат в формате PEM";
    }
    if (settings.tlsCert.empty()) return std::nullopt;
    if (SSL_CTX_use_certificate_chain_file(context, settings.tlsCert.c_str()) != 1) {
        return "файл " + settings.tlsCert + " (--tls-cert) — не сертификат в формате PEM";
    }
    if (SSL_CTX_use_PrivateKey_file(context, settings.tlsKey.c_str(), SSL_FILETYPE_PEM) != 1) {
        return "файл " + settings.tlsKey + " (--tls-key) — не ключ в формате PEM без пароля";
    }
    if (SSL_CTX_check_private_key(context) != 1) {
        return "ключ " + settings.tlsKey + " (--tls-key) не подходит к сертификату " + settings.tlsCert;
    }
    return std::nullopt;
}

void LimitWaits(int socket, std::chrono::milliseconds limit) {
    const timeval wait{static_cast<time_t>(limit.count() / 1000), static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

// After a handshake that went through: an alert the broker sends at once, or nothing.
// The broker that accepted the client says nothing until it hears from it.
unsigned long AlertAfterHandshake(SSL* session, int socket) {
    LimitWaits(socket, kAnswerLimit);
    char byte = 0;
    if (SSL_read(session, &byte, 1) > 0) return 0;
    return ERR_peek_last_error();
}

}  // namespace

std::optional<std::string> TlsFailureCause(const BrokerSettings& settings) {
    ERR_clear_error();
    const Context context(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free);
    if (!context) return std::nullopt;
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, NoteVerdict);
    if (auto problem = LoadFiles(context.get(), settings)) return problem;
    const Session session(SSL_new(context.get()), &SSL_free);
    if (!session) return std::nullopt;
    if (IsAddress(settings.host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(session.get()), settings.host.c_str());
    } else {
        SSL_set1_host(session.get(), settings.host.c_str());
        SSL_set_tlsext_host_name(session.get(), settings.host.c_str());
    }
    const TcpConnection connection = ConnectWithin(settings.host, settings.port, kConnectLimit);
    if (connection.descriptor < 0) return std::nullopt;
    LimitWaits(connection.descriptor, kConnectLimit);
    SSL_set_fd(session.get(), connection.descriptor);
    Verdict verdict;
    verdictOfThisHandshake = &verdict;
    const bool shookHands = SSL_connect(session.get()) == 1;
    verdictOfThisHandshake = nullptr;
    if (verdict.error != X509_V_OK) return BrokerCertificateFailure(verdict, settings);
    const unsigned long error =
        shookHands ? AlertAfterHandshake(session.get(), connection.descriptor) : ERR_peek_last_error();
    ERR_clear_error();
    if (error == 0) return std::nullopt;
    return RefusalOf(error, settings);
}

}  // namespace otbor::mqtt
