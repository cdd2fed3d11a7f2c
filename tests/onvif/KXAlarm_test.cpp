// Camera events: report times in the camera's zone, and the subscription of a session against onvifsim
// in both modes (pull point, held or answered at once; notifications pushed to the listener). The
// onvifsim cases run through events_gtest.sh inside a network namespace of their own.
#include "OnvifLog.h"
#include "event/KXAlarm.h"
#include "support/Eventually.h"
#include "support/MediaFixtures.h"
#include "support/OnvifSim.h"
#include "support/ScopedTz.h"

#include <kxcommon/TimeScale.h>
#include <kxonvif.h>

#include <gtest/gtest.h>

#include <memory>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using kxonvif::KXAlarm;
using kxtest::eventually;

TEST(EventTime, UtcTextInTheCameraZone)
{
    struct Case
    {
        const char *why, *utc, *zone;
        KXNetDateTime want;
    };
    const Case cases[] = {
        {"eight hours east", "2020-01-01T20:30:00Z", "CST-8:00:00", {2020, 1, 2, 4, 30, 0, 0}},
        {"no zone stays UTC", "2020-01-01T20:30:00Z", "", {2020, 1, 1, 20, 30, 0, 0}},
        {"west of UTC", "2020-01-01T02:15:09Z", "EST+5", {2019, 12, 31, 21, 15, 9, 0}},
        {"half hours, as the session writes them",
         "2019-03-07T08:35:09Z",
         "CST-05:30",
         {2019, 3, 7, 14, 5, 9, 0}},
        {"a zone without an offset", "2020-01-01T20:30:00Z", "CST", {2020, 1, 1, 20, 30, 0, 0}},
        {"fractional seconds", "2020-06-30T23:59:59.750Z", "", {2020, 6, 30, 23, 59, 59, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KXNetDateTime time;
        ASSERT_TRUE(KXAlarm::timeFilled(c.utc, c.zone, time));
        EXPECT_EQ(std::memcmp(&time, &c.want, sizeof time), 0)
            << time.year << "-" << int(time.month) << "-" << int(time.day) << " " << int(time.hour) << ":"
            << int(time.minute) << ":" << int(time.second);
    }
    KXNetDateTime time;
    EXPECT_FALSE(KXAlarm::timeFilled("yesterday", "", time));
    EXPECT_FALSE(KXAlarm::timeFilled("2020-13-45T00:00:00Z", "", time));
}

TEST(EventTopics, PathsReadWithoutPrefixesAndBlanks)
{
    struct Case
    {
        const char *topic;
        KXAlarm::TopicKind kind;
        const char *item;
    };
    const Case cases[] = {
        {"tns1:RuleEngine/CellMotionDetector/Motion", KXAlarm::TopicKind::Motion, "IsMotion"},
        {"\n  tnsv:RuleEngine/ tnsv:CellMotionDetector/ tnsv:Motion \n", KXAlarm::TopicKind::Motion,
         "IsMotion"},
        {"RuleEngine/CellMotionDetector/Motion", KXAlarm::TopicKind::Motion, "IsMotion"},
        {"tns1:VideoSource/MotionAlarm", KXAlarm::TopicKind::Motion, "State"},
        {" ns0:VideoSource/ns0:MotionAlarm\t", KXAlarm::TopicKind::Motion, "State"},
        {"tns1:Device/HardwareFailure/tnshik:HardDiskFull", KXAlarm::TopicKind::DiskFull, "HardDiskNo"},
        {"tns1:Device/HardwareFailure/tnshik:HardDiskError", KXAlarm::TopicKind::DiskError, "HardDiskNo"},
        // Other topics, and the motion words out of place, are nothing.
        {"tns1:VideoSource/ImageTooDark", KXAlarm::TopicKind::None, nullptr},
        {"tns1:RuleEngine/CellMotionDetector", KXAlarm::TopicKind::None, nullptr},
        {"tns1:RuleEngine/CellMotionDetector/Motion/Extra", KXAlarm::TopicKind::None, nullptr},
        {"tns1:MotionAlarm", KXAlarm::TopicKind::None, nullptr},
        {"", KXAlarm::TopicKind::None, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.topic);
        const char *item = "unset";
        EXPECT_EQ(KXAlarm::topicKind(c.topic, &item), c.kind);
        EXPECT_STREQ(item, c.item);
    }
    EXPECT_EQ(KXAlarm::topicPath(" a:b /c: d/e "), "b/d/e");
}

struct Reports
{
    std::mutex lock;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> seen;
    std::vector<std::chrono::steady_clock::time_point> receivedAt; // one per report, as the callback ran
    std::vector<int> statuses;

    static void alarm(uint32_t message, const void *data, uint32_t size, void *user)
    {
        const auto now = std::chrono::steady_clock::now();
        auto *self = static_cast<Reports *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        const auto *bytes = static_cast<const uint8_t *>(data);
        self->seen.emplace_back(message, std::vector<uint8_t>(bytes, bytes + size));
        self->receivedAt.push_back(now);
    }
    static void status(uint32_t status, void *user)
    {
        auto *self = static_cast<Reports *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->statuses.push_back(int(status));
    }
    size_t count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return seen.size();
    }
    bool connected()
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::find(statuses.begin(), statuses.end(), KXONVIF_CONNECTED) != statuses.end();
    }
    std::pair<uint32_t, std::vector<uint8_t>> at(size_t i)
    {
        std::lock_guard<std::mutex> guard(lock);
        return seen.at(i);
    }
    /** When report i arrived, in ms of this host's monotonic clock (onvifsim's event log stamps). */
    long long receivedMs(size_t i)
    {
        std::lock_guard<std::mutex> guard(lock);
        return std::chrono::duration_cast<std::chrono::milliseconds>(receivedAt.at(i).time_since_epoch())
            .count();
    }
};

