// LAN search and network settings against devsims on 127.0.0.x addresses (UDP), and broadcasts inside a
// network namespace of the test's own (run by the kxnet_lan_broadcast test, which sets KX_IN_NETNS).
#include "lan/CLanSearch.h"
#include "support/DevsimProcess.h"
#include "support/StatusRecorder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using kxnet::CLanSearch;
using kxnet_test::DevsimProcess;

namespace {

// The account each simulator is started with. settingsFor() sends this user but takes the password
// as an argument, so a test can offer a wrong one.
constexpr const char *kUser = "admin";
constexpr const char *kPassword = "Secret-42";

// Collects one search's records until its end marker.
class SearchResult
{
public:
    // A null device is the end marker. Ends are counted and not just noted, so that a search which
    // ends twice is caught.
    static void onDevice(const SearchDevRsp *device, void *user)
    {
        auto *self = static_cast<SearchResult *>(user);
        std::lock_guard<std::mutex> lock(self->m_lock);
        if (device)
            self->m_records.push_back(*device);
        else
            ++self->m_ends;
        self->m_changed.notify_all();
    }

    // Returns false when no end arrives in time. Once it returns true, records() can be read as
    // the full result.
    bool waitEnd(int timeoutMs = 60000)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_ends > 0; });
    }
    std::vector<SearchDevRsp> records()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_records;
    }
    int ends()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_ends;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<SearchDevRsp> m_records;
    int m_ends = 0;
};

