// The session set of a device: start inserts, stop and logout remove and stop, stale handles are refused.
#include "CKXDevice.h"
#include "CallTrace.h"
#include "base_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

using namespace kxwrap;

namespace {

// Guards g_lines. The trace callback gets no user pointer, so its lines have to be collected in
// globals, and SetUp empties them for each test.
std::mutex g_linesLock;
std::vector<std::string> g_lines;

// Stores a copy of the text, so the pointer has to be good only during the call.
void collect(const char *line, int)
{
    std::lock_guard<std::mutex> guard(g_linesLock);
    g_lines.push_back(line);
}

// A session of the test: counts its stops; a synchronous member only lowers its flag.
class TestSession : public base_instance
{
public:
    TestSession(const std::shared_ptr<CKXDevice> &device, bool sync = false)
        : base_instance(device, 6, "preview"), m_sync(sync)
    {
        // Running from the start, so that a later running() of false proves that a stop or a
        // lowered flag took place.
        m_running = true;
    }
    int stop() override
    {
        ++stops;
        m_running = false;
        return 0;
    }
    bool is_sync() const override { return m_sync; }
    // Doesn't count as a stop. That is how the tests tell a member whose flag was merely lowered
    // from a session that was stopped.
    int clear_running() override
    {
        m_running = false;
        return 0;
    }
    std::atomic<int> stops{0};
    // A play instance of a remote file, as a synchronous group takes it.
    void givePlay() { m_play = KXPlayCreatePlayInstance(KXPLAY_KIND_NET_FILE); }
    ~TestSession() override
    {
        // Leaves the group before the play instance is destroyed, so the group never refers to a
        // destroyed one. The exchange takes the handle out of m_play, so it is destroyed once, and
        // a session that was never given one skips the call.
        leaveGroup();
        if (KXPlayHandle play = m_play.exchange(nullptr))
            KXPlayDestroyPlayInstance(play);
    }

private:
    bool m_sync;
};

// A synchronous group's play instance, released with the scope.
struct GroupPlay
{
    // The tests declare this before their sessions. Locals go in reverse order, so the test's own
    // session pointers are dropped before the group's play instance is destroyed.
    KXPlayHandle handle = KXPlayCreatePlayInstance(KXPLAY_KIND_SYNC_PLAY);
    ~GroupPlay() { KXPlayDestroyPlayInstance(handle); }
};

class Sessions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        device = std::make_shared<CKXDevice>();
        std::lock_guard<std::mutex> guard(g_linesLock);
        g_lines.clear();
        setTraceCallback(collect);
    }
    void TearDown() override { setTraceCallback(nullptr); }

    // Returns the object along with its handle, so a test can still read the stop count and the
    // flag after the handle has been refused.
    std::pair<kx_session_handle, std::shared_ptr<TestSession>> start(bool sync = false)
    {
        auto session = std::make_shared<TestSession>(device, sync);
        return {registerSession(session), session};
    }

    std::shared_ptr<CKXDevice> device;
};

// The second stop is refused by the handle lookup and doesn't reach the session, so the count
// stays at 1. A null handle gets the same KX_NULL_SESSION.
TEST_F(Sessions, StopRemovesAndStopsOnceThenTheHandleIsDead)
{
    auto [handle, session] = start();
    EXPECT_TRUE(device->is_session_exist(handle));
    EXPECT_EQ(stopDeviceSession(handle), KX_OK);
    EXPECT_EQ(session->stops, 1);
    EXPECT_FALSE(device->is_session_exist(handle));
    EXPECT_EQ(stopDeviceSession(handle), KX_NULL_SESSION);
    EXPECT_EQ(stopDeviceSession(nullptr), KX_NULL_SESSION);
    EXPECT_EQ(session->stops, 1);
}

TEST_F(Sessions, LogoutStopsEverySessionInAddressOrderBeforeTheConnection)
{
    std::vector<std::pair<kx_session_handle, std::shared_ptr<TestSession>>> started{start(), start(),
                                                                                    start()};
    EXPECT_EQ(device->sessionCount(), 3u);
    EXPECT_EQ(device->logout(), KX_OK);
    for (auto &[handle, session] : started) {
        EXPECT_EQ(session->stops, 1);
        EXPECT_FALSE(session->running());
        EXPECT_EQ(stopDeviceSession(handle), KX_NULL_SESSION) << "a stop after a logout";
        EXPECT_EQ(findSession(handle), nullptr);
    }
    EXPECT_EQ(device->sessionCount(), 0u);
    // Taken only after the logout: collect locks the same mutex on every trace line, so holding it
    // during the call would block.
    std::lock_guard<std::mutex> guard(g_linesLock);
    ASSERT_EQ(g_lines.size(), 3u) << "three sessions; the connection never logged in";
    for (const std::string &line : g_lines)
        EXPECT_EQ(line, "[] call <logout_clear_instance> name:preview\n");
}

