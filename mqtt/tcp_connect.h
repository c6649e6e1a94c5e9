#pragma once

#include <sys/socket.h>

#include <chrono>
#include <string>
#include <utility>

namespace otbor::mqtt {

// A TCP connection made within a time limit, which a blocking connect to a host that
// drops the packets (a broker's computer that is off) would take minutes to give up.
struct TcpConnection {
    int descriptor = -1;  // blocking again once connected; -1 when it failed
    std::string failure;  // why not, one Russian phrase

    TcpConnection() = default;
    TcpConnection(int descriptor, std::string failure) : descriptor(descriptor), failure(std::move(failure)) {}
    ~TcpConnection();
    TcpConnection(TcpConnection&& other) noexcept;
    TcpConnection& operator=(TcpConnection&&) = delete;
};

TcpConnection ConnectWithin(const std::string& host, int port, std::chrono::milliseconds limit);

// Whether a connection whose far end is `peer` and near end `local` stays on this
// computer: a loopback address, or the far end is one of this computer's own.
bool OnThisMachine(const sockaddr* peer, const sockaddr* local);

// The same for a connected socket.
bool PeerOnThisMachine(int socket);

}  // namespace otbor::mqtt
