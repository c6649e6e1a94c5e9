#pragma once

#include <optional>
#include <string>

#include "mqtt/broker_link.h"

namespace otbor::mqtt {

// Why the TLS handshake with the broker fails, found by a handshake of its own through
// OpenSSL with the same authority, host name and client certificate as the library's,
// its verification result read as the library does not tell it: the broker's
// certificate signed by another authority, issued for another name, expired or not yet
// valid, or the client's certificate refused by the broker. One Russian phrase; nullopt
// when this handshake goes through or fails for a reason it cannot name.
std::optional<std::string> TlsFailureCause(const BrokerSettings& settings);

}  // namespace otbor::mqtt