// For a session in a group both stop and logout only take it out of the device's set and lower its
// flag. stop() isn't called and the handle stays valid.
TEST_F(Sessions, GroupMemberOnlyLeavesTheSetAndKeepsItsHandle)
{
    GroupPlay group;
    auto [handle, session] = start(true);
    session->givePlay();
    ASSERT_TRUE(session->joinGroup(group.handle));
    EXPECT_EQ(stopDeviceSession(handle), KX_OK);
    EXPECT_EQ(session->stops, 0);
    EXPECT_FALSE(session->running());
    EXPECT_FALSE(device->is_session_exist(handle));
    EXPECT_NE(findSession(handle), nullptr) << "the group owns and releases it";

    // Nor does a logout stop it or take its handle.
    auto [other, otherSession] = start(true);
    otherSession->givePlay();
    ASSERT_TRUE(otherSession->joinGroup(group.handle));
    EXPECT_EQ(device->logout(), KX_OK);
    EXPECT_EQ(otherSession->stops, 0);
    EXPECT_FALSE(otherSession->running());
    EXPECT_NE(findSession(other), nullptr);
    // Neither the stop nor the logout released these handles, so the test does it in the group's
    // place.
    releaseSession(handle);
    releaseSession(other);
}

// Joining needs a synchronous session, a play instance and no current group. The test takes away
// one condition at a time, and shows that is_sync() alone doesn't spare a session from an ordinary
// stop.
TEST_F(Sessions, MembershipNotTheFlagDecides)
{
    GroupPlay group, another;
    auto [flagged, flaggedSession] = start(true);
    EXPECT_EQ(stopDeviceSession(flagged), KX_OK);
    EXPECT_EQ(flaggedSession->stops, 1) << "a sync playback of no group stops as any session";
    EXPECT_EQ(findSession(flagged), nullptr);

    auto [plain, plainSession] = start(false);
    plainSession->givePlay();
    EXPECT_FALSE(plainSession->joinGroup(group.handle)) << "no sync play";
    auto [member, memberSession] = start(true);
    EXPECT_FALSE(memberSession->joinGroup(group.handle)) << "no play instance";
    memberSession->givePlay();
    ASSERT_TRUE(memberSession->joinGroup(group.handle));
    EXPECT_FALSE(memberSession->joinGroup(group.handle)) << "a repeat";
    EXPECT_FALSE(memberSession->joinGroup(another.handle)) << "a member of another group";
    memberSession->leaveGroup();
    EXPECT_FALSE(memberSession->inGroup());
    EXPECT_TRUE(memberSession->joinGroup(another.handle)) << "free to join once it left";
    // Out of the group again, so the stop below treats the member as any session and releases its
    // handle.
    memberSession->leaveGroup();
    stopDeviceSession(plain);
    stopDeviceSession(member);
}

TEST_F(Sessions, RemovedFromTheListIsNeitherStoppedNorReleased)
{
    auto [handle, session] = start();
    device->remote_self_from_device_list(handle);
    // The handle still resolves, so the result is KX_OK, but the session is no longer in the
    // device's set and isn't stopped. Its release is then left to the caller.
    EXPECT_EQ(stopDeviceSession(handle), KX_OK);
    EXPECT_EQ(session->stops, 0);
    releaseSession(handle);
}

TEST_F(Sessions, WebMessagesReachOnlyTheirCallback)
{
    struct Seen
    {
        int id = -1;
        std::string text;
        int calls = 0;
    } test, cms;
    // Captures nothing, so it converts to a plain function pointer; the user argument tells which
    // Seen to fill. A null text is replaced because a std::string can't be assigned from a null
    // pointer.
    auto record = [](int id, const char *json, void *user) {
        auto *s = static_cast<Seen *>(user);
        s->id = id;
        s->text = json ? json : "(null)";
        ++s->calls;
    };
    device->setTestCallback(record, &test);
    device->setMessage35Callback(record, &cms);
    Json::Value value;
    value["ok"] = true;
    // Number 34 reaches neither callback, 35 goes to the message 35 callback and 12 to the test
    // callback. A missing value is passed on as null for 12 but drops the message for 35.
    device->SendMsgToWeb(34, 5, &value);
    EXPECT_EQ(test.calls + cms.calls, 0);
    device->SendMsgToWeb(35, 5, &value);
    EXPECT_EQ(cms.calls, 1);
    device->SendMsgToWeb(12, 7, nullptr);
    EXPECT_EQ(test.calls, 1);
    EXPECT_EQ(test.text, "(null)");
    device->SendMsgToWeb(35, 5, nullptr);
    EXPECT_EQ(cms.calls, 1) << "no value, no message 35";
}

} // namespace