// A UDP socket on address:port; -1 when it cannot be bound.
int bindUdp(const char *address, uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // A failed bind closes the socket first, so the caller has nothing to release when it gets -1.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A UDP port of this process's own, so parallel test processes do not answer each other.
uint16_t privatePort()
{
    // Binding to port 0 lets the system choose a free port. The socket is closed again before the
    // number is returned, because the simulators have to bind that port themselves.
    int fd = bindUdp("127.0.0.1", 0);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Text that fills its field has no terminator, so the read is limited by the width as well as by a
// zero byte.
std::string field(const char *text, size_t width)
{
    return std::string(text, strnlen(text, width));
}

KXNetSearchDevParam rangeParam(SearchResult &result, const char *from, const char *to)
{
    KXNetSearchDevParam p{};
    p.callback = &SearchResult::onDevice;
    p.user_param = &result;
    // Copies one byte less than the field holds; the last byte stays zero from the initialisation,
    // so the text is terminated at any length.
    std::strncpy(p.start_ip, from, sizeof p.start_ip - 1);
    std::strncpy(p.stop_ip, to, sizeof p.stop_ip - 1);
    return p;
}

// Builds a full settings request in which callers vary only the MAC, the password, the addresses
// and the way it is sent. The ports 7100 and 8100 are fixed, so a later search can tell that the
// change took effect. The strings must fit their fields with a terminator.
KXNetSetNewDevInfoParam settingsFor(const char *mac, const char *password, const uint8_t current[4],
                                    const uint8_t next[4], bool pointToPoint)
{
    KXNetSetNewDevInfoParam p{};
    std::strcpy(p.marker, "KXDEV");
    std::strcpy(p.user, kUser);
    std::strcpy(p.password, password);
    std::memcpy(p.current_ip, current, 4);
    std::memcpy(p.new_ip, next, 4);
    const uint8_t mask[4] = {255, 0, 0, 0};
    std::memcpy(p.netmask, mask, 4);
    std::strcpy(p.mac, mac);
    p.media_port = 7100;
    p.web_port = 8100;
    p.net_mode = 2;
    p.carried1 = 1;
    p.point_to_point = pointToPoint ? 1 : 0;
    return p;
}

std::vector<std::string> devsimArgs(const char *address, uint16_t udpPort, const char *mac,
                                    std::vector<std::string> extra = {})
{
    std::vector<std::string> args = {"--user", kUser, "--password", kPassword, "--udp-address", address,
                                     "--udp-port", std::to_string(udpPort), "--mac", mac};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Moves the search to a private port for each test. The port belongs to CLanSearch as a whole and
// not to an object, so it has to be set before a simulator or a sweep uses it and put back
// afterwards: the broadcast test at the end expects the default.
class LanSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_port = privatePort();
        CLanSearch::setPort(m_port);
    }
    void TearDown() override { CLanSearch::setPort(CLanSearch::kDefaultPort); }

    // Runs one search to its end. The callback gets the address of a local object, so the function
    // has to wait for the end marker before it returns. The second check demands exactly one
    // marker.
    std::vector<SearchDevRsp> sweep(const char *from, const char *to)
    {
        SearchResult result;
        const KXNetSearchDevParam p = rangeParam(result, from, to);
        KXNetSearchDevPoint2Point(&p);
        EXPECT_TRUE(result.waitEnd());
        EXPECT_EQ(1, result.ends());
        return result.records();
    }

    uint16_t m_port = 0;
};

TEST_F(LanSearch, SweepReportsEachDeviceOnceAndSkipsAddressOne)
{
    DevsimProcess a(devsimArgs("127.0.0.5", m_port, "AA:00:00:00:00:05", {"--name", "five"}));
    DevsimProcess b(devsimArgs("127.0.0.7", m_port, "AA:00:00:00:00:07", {"--name", "seven"}));
    // Has the same MAC as the device on .7 but another address and name. The expected result keeps
    // "seven", so a device is recognised by its MAC and the later answer is dropped.
    DevsimProcess twin(devsimArgs("127.0.0.9", m_port, "AA:00:00:00:00:07", {"--name", "twin"}));
    ASSERT_TRUE(a.port() && b.port() && twin.port());
    // Listens on .1 before the sweep starts. The range includes that address, so a search sent
    // there would be waiting in this socket.
    const int probe = bindUdp("127.0.0.1", m_port);
    ASSERT_GE(probe, 0);

    const std::vector<SearchDevRsp> found = sweep("127.0.0.1", "127.0.0.12");

    ASSERT_EQ(2u, found.size());
    std::vector<std::string> names = {field(found[0].name, 36), field(found[1].name, 36)};
    // Answers may come in any order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"five", "seven"}), names);
    for (const SearchDevRsp &r : found) {
        const bool five = field(r.name, 36) == "five";
        EXPECT_EQ(five ? "127.0.0.5" : "127.0.0.7", field(r.ip, 52));
        EXPECT_EQ(five ? a.port() : b.port(), r.media_port);
        EXPECT_EQ(4u, r.channels);
    }
    uint8_t byte = 0;
    // Does not wait: the sweep has ended by now, so a packet sent to .1 would already be queued,
    // and an empty queue gives an error at once.
    EXPECT_LT(::recv(probe, &byte, 1, MSG_DONTWAIT), 0) << "a search went to the .1 address";
    ::close(probe);
}

TEST_F(LanSearch, PayloadsAreCutOrPaddedAndForeignSeqIgnored)
{
    struct Case
    {
        const char *why;
        std::vector<std::string> knobs;
        size_t records;
    };
    // The answers are longer or shorter than a record, or do not belong to the request. An answer
    // with another seq must yield no record, yet the search still has to end.
    const Case cases[] = {
        {"500-byte answer", {"--udp-search-payload", "500"}, 1},
        {"100-byte answer", {"--udp-search-payload", "100"}, 1},
        {"answer with another seq", {"--udp-wrong-seq"}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        DevsimProcess sim(devsimArgs("127.0.0.6", m_port, "AA:00:00:00:00:06", c.knobs));
        ASSERT_TRUE(sim.port());
        const std::vector<SearchDevRsp> found = sweep("127.0.0.6", "127.0.0.6");
        ASSERT_EQ(c.records, found.size());
        // Must come before knobs[1] is read below, since the case without records has only one
        // knob.
        if (!c.records)
            continue;
        const SearchDevRsp &r = found[0];
        EXPECT_EQ("127.0.0.6", field(r.ip, 52));
        const auto *bytes = reinterpret_cast<const uint8_t *>(&r);
        // The address lies within the first 100 bytes and the media port behind them, so a short
        // answer keeps the one and shows zero for the other.
        if (c.knobs[1] == "100") {
            EXPECT_EQ(0u, r.media_port) << "bytes past a short answer are zero";
            for (size_t i = 100; i < sizeof r; ++i)
                ASSERT_EQ(0, bytes[i]) << "offset " << i;
        } else {
            EXPECT_EQ(sim.port(), r.media_port);
            EXPECT_EQ("AA:00:00:00:00:06", field(r.mac, 36));
        }
    }
}

TEST_F(LanSearch, RangesThatSearchNothingStillEnd)
{
    struct Case
    {
        const char *why;
        const char *from;
        const char *to;
    };
    const Case cases[] = {
        {"stop before start", "127.0.0.9", "127.0.0.2"},
        {"wider than 65,536 addresses", "127.0.0.2", "127.1.0.3"},
        {"not an address", "127.0.0.x", "127.0.0.3"},
    };
    const int listener = bindUdp("127.0.0.2", m_port);
    ASSERT_GE(listener, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_TRUE(sweep(c.from, c.to).empty());
        uint8_t byte = 0;
        EXPECT_LT(::recv(listener, &byte, 1, MSG_DONTWAIT), 0) << "nothing is sent";
    }
    ::close(listener);
}

TEST_F(LanSearch, SettingsChangeNeedsTheAccountAndShowsTheNewAddress)
{
    kxnet_test::TimeScale scale(20);
    DevsimProcess sim(devsimArgs("127.0.0.8", m_port, "AA:00:00:00:00:08"));
    ASSERT_TRUE(sim.port());
    const uint8_t current[4] = {127, 0, 0, 8};
    const uint8_t next[4] = {127, 0, 0, 88};

    // The two refused requests each have one thing wrong: here the password with the right MAC,
    // then the MAC with the right password.
    KXNetSetNewDevInfoParam wrong = settingsFor("AA:00:00:00:00:08", "Wrong-7", current, next, true);
    EXPECT_EQ(0, KXNetSetNewDevInfoEx(&wrong));
    KXNetSetNewDevInfoParam otherMac = settingsFor("AA:00:00:00:00:99", kPassword, current, next, true);
    EXPECT_EQ(0, KXNetSetNewDevInfoEx(&otherMac));
    // One sweep after both refusals shows that neither left a trace.
    std::vector<SearchDevRsp> found = sweep("127.0.0.8", "127.0.0.8");
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ("127.0.0.8", field(found[0].ip, 52)) << "a refused change changes nothing";

    KXNetSetNewDevInfoParam right = settingsFor("AA:00:00:00:00:08", kPassword, current, next, true);
    EXPECT_EQ(1, KXNetSetNewDevInfoEx(&right));
    // Still searches on .8, because the simulator goes on listening where it was started; only the
    // address it reports changes to .88.
    found = sweep("127.0.0.8", "127.0.0.8");
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ("127.0.0.88", field(found[0].ip, 52));
    EXPECT_EQ(7100u, found[0].media_port);
    EXPECT_EQ(8100u, found[0].web_port);
    EXPECT_EQ(KXNetSetNewDevInfoEx(nullptr), 0);
}

// A host that answers a settings change in the device's name from another address.
TEST_F(LanSearch, PointToPointTakesRepliesOnlyFromTheDevice)
{
    kxnet_test::TimeScale scale(20);
    for (const char *replyFrom : {"127.0.0.10", "127.0.0.11"}) {
        // Both rounds send the same reply. What differs is the socket it leaves from: the device's
        // own, or one with another address and port.
        const bool fromDevice = std::string(replyFrom) == "127.0.0.10";
        SCOPED_TRACE(replyFrom);
        const int device = bindUdp("127.0.0.10", m_port);
        // In the first round this is the device's socket itself, which is why the end of the loop
        // closes it separately only in the other round.
        const int liar = fromDevice ? device : bindUdp(replyFrom, 0);
        ASSERT_GE(device, 0);
        ASSERT_GE(liar, 0);
        // The settings call waits for its reply, so the answering side needs a thread of its own.
        std::thread responder([&] {
            std::vector<uint8_t> buf(2048);
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t got = ::recvfrom(device, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr *>(&from), &len);
            if (got < 16)
                return;
            std::vector<uint8_t> reply(16 + 56, 0);
            // Starts from the request's header, so the reply carries the same seq and type; only
            // the result and the size are then changed.
            std::memcpy(reply.data(), buf.data(), 16);
            reply[2] = reply[3] = 0; // result 0: accepted
            const uint32_t size = 56;
            std::memcpy(reply.data() + 8, &size, 4);
            // The marker fills bytes 40 to 55 of the 56-byte payload and comes from the start of
            // the request's payload.
            std::memcpy(reply.data() + 16 + 40, buf.data() + 16, 16); // the marker echoed
            ::sendto(liar, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), len);
        });
        const uint8_t current[4] = {127, 0, 0, 10};
        KXNetSetNewDevInfoParam p = settingsFor("AA", "a-password-of-20-ch", current, current, true);
        std::strcpy(p.user, "a-long-user");
        EXPECT_EQ(fromDevice ? 1 : 0, KXNetSetNewDevInfoEx(&p));
        // Joined before the sockets are closed, as the thread uses both of them.
        responder.join();
        if (!fromDevice)
            ::close(liar);
        ::close(device);
    }
}

TEST(LanSettings, ShortFormKeepsEveryField)
{
    KXNetNewDevInfoShort in{};
    std::strcpy(in.marker, "KXDEV");
    // Copied without a terminator, as is the password, so the text ends only at a zero byte behind
    // it or at the field's width.
    std::memcpy(in.user, "ten-chars!", 10);
    std::memcpy(in.password, "fourteen-chars", 14);
    const uint8_t ips[16] = {10, 0, 0, 1, 10, 0, 0, 2, 255, 255, 0, 0, 10, 0, 0, 254};
    std::memcpy(in.current_ip, ips, 16);
    in.dns1[0] = 8;
    in.media_port = 7000;
    in.web_port = 80;
    in.net_mode = 2;
    in.carried1 = 1;
    in.carried2 = 3;
    // Eight different bytes, so a value that is cut to 32 bits or has its halves swapped cannot
    // pass.
    in.dev_type_number = 0x1122334455667788ull;
    // Leaves no zero byte in the short MAC field. The long form must take over its 36 bytes and
    // end them with zeros in the wider field.
    std::memset(in.mac, 'M', sizeof in.mac);

    const KXNetSetNewDevInfoParam out = CLanSearch::longForm(in);
    EXPECT_EQ("KXDEV", field(out.marker, 16));
    EXPECT_EQ("ten-chars!", field(out.user, 64));
    EXPECT_EQ("fourteen-chars", field(out.password, 64));
    EXPECT_EQ(0, std::memcmp(out.current_ip, ips, 16));
    EXPECT_EQ(8, out.dns1[0]);
    EXPECT_EQ(7000, out.media_port);
    EXPECT_EQ(80, out.web_port);
    EXPECT_EQ(2, out.net_mode);
    EXPECT_EQ(1, out.carried1);
    EXPECT_EQ(3, out.carried2);
    EXPECT_EQ(0x1122334455667788ull, out.dev_type_number);
    EXPECT_EQ(std::string(36, 'M'), field(out.mac, 40)) << "36 bytes of the short field, the rest zero";
    // Nothing in the short form was set for this, so the result must not ask for point-to-point.
    EXPECT_EQ(0, out.point_to_point);
}

TEST(LanSettings, SearchKindsChooseTheirMainType)
{
    // The index is the search kind. Kinds 0, 2, 5, 9 and 10 share main type 11, and the others
    // have their own; kind 3, for example, gives 620.
    const uint16_t expected[] = {11, 618, 11, 620, 623, 11, 625, 628, 630, 11, 11};
    for (uint8_t kind = 0; kind < sizeof expected / sizeof expected[0]; ++kind)
        EXPECT_EQ(expected[kind], CLanSearch::searchMainType(kind)) << int(kind);
}

// Broadcasts on the production port, inside the namespace made by the kxnet_lan_broadcast test.
TEST(LanBroadcastNs, SearchAndSettingsReachTheDevice)
{
    // Without the variable the test would broadcast on the machine's real network, so it is
    // skipped.
    if (!std::getenv("KX_IN_NETNS"))
        GTEST_SKIP() << "runs inside a network namespace (ctest kxnet_lan_broadcast)";
    // Makes sure that no earlier test has left another port behind, since the simulator below is
    // started on 9333.
    ASSERT_EQ(9333, CLanSearch::port());
    kxnet_test::TimeScale scale(20);
    // Bound to every address, because a socket bound to a single one would not receive the
    // broadcasts.
    DevsimProcess sim(devsimArgs("0.0.0.0", 9333, "BB:00:00:00:00:01"));
    ASSERT_TRUE(sim.port());

    SearchResult before;
    KXNetSearchDevParam p{};
    p.callback = &SearchResult::onDevice;
    p.user_param = &before;
    KXNetSearchDev(&p);
    ASSERT_TRUE(before.waitEnd());
    ASSERT_EQ(1u, before.records().size());
    EXPECT_EQ("BB:00:00:00:00:01", field(before.records()[0].mac, 36));
    EXPECT_EQ(sim.port(), before.records()[0].media_port);

    // The request names no current address. With point-to-point off it is broadcast, and the MAC
    // tells the device that it is meant.
    const uint8_t any[4] = {0, 0, 0, 0};
    const uint8_t next[4] = {127, 0, 0, 77};
    KXNetSetNewDevInfoParam change = settingsFor("BB:00:00:00:00:01", kPassword, any, next, false);
    EXPECT_EQ(1, KXNetSetNewDevInfoEx(&change));

    SearchResult after;
    // The same parameters serve the second search with a new collector. The first search has ended
    // by then, so its records and end marker cannot mix with these.
    p.user_param = &after;
    KXNetSearchDev(&p);
    ASSERT_TRUE(after.waitEnd());
    ASSERT_EQ(1u, after.records().size());
    EXPECT_EQ("127.0.0.77", field(after.records()[0].ip, 52));
}

} // namespace