// One line of onvifsim's event log: its monotonic stamp and what happened.
struct LogLine
{
    long long ms;
    std::string what;
};

std::vector<LogLine> eventLog(const std::string &path)
{
    std::vector<LogLine> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        LogLine entry{};
        if (fields >> entry.ms && std::getline(fields >> std::ws, entry.what))
            lines.push_back(entry);
    }
    return lines;
}

bool logHas(const std::string &path, const std::string &prefix)
{
    for (const LogLine &line : eventLog(path))
        if (line.what.rfind(prefix, 0) == 0)
            return true;
    return false;
}

// GET on onvifsim's control URL; true for a 200 answer.
bool control(int port, const std::string &query)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
        const std::string request = "GET /onvifsim/event?" + query + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[256];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, size_t(n));
    }
    ::close(fd);
    return answer.rfind("HTTP/1.1 200", 0) == 0;
}

class Events : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("KXONVIF_TEST_EVENTS"))
            GTEST_SKIP() << "runs through events_gtest.sh";
        kxcommon::setTimeScaleDivisor(100);
        // The session gives the camera this computer's zone: eight hours east.
        m_tz = std::make_unique<ScopedTz>("CST-8");
        if (const char *log = std::getenv("KXONVIF_TEST_LOG"))
            kxonvif::openOnvifLog(log);
    }
    void TearDown() override
    {
        if (m_device)
            KXOnvifConnectionStop(&m_device);
        kxcommon::setTimeScaleDivisor(1);
        KXOnvifRelease();
        kxonvif::closeOnvifLog();
        m_tz.reset();
    }

    void login(int port)
    {
        KXNetConnectionParam p{};
        p.ip_or_id = "127.0.0.1";
        p.port = uint32_t(port);
        p.user = "admin";
        p.password = "Secret-42";
        p.user_param = &m_reports;
        p.status_callback = &Reports::status;
        p.alarm_callback = &Reports::alarm;
        m_device = KXOnvifConnectionStart(&p);
        ASSERT_NE(m_device, nullptr);
        ASSERT_TRUE(eventually([&] { return m_reports.connected(); }, std::chrono::seconds(30)));
    }

    // Logs in and waits until the subscription stands: a pull point's first pull, or a pushed one's sync.
    void loginAndSubscribe(const kxtest::OnvifSim &sim, bool pushed)
    {
        login(sim.port());
        const char *ready = pushed ? "SetSynchronizationPoint" : "PullMessages>";
        ASSERT_TRUE(eventually([&] { return !sim.requestsWith(ready).empty(); }, std::chrono::seconds(20)));
    }

    // Each motion form a camera sends, in the usual and in a vendor's spelling, starts and ends the alarm.
    void expectEveryMotionFormRaisesTheAlarm(int port)
    {
        for (const char *form : {"topic=motion", "topic=motionalarm", "topic=motion&spelling=vendor",
                                 "topic=motionalarm&spelling=vendor"}) {
            SCOPED_TRACE(form);
            for (const char *value : {"true", "false"}) {
                const size_t before = m_reports.count();
                ASSERT_TRUE(control(port, std::string(form) + "&value=" + value));
                ASSERT_TRUE(eventually([&] { return m_reports.count() > before; }, std::chrono::seconds(10)));
                const auto report = m_reports.at(before);
                EXPECT_EQ(report.first, uint32_t(KXONVIF_MSG_MOTION));
                EXPECT_EQ(motion(report.second).state, std::strcmp(value, "true") == 0 ? 1u : 0u);
            }
        }
    }

    static KXOnvifMotionReport motion(const std::vector<uint8_t> &bytes)
    {
        KXOnvifMotionReport report{};
        EXPECT_EQ(bytes.size(), sizeof report);
        std::memcpy(&report, bytes.data(), std::min(bytes.size(), sizeof report));
        return report;
    }

    kxtest::TempDir m_dir;
    Reports m_reports;
    KXOnvifDeviceHandle m_device = nullptr;
    std::unique_ptr<ScopedTz> m_tz;
};

