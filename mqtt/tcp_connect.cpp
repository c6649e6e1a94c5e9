#include "mqtt/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "devices/system_error_text.h"

namespace otbor::mqtt {
namespace {

using Clock = std::chrono::steady_clock;

// 0 once connected, the error otherwise; ETIMEDOUT when `deadline` came first.
int ConnectBefore(int socket, const addrinfo& address, Clock::time_point deadline) {
    if (::connect(socket, address.ai_addr, address.ai_addrlen) == 0) return 0;
    if (errno != EINPROGRESS) return errno;
    pollfd wanted{socket, POLLOUT, 0};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return ETIMEDOUT;
        const int ready = ::poll(&wanted, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return errno;
        if (ready == 0) return ETIMEDOUT;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
        return error;
    }
}

bool IsLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return address->sa_family == AF_UNIX;
}

bool SameHost(const sockaddr* a, const sockaddr* b) {
    if (a->sa_family != b->sa_family) return false;
    if (a->sa_family == AF_INET) {
        return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(b)->sin_addr.s_addr;
    }
    if (a->sa_family == AF_INET6) {
        return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6*>(b)->sin6_addr, sizeof(in6_addr)) == 0;
    }
    return false;
}

}  // namespace

TcpConnection::~TcpConnection() {
    if (descriptor >= 0) ::close(descriptor);
}

TcpConnection::TcpConnection(TcpConnection&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1)), failure(std::move(other.failure)) {}

TcpConnection ConnectWithin(const std::string& host, int port, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return {-1, "адрес " + host + " не найден"};
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
    int error = ENETUNREACH;
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        const int socket = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                    address->ai_protocol);
        if (socket < 0) {
            error = errno;
            continue;
        }
        error = ConnectBefore(socket, *address, deadline);
        if (error == 0) {
            ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) & ~O_NONBLOCK);
            return {socket, ""};
        }
        ::close(socket);
        if (error == ETIMEDOUT) break;
    }
    return {-1, error == ETIMEDOUT ? "брокер не отвечает" : SystemErrorText(error)};
}

bool OnThisMachine(const sockaddr* peer, const sockaddr* local) {
    return IsLoopback(peer) || SameHost(peer, local);
}

bool PeerOnThisMachine(int socket) {
    sockaddr_storage peer{}, local{};
    socklen_t peerLength = sizeof peer, localLength = sizeof local;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
        return false;
    }
    return OnThisMachine(reinterpret_cast<sockaddr*>(&peer), reinterpret_cast<sockaddr*>(&local));
}

}  // namespace otbor::mqtt
