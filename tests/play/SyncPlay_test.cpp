// Synchronous playback (kind 4) of local play members: one common time line, members that start later
// or cannot decode, members taken out while playing.
#include "../support/Eventually.h"
#include "support/LocalFileFixtures.h"

#include "kxcommon/TimeScale.h"
#include "kxplay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

namespace {

using namespace kxtest;
using namespace std::chrono_literals;

constexpr uint64_t kStart = kLocalStart;
constexpr uint64_t kFrameUs = 40000;

// Pictures of all members in the order they were shown, redraws once.
struct ShownLog
{
    struct Entry
    {
        int member;
        uint64_t time;
    };
    std::mutex lock;
    std::vector<Entry> entries;
    std::vector<uint64_t> last;

    struct Tap
    {
        ShownLog *log;
        int member;
    };
    std::vector<std::unique_ptr<Tap>> taps;

    static void onPicture(const KXPlayPictureInfo *info, void *user)
    {
        auto *tap = static_cast<Tap *>(user);
        std::lock_guard<std::mutex> guard(tap->log->lock);
        if (tap->log->last[size_t(tap->member)] == info->Time)
            return;
        tap->log->last[size_t(tap->member)] = info->Time;
        tap->log->entries.push_back({tap->member, info->Time});
    }
    PictureCallbackParam param(int member)
    {
        last.resize(std::max(last.size(), size_t(member) + 1), 0);
        taps.push_back(std::make_unique<Tap>(Tap{this, member}));
        return PictureCallbackParam{&ShownLog::onPicture, taps.back().get(), nullptr, 0};
    }
    std::vector<Entry> snapshot()
    {
        std::lock_guard<std::mutex> guard(lock);
        return entries;
    }
};

class SyncPlay : public LocalFileTest
{
protected:
    void TearDown() override { kxcommon::setTimeScaleDivisor(1); }

    // A group of local play members, one per file; pictures go to log, messages to each sink.
    void Build(const std::vector<std::string> &paths)
    {
        group.reset(KXPlayCreatePlayInstance(KXPLAY_KIND_SYNC_PLAY));
        ASSERT_TRUE(group);
        KXPlaySetCallbackMessageEx(group.get(), &LocalSink::onMessage, &groupSink);
        sinks = std::vector<LocalSink>(paths.size());
        for (size_t i = 0; i < paths.size(); ++i) {
            PlayPtr member(KXPlayCreatePlayInstance(KXPLAY_KIND_LOCAL_FILE));
            ASSERT_EQ(KXPlayOpenPlayFile(member.get(), paths[i].c_str()), 0);
            const PictureCallbackParam param = log.param(int(i));
            KXPlayRegisterPictureCallback(member.get(), &param);
            KXPlaySetCallbackMessageEx(member.get(), &LocalSink::onMessage, &sinks[i]);
            ASSERT_EQ(KXPlayAddSyncPlayInstance(group.get(), member.get()), 0);
            members.push_back(std::move(member));
        }
    }

    bool WaitForEnd() { return groupSink.waitForMessage(KXPLAY_MSG_STREAM_END); }

    void TearDownGroup()
    {
        if (group)
            KXPlayStopPlay(group.get());
        group.reset();
        members.clear();
    }