TEST_F(Events, PullPointReportsMotionChangesAndDiskEvents)
{
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42"});
    login(sim.port());
    ASSERT_TRUE(
        eventually([&] { return !sim.requestsWith("PullMessages>").empty(); }, std::chrono::seconds(20)));
    const std::string pull = sim.requestsWith("PullMessages>").front();
    EXPECT_NE(pull.find(">PT20S<"), std::string::npos) << pull;
    EXPECT_NE(pull.find(">20<"), std::string::npos) << pull;
    // An empty pull renews the subscription.
    ASSERT_TRUE(eventually([&] { return !sim.requestsWith(":Renew>").empty(); }, std::chrono::seconds(20)));

    for (const char *query : {"topic=motion&value=true&time=2020-01-01T20:30:00Z",
                              "topic=motion&value=true&time=2020-01-01T20:30:05Z",
                              "topic=motion&value=false&time=2020-01-01T20:31:00Z", "topic=diskfull&value=2",
                              "topic=diskerror&value=1"})
        ASSERT_TRUE(control(sim.port(), query)) << query;
    ASSERT_TRUE(eventually([&] { return m_reports.count() >= 4; }, std::chrono::seconds(20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // passes that must not add a report
    ASSERT_EQ(m_reports.count(), 4u) << "the repeated true is no change";

    const KXOnvifMotionReport started = motion(m_reports.at(0).second);
    EXPECT_EQ(m_reports.at(0).first, uint32_t(KXONVIF_MSG_MOTION));
    EXPECT_EQ(started.state, 1u);
    EXPECT_EQ(started.msg_type, uint32_t(KXONVIF_MSG_MOTION));
    const KXNetDateTime want{2020, 1, 2, 4, 30, 0, 0};
    EXPECT_EQ(std::memcmp(&started.time, &want, sizeof want), 0)
        << int(started.time.day) << " " << int(started.time.hour);
    // One pull brought the rest: the motion change first, then the disk topics in their order.
    EXPECT_EQ(motion(m_reports.at(1).second).state, 0u);
    for (size_t i : {2, 3}) {
        const auto report = m_reports.at(i);
        ASSERT_EQ(report.first, uint32_t(KXONVIF_MSG_DISK));
        ASSERT_EQ(report.second.size(), sizeof(KXOnvifDiskReport));
        KXOnvifDiskReport disk;
        std::memcpy(&disk, report.second.data(), sizeof disk);
        EXPECT_EQ(disk.status, i == 2 ? KXONVIF_DISK_FULL : KXONVIF_DISK_ERROR);
        EXPECT_STREQ(disk.disk_no, i == 2 ? "2" : "1");
    }
    EXPECT_EQ(sim.requestsWith("CreatePullPointSubscription>").size(), 1u);
    EXPECT_TRUE(sim.requestsWith(":Subscribe>").empty());
}

TEST_F(Events, EveryMotionFormRaisesTheAlarmFromAPullPoint)
{
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42"});
    ASSERT_NO_FATAL_FAILURE(loginAndSubscribe(sim, false));
    expectEveryMotionFormRaisesTheAlarm(sim.port());
}

TEST_F(Events, EveryMotionFormRaisesTheAlarmWhenPushed)
{
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42", "--events-push"});
    ASSERT_NO_FATAL_FAILURE(loginAndSubscribe(sim, true));
    expectEveryMotionFormRaisesTheAlarm(sim.port());
}

TEST_F(Events, IdleLocalConnectionsDoNotHoldPushedEventsBack)
{
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42", "--events-push"});
    ASSERT_NO_FATAL_FAILURE(loginAndSubscribe(sim, true));
    std::smatch consumer;
    const std::string subscribe = sim.requestsWith(":Subscribe>").front();
    ASSERT_TRUE(std::regex_search(subscribe, consumer, std::regex(">http://127\\.0\\.0\\.1:([0-9]+)/")));
    // Unscaled from here: the idle connections would stay for seconds unless the listener serves past them.
    kxcommon::setTimeScaleDivisor(1);
    std::vector<int> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(std::stoi(consumer[1].str())));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        ASSERT_EQ(::connect(idle.back(), reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }
    ASSERT_TRUE(control(sim.port(), "topic=motion&value=true"));
    EXPECT_TRUE(eventually([&] { return m_reports.count() >= 1; }, std::chrono::seconds(2)));
    for (int fd : idle)
        ::close(fd);
}

TEST_F(Events, FailedRenewMakesANewPullPoint)
{
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42"});
    login(sim.port());
    ASSERT_TRUE(eventually([&] { return !sim.requestsWith(":Renew>").empty(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(control(sim.port(), "drop"));
    ASSERT_TRUE(eventually([&] { return sim.requestsWith("CreatePullPointSubscription>").size() >= 2; },
                           std::chrono::seconds(20)));
    // The new pull point delivers.
    ASSERT_TRUE(eventually(
        [&] {
            control(sim.port(), "topic=motion&value=true");
            return m_reports.count() >= 1;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(200)));
}

TEST_F(Events, PushedNotificationsReportMotionChangesOnly)
{
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42", "--events-push"});
    login(sim.port());
    ASSERT_TRUE(eventually([&] { return !sim.requestsWith("SetSynchronizationPoint").empty(); },
                           std::chrono::seconds(20)));
    const std::string subscribe = sim.requestsWith(":Subscribe>").front();
    EXPECT_TRUE(std::regex_search(
        subscribe, std::regex(">http://127\\.0\\.0\\.1:[1-6][0-9]{4}/onvif_notify_server/[0-9a-f]{32}<")))
        << subscribe;
    EXPECT_NE(subscribe.find(">PT60S<"), std::string::npos);
    EXPECT_TRUE(sim.requestsWith("CreatePullPointSubscription>").empty());

    for (const char *value : {"true", "true", "false", "false"})
        ASSERT_TRUE(
            control(sim.port(), std::string("topic=motion&time=2020-01-01T20:30:00Z&value=") + value));
    ASSERT_TRUE(eventually([&] { return m_reports.count() >= 2; }, std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(m_reports.count(), 2u);
    EXPECT_EQ(motion(m_reports.at(0).second).state, 1u);
    EXPECT_EQ(motion(m_reports.at(1).second).state, 0u);
    const KXNetDateTime want{2020, 1, 2, 4, 30, 0, 0};
    const KXOnvifMotionReport started = motion(m_reports.at(0).second);
    EXPECT_EQ(std::memcmp(&started.time, &want, sizeof want), 0);
    // Disk topics are read only from pull points.
    ASSERT_TRUE(control(sim.port(), "topic=diskfull&value=1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_reports.count(), 2u);
    // Passes renew the pushed subscription; a stopped session unsubscribes.
    ASSERT_TRUE(eventually([&] { return !sim.requestsWith(":Renew>").empty(); }, std::chrono::seconds(20)));
    KXOnvifConnectionStop(&m_device);
    EXPECT_TRUE(
        eventually([&] { return !sim.requestsWith(":Unsubscribe").empty(); }, std::chrono::seconds(20)));
}

// A camera that holds each pull until something changes: a 3 s motion is reported as it starts and as it
// ends. The session's connect loop runs at its real pace (a pass every 22 s), so only a pull that was
// already waiting at the camera can bring either change this soon; the log shows one was, each time.
TEST_F(Events, HeldPullReportsAMotionAsItStartsAndAsItEnds)
{
    kxcommon::setTimeScaleDivisor(1);
    const std::string log = m_dir.path() + "/events.log";
    kxtest::OnvifSim sim(m_dir.path(),
                         {"--user", "admin", "--password", "Secret-42", "--pull-hold", "--event-log", log});
    login(sim.port());
    ASSERT_TRUE(eventually([&] { return logHas(log, "pull held"); }, std::chrono::seconds(20)));
    ASSERT_TRUE(control(sim.port(), "topic=motion&value=true&length=3000"));
    auto firedLines = [&] {
        std::vector<LogLine> fired;
        for (const LogLine &line : eventLog(log))
            if (line.what.rfind("fire IsMotion", 0) == 0)
                fired.push_back(line);
        return fired;
    };
    ASSERT_TRUE(eventually([&] { return firedLines().size() >= 2; }, std::chrono::seconds(20)));
    // Each change found a pull waiting for it at the camera.
    bool held = false;
    for (const LogLine &line : eventLog(log)) {
        if (line.what.rfind("pull held", 0) == 0) {
            held = true;
        } else if (line.what.rfind("pull answered", 0) == 0 || line.what.rfind("pull dropped", 0) == 0) {
            held = false;
        } else if (line.what.rfind("fire IsMotion", 0) == 0) {
            SCOPED_TRACE(line.what);
            EXPECT_TRUE(held) << "no pull was waiting at the camera when the motion changed";
        }
    }
    // Well inside the loop's 22 s pass: a report that waits for the loop misses it.
    ASSERT_TRUE(eventually([&] { return m_reports.count() >= 2; }, std::chrono::seconds(15)))
        << m_reports.count() << " report(s)";
    std::vector<long long> fired;
    for (const LogLine &line : firedLines())
        fired.push_back(line.ms);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_GE(fired[1] - fired[0], 3000) << "the simulator's motion lasts its length";
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "start" : "end");
        EXPECT_EQ(m_reports.at(i).first, uint32_t(KXONVIF_MSG_MOTION));
        EXPECT_EQ(motion(m_reports.at(i).second).state, i == 0 ? 1u : 0u);
        // From the camera's change to the callback, both on this host's monotonic clock.
        const long long delayMs = m_reports.receivedMs(i) - fired[i];
        EXPECT_GE(delayMs, 0);
        EXPECT_LE(delayMs, 2000);
    }
}

// The timed motion is a motion's start only; the simulator refuses the other forms rather than guess.
TEST_F(Events, TimedMotionIsRefusedInOtherForms)
{
    kxtest::OnvifSim sim(m_dir.path(), {"--pull-hold"});
    struct Case
    {
        const char *why, *query;
        bool accepted;
    };
    const Case cases[] = {
        {"a motion start of 3 s", "topic=motion&value=true&length=3000", true},
        {"the other motion topic", "topic=motionalarm&value=true&length=10", true},
        {"an end cannot last", "topic=motion&value=false&length=3000", false},
        {"a disk topic has no length", "topic=diskfull&value=1&length=3000", false},
        {"not a number", "topic=motion&value=true&length=3s", false},
        {"no number", "topic=motion&value=true&length=", false},
        {"negative", "topic=motion&value=true&length=-1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(control(sim.port(), c.query), c.accepted);
    }
}

// Stopping the session while the camera holds its pull closes that connection at once: the camera sees
// the client go long before its hold ends, and the pull point is then unsubscribed.
TEST_F(Events, StopEndsAHeldPullAtOnce)
{
    kxcommon::setTimeScaleDivisor(1);
    const std::string log = m_dir.path() + "/events.log";
    kxtest::OnvifSim sim(m_dir.path(),
                         {"--user", "admin", "--password", "Secret-42", "--pull-hold", "--event-log", log});
    login(sim.port());
    // The bound only ends a hang: a loaded machine may need a retried subscription (5 s apart) first.
    ASSERT_TRUE(eventually([&] { return logHas(log, "pull held"); }, std::chrono::seconds(60)));
    KXOnvifConnectionStop(&m_device);
    // The hold lasts the pull's 20 s; whichever way it ends is in the log.
    ASSERT_TRUE(eventually([&] { return logHas(log, "pull dropped") || logHas(log, "pull answered"); },
                           std::chrono::seconds(60)));
    EXPECT_TRUE(logHas(log, "pull dropped")) << "the held pull was waited out";
    EXPECT_FALSE(logHas(log, "pull answered"));
    EXPECT_TRUE(
        eventually([&] { return !sim.requestsWith(":Unsubscribe").empty(); }, std::chrono::seconds(20)));
}

// A camera that answers an empty pull at once is not asked in a loop: between two such pulls the
// session waits its pause (a lower bound, which load only lengthens).
TEST_F(Events, PullsAnsweredAtOnceArePaced)
{
    kxcommon::setTimeScaleDivisor(1);
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42"});
    login(sim.port());
    ASSERT_TRUE(
        eventually([&] { return sim.requestsWith("PullMessages>").size() >= 4; }, std::chrono::seconds(20)));
    const auto begun = std::chrono::steady_clock::now();
    const size_t before = sim.requestsWith("PullMessages>").size();
    ASSERT_TRUE(eventually([&] { return sim.requestsWith("PullMessages>").size() >= before + 3; },
                           std::chrono::seconds(20)));
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun)
            .count();
    EXPECT_GE(tookMs, 2 * long(KXAlarm::kQuickPullPauseMs));
    // And such a pull still brings a change within one pause.
    ASSERT_TRUE(control(sim.port(), "topic=motion&value=true"));
    EXPECT_TRUE(eventually([&] { return m_reports.count() >= 1; }, std::chrono::seconds(10)));
}

// POSTs body to a listener's address ("http://host:port/path") from this host; true when it was sent.
bool post(const std::string &url, const std::string &body)
{
    std::smatch part;
    if (!std::regex_match(url, part, std::regex("http://([0-9.]+):([0-9]+)(/.*)")))
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(std::stoi(part[2])));
    inet_pton(AF_INET, part[1].str().c_str(), &address.sin_addr);
    bool sent = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    const std::string request =
        "POST " + part[3].str() + " HTTP/1.1\r\nHost: " + part[1].str() +
        "\r\nContent-Type: application/soap+xml\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
    for (size_t at = 0; sent && at < request.size();) {
        const ssize_t n = ::send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
        sent = n > 0;
        at += sent ? size_t(n) : 0;
    }
    char byte;
    while (sent && ::recv(fd, &byte, 1, 0) > 0) {
    }
    ::close(fd);
    return sent;
}

// A notification from the camera's address nested 340,000 elements deep once overflowed the stack of
// the listener's thread: plainly nested, or behind a quote in an attribute name that the depth check took
// for a value. Each is refused, and the listener goes on with the camera's next event.
TEST_F(Events, ANotificationNestedWithoutEndIsRefusedAndTheNextOneCounts)
{
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42", "--events-push"});
    login(sim.port());
    ASSERT_TRUE(
        eventually([&] { return !sim.requestsWith(":Subscribe>").empty(); }, std::chrono::seconds(20)));
    std::smatch consumer;
    const std::string subscribe = sim.requestsWith(":Subscribe>").front();
    ASSERT_TRUE(std::regex_search(
        subscribe, consumer, std::regex("http://127\\.0\\.0\\.1:[0-9]+/onvif_notify_server/[0-9a-f]{32}")));
    const std::string envelope = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope "
                                 "xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\"><SOAP-ENV:Body>";
    struct Form
    {
        const char *why;
        std::string opening;
    };
    const Form forms[] = {
        {"plain nesting", ""},
        {"a quote in an attribute name first", "<a \"b='1'>"},
    };
    bool on = false;
    for (const Form &form : forms) {
        SCOPED_TRACE(form.why);
        std::string deep = envelope + form.opening;
        deep.reserve(deep.size() + 340000 * 3);
        for (int i = 0; i < 340000; ++i)
            deep += "<c>";
        ASSERT_TRUE(post(consumer.str(), deep));
        // Motion alternates, so that each event is a change the session reports.
        on = !on;
        const size_t before = m_reports.count();
        ASSERT_TRUE(control(sim.port(), std::string("topic=motion&time=2020-01-01T20:30:00Z&value=") +
                                            (on ? "true" : "false")));
        ASSERT_TRUE(eventually([&] { return m_reports.count() > before; }, std::chrono::seconds(10)));
        EXPECT_EQ(motion(m_reports.at(before).second).state, on ? 1u : 0u);
    }
}

} // namespace
