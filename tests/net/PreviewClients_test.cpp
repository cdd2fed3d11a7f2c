#include "preview/CPreviewClients.h"
#include "support/PreviewFrames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace kxnet;
using namespace kxnet_test;

namespace {

// What one client saw, as text: "s202" for a status, "I1" for a frame of type I and number 1.
struct Client
{
    std::vector<std::string> seen;
    KXNetPreviewParam param{};

    explicit Client(bool withStatus = true, bool withData = true, uint64_t silent = 0)
    {
        param.user_param = this;
        param.silent = silent;
        if (withStatus)
            param.status_callback = [](uintptr_t status, void *user) {
                static_cast<Client *>(user)->seen.push_back("s" + std::to_string(status));
            };
        if (withData)
            param.data_callback = [](const void *frame, uint32_t, void *user) {
                const auto *f = static_cast<const uint8_t *>(frame);
                uint32_t no;
                std::memcpy(&no, f + 8, 4);
                static_cast<Client *>(user)->seen.push_back(char(f[4]) + std::to_string(no));
            };
    }
};

void deliver(CPreviewClients &clients, char type, uint32_t frameNo)
{
    const std::vector<uint8_t> frame = liveFrame(type, frameNo, 10);
    clients.deliverFrame(frame.data(), uint32_t(frame.size()));
}

using Seen = std::vector<std::string>;

} // namespace

// The first client gets frames from the first I frame; a client that joins later first gets 202 and 209
// with the next frame, and its first data is an I frame.
TEST(PreviewClients, LateJoinerGetsOpenStatusAndStartsAtAnIFrame)
{
    CPreviewClients clients;
    Client a, b;
    bool first = false;
    clients.add(a.param, nullptr, first);
    EXPECT_TRUE(first);
    clients.deliverStatus(202, nullptr);
    deliver(clients, 'P', 1);
    deliver(clients, 'I', 2);
    deliver(clients, 'P', 3);
    clients.add(b.param, nullptr, first);
    EXPECT_FALSE(first);
    deliver(clients, 'P', 4);
    deliver(clients, 'V', 5);
    deliver(clients, 'I', 6);
    EXPECT_EQ(a.seen, (Seen{"s202", "I2", "P3", "P4", "V5", "I6"}));
    EXPECT_EQ(b.seen, (Seen{"s202", "s209", "I6"}));
}

// A status that reaches every client before the late joiner's first frame replaces the 202/209 pair.
TEST(PreviewClients, StatusBeforeTheFirstFrameEndsTheLateJoin)
{
    CPreviewClients clients;
    Client a, b;
    bool first = false;
    clients.add(a.param, nullptr, first);
    clients.add(b.param, nullptr, first);
    clients.deliverStatus(204, nullptr);
    deliver(clients, 'I', 1);
    EXPECT_EQ(b.seen, (Seen{"s204", "I1"}));
}

// Silent clients get frames but no status; clients without a status callback get statuses through the
// connection's callback with their own user pointer, unless the connection is stopping.
TEST(PreviewClients, StatusRoutes)
{
    CPreviewClients clients;
    Client own, silent(true, true, 1), viaConnection(false), lateSilent(true, true, 7);
    bool first = false;
    clients.add(own.param, nullptr, first);
    clients.add(silent.param, nullptr, first);
    clients.add(viaConnection.param, nullptr, first);
    std::vector<std::pair<uint32_t, void *>> connection;
    const CPreviewClients::ConnectionStatus fallback = [&](uint32_t status, void *user) {
        connection.push_back({status, user});
    };
    clients.deliverStatus(201, fallback);
    clients.deliverStatus(202, nullptr); // the connection is stopping
    clients.add(lateSilent.param, nullptr, first);
    deliver(clients, 'I', 1);
    EXPECT_EQ(own.seen, (Seen{"s201", "s202", "I1"}));
    EXPECT_EQ(silent.seen, (Seen{"I1"}));
    EXPECT_EQ(lateSilent.seen, (Seen{"I1"}));
    EXPECT_EQ(viaConnection.seen, (Seen{"I1"}));
    ASSERT_EQ(connection.size(), 1u);
    EXPECT_EQ(connection[0].first, 201u);
    EXPECT_EQ(connection[0].second, &viaConnection);
}

// The handle is the address of the client's own copy of its block; it finds the stream and is refused
// once removed.
TEST(PreviewClients, HandlesAreTheClientsCopies)
{
    CPreviewClients clients;
    Client a, b;
    int streamA = 0;
    bool first = false;
    KXNetPreviewParam *ha = clients.add(a.param, &streamA, first);
    KXNetPreviewParam *hb = clients.add(b.param, &streamA, first);
    ASSERT_NE(ha, &a.param);
    EXPECT_EQ(ha->user_param, &a);
    EXPECT_EQ(clients.streamOf(hb), &streamA);
    size_t remaining = 9;
    EXPECT_TRUE(clients.remove(ha, remaining));
    EXPECT_EQ(remaining, 1u);
    EXPECT_FALSE(clients.remove(ha, remaining));
    EXPECT_FALSE(clients.contains(ha));
    EXPECT_EQ(clients.streamOf(&a.param), nullptr);
    deliver(clients, 'I', 1);
    EXPECT_TRUE(a.seen.empty());
    EXPECT_TRUE(clients.remove(hb, remaining));
    EXPECT_EQ(remaining, 0u);
}