    TempDir dir;
    ShownLog log;
    LocalSink groupSink;
    std::vector<LocalSink> sinks;
    std::vector<PlayPtr> members;
    PlayPtr group; // destroyed before its members
};

// Two members with the same recorded span never drift apart by more than one frame interval, and the
// end comes once.
TEST_F(SyncPlay, MembersOfTheSameSpanStayInStep)
{
    const std::vector<Frame> frames = LocalStream(75, 25, kStart);
    const std::string a = dir.file("a.kx"), b = dir.file("b.avi");
    ASSERT_TRUE(WriteRecordFile(a, frames));
    ASSERT_TRUE(WriteRecordFile(b, frames));
    Build({a, b});
    EXPECT_EQ(KXPlaySetPlayMode(group.get(), 16, 0), 0);
    EXPECT_EQ(KXPlayGetPlayMode(group.get()), 1) << "a mode set while stopped is not kept";
    ASSERT_EQ(KXPlayStartPlay(group.get()), 0);
    ASSERT_TRUE(WaitForEnd());
    ASSERT_FALSE(groupSink.waitFor([&] { return groupSink.messages.size() > 1; }, 300ms));
    EXPECT_EQ(groupSink.count(KXPLAY_MSG_STREAM_END), 1u);

    const std::vector<ShownLog::Entry> shown = log.snapshot();
    uint64_t latest[2] = {0, 0};
    size_t checked = 0;
    for (const ShownLog::Entry &e : shown) {
        ASSERT_GT(e.time, latest[e.member]) << "pictures of a member in order";
        latest[e.member] = e.time;
        if (latest[0] && latest[1]) {
            const uint64_t gap = latest[0] > latest[1] ? latest[0] - latest[1] : latest[1] - latest[0];
            EXPECT_LE(gap, kFrameUs) << "after " << checked << " pictures";
            ++checked;
        }
    }
    EXPECT_EQ(latest[0], TimeOf(frames.back()));
    EXPECT_EQ(latest[1], TimeOf(frames.back()));
    EXPECT_EQ(KXPlayGetCurPlayedTime(group.get()), TimeOf(frames.back()));
    TearDownGroup();
}

// A member whose recording starts 5 s later holds back its first picture until the time line reaches
// it, then runs in step with the other.
TEST_F(SyncPlay, LaterMemberWaitsForItsTimeThenRunsInStep)
{
    const std::vector<Frame> early = LocalStream(150, 25, kStart);
    const std::vector<Frame> late = LocalStream(25, 25, kStart + 5000000);
    const std::string a = dir.file("early.kx"), b = dir.file("late.mp4");
    ASSERT_TRUE(WriteRecordFile(a, early));
    ASSERT_TRUE(WriteRecordFile(b, late));
    Build({a, b});
    ASSERT_EQ(KXPlayStartPlay(group.get()), 0);
    EXPECT_EQ(KXPlaySetPlayMode(group.get(), 16, 0), 0) << "twice as fast";
    EXPECT_EQ(KXPlayGetPlayMode(group.get()), 16);
    ASSERT_TRUE(WaitForEnd());

    const std::vector<ShownLog::Entry> shown = log.snapshot();
    auto firstLate =
        std::find_if(shown.begin(), shown.end(), [](const ShownLog::Entry &e) { return e.member == 1; });
    ASSERT_NE(firstLate, shown.end());
    EXPECT_EQ(firstLate->time, TimeOf(late.front())) << "its first picture, not a later one";
    uint64_t earlyBefore = 0;
    for (auto it = shown.begin(); it != firstLate; ++it)
        earlyBefore = it->time;
    EXPECT_GE(earlyBefore + kFrameUs, firstLate->time)
        << "the early member played up to the late one's start";
    EXPECT_LE(earlyBefore, firstLate->time) << "equal times: the member added first is shown first";
    uint64_t latest[2] = {earlyBefore, 0};
    for (auto it = firstLate; it != shown.end(); ++it) {
        latest[it->member] = it->time;
        const uint64_t gap = latest[0] > latest[1] ? latest[0] - latest[1] : latest[1] - latest[0];
        EXPECT_LE(gap, kFrameUs) << "in step once both play";
    }
    KXPlayStopPlay(group.get());
    EXPECT_EQ(KXPlayGetPlayMode(group.get()), 1) << "a stop sets the mode back";
    TearDownGroup();
}

// A member taken out while playing gets message 33 and can play alone again; the other plays on. When
// the last member goes, the group stops.
TEST_F(SyncPlay, RemovedMemberGetsMessage33AndTheOtherPlaysOn)
{
    const std::vector<Frame> frames = LocalStream(100, 25, kStart);
    const std::string a = dir.file("a.kx"), b = dir.file("b.kx");
    ASSERT_TRUE(WriteRecordFile(a, frames));
    ASSERT_TRUE(WriteRecordFile(b, frames));
    Build({a, b});
    ASSERT_EQ(KXPlayStartPlay(group.get()), 0);
    auto shownOf = [&](int member) {
        size_t n = 0;
        for (const ShownLog::Entry &e : log.snapshot())
            n += e.member == member;
        return n;
    };
    ASSERT_TRUE(eventually([&] { return shownOf(1) >= 10; }, 30s));
    ASSERT_EQ(KXPlayDelSyncPlayInstance(group.get(), members[1].get()), 0);
    ASSERT_TRUE(sinks[1].waitForMessage(KXPLAY_MSG_SYNC_REMOVED));
    ASSERT_TRUE(WaitForEnd());
    const size_t removedShown = shownOf(1);
    EXPECT_LT(removedShown, frames.size());
    EXPECT_EQ(log.snapshot().back().member, 0);
    {
        std::lock_guard<std::mutex> guard(log.lock);
        EXPECT_EQ(log.last[0], TimeOf(frames.back())) << "the other played to its end";
    }

    // Out of the group, the member plays alone.
    ASSERT_EQ(KXPlaySetCurPlayedTime(members[1].get(), TimeOf(frames[50])), 0);
    ASSERT_TRUE(eventually([&] { return shownOf(1) >= removedShown + 5; }, 30s));
    KXPlayStopPlay(members[1].get());

    // Taking out the last member stops the time line; the stop still returns.
    ASSERT_EQ(KXPlayDelSyncPlayInstance(group.get(), members[0].get()), 0);
    ASSERT_TRUE(sinks[0].waitForMessage(KXPLAY_MSG_SYNC_REMOVED));
    EXPECT_EQ(KXPlayStopPlay(group.get()), 0);
    EXPECT_EQ(KXPlayStartPlay(group.get()), -1) << "no member left";
    TearDownGroup();
}

// A member whose frames cannot be decoded publishes nothing; the time line waits for it only a while and
// the other member plays to its end. The end comes once, when both have reached theirs.
TEST_F(SyncPlay, UndecodableMemberDoesNotStopTheOther)
{
    kxcommon::setTimeScaleDivisor(20);
    const std::vector<Frame> frames = LocalStream(75, 25, kStart);
    std::vector<Frame> broken = frames;
    for (Frame &f : broken)
        HeadOf(f)->EncodeType = 3; // a codec no decoder takes
    const std::string a = dir.file("a.kx"), b = dir.file("broken.kx");
    ASSERT_TRUE(WriteRecordFile(a, frames));
    ASSERT_TRUE(WriteRecordFile(b, broken));
    Build({b, a});
    ASSERT_EQ(KXPlayStartPlay(group.get()), 0);
    ASSERT_TRUE(WaitForEnd());
    ASSERT_FALSE(groupSink.waitFor([&] { return groupSink.messages.size() > 1; }, 300ms));
    EXPECT_EQ(groupSink.count(KXPLAY_MSG_STREAM_END), 1u);
    std::vector<uint64_t> shown;
    for (const ShownLog::Entry &e : log.snapshot()) {
        EXPECT_EQ(e.member, 1);
        shown.push_back(e.time);
    }
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), TimeOf(frames.back()));
    EXPECT_EQ(shown.size(), frames.size());
    TearDownGroup();
}

