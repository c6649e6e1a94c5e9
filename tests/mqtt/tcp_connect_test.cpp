// Which broker is on this computer, where a password may go without TLS unseen by the
// network; and a connection that is made, or refused, within its limit.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "mqtt/tcp_connect.h"
#include "tests/mqtt/private_broker.h"

namespace {

using namespace otbor::mqtt;
using namespace std::chrono_literals;

sockaddr_storage Address(const char* text) {
    sockaddr_storage address{};
    if (inet_pton(AF_INET, text, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr) == 1) {
        address.ss_family = AF_INET;
    } else if (inet_pton(AF_INET6, text, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr) == 1) {
        address.ss_family = AF_INET6;
    }
    return address;
}

TEST(TcpConnect, ABrokerIsOnThisMachineOnALoopbackAddressOrOneOfItsOwn) {
    struct Case {
        const char* peer;
        const char* local;
        bool here;
    };
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1", true},          {"127.0.1.1", "127.0.0.1", true},
        {"::1", "::1", true},                      {"::ffff:127.0.0.1", "::ffff:127.0.0.1", true},
        {"192.168.1.5", "192.168.1.5", true},      {"192.168.1.10", "192.168.1.5", false},
        {"fe80::2", "fe80::1", false},             {"::ffff:192.168.1.10", "::ffff:192.168.1.5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.peer) + " from " + c.local);
        const sockaddr_storage peer = Address(c.peer);
        const sockaddr_storage local = Address(c.local);
        EXPECT_EQ(OnThisMachine(reinterpret_cast<const sockaddr*>(&peer), reinterpret_cast<const sockaddr*>(&local)),
                  c.here);
    }
}

TEST(TcpConnect, AListeningPortIsReachedAndAClosedOneRefused) {
    int port = 0;
    const int listening = otbor::testing::BoundLoopbackSocket(port);
    ASSERT_EQ(::listen(listening, 1), 0);
    const TcpConnection reached = ConnectWithin("127.0.0.1", port, 3s);
    EXPECT_GE(reached.descriptor, 0) << reached.failure;
    EXPECT_TRUE(PeerOnThisMachine(reached.descriptor));
    ::close(listening);

    const TcpConnection refused = ConnectWithin("127.0.0.1", otbor::testing::FreePort(), 3s);
    EXPECT_LT(refused.descriptor, 0);
    EXPECT_NE(refused.failure.find("соединение отклонено"), std::string::npos) << refused.failure;
    EXPECT_NE(ConnectWithin("no-such-host.invalid", 1883, 3s).failure.find("не найден"), std::string::npos);
}

}  // namespace