TEST_F(SyncPlay, ToolPlaysFilesSideBySide)
{
    const std::string tool = BuiltProgram("tools/kxplay-tool/kxplay-tool");
    const std::vector<Frame> early = LocalStream(50, 25, kStart);
    const std::vector<Frame> late = LocalStream(25, 25, kStart + 1000000);
    const std::string a = dir.file("a.avi"), b = dir.file("b.kx");
    ASSERT_TRUE(WriteRecordFile(a, early));
    ASSERT_TRUE(WriteRecordFile(b, late));
    const CommandResult r = RunCommand({tool, "syncplay", a, b, "--no-window", "--speed", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    std::vector<uint64_t> shown[2];
    while (std::getline(lines, line)) {
        int member = -1;
        unsigned long long number = 0, time = 0;
        if (std::sscanf(line.c_str(), "member %d picture %llu time %llu", &member, &number, &time) == 3) {
            ASSERT_TRUE(member == 0 || member == 1) << line;
            shown[member].push_back(time);
            EXPECT_EQ(number, shown[member].size());
        }
    }
    ASSERT_EQ(shown[0].size(), early.size());
    ASSERT_EQ(shown[1].size(), late.size());
    EXPECT_EQ(shown[1].front(), TimeOf(late.front()));
    EXPECT_EQ(shown[1].back(), TimeOf(late.back()));
    EXPECT_NE(r.out.find("end of play"), std::string::npos);
    EXPECT_EQ(RunCommand({tool, "syncplay", a, "--no-window"}).exitCode, 2) << "two files at least";
}

// A process that ends while its group plays: the instances freed at exit are not used afterwards by the
// group's time line (the address sanitizer of the test build reports any such use and fails the exit).
TEST_F(SyncPlay, ProcessExitingWhileAGroupPlaysEndsCleanly)
{
    const std::string helper = BuiltProgram("tests/play/kxplay_sync_exit");
    const std::vector<Frame> frames = LocalStream(250, 25, kStart);
    const std::string a = dir.file("a.kx"), b = dir.file("b.avi");
    ASSERT_TRUE(WriteRecordFile(a, frames));
    ASSERT_TRUE(WriteRecordFile(b, frames));
    const CommandResult r = RunCommand({helper, a, b});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

} // namespace
