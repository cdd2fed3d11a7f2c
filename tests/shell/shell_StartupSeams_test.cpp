// The start-up entries the shell hands to later subsystems and to the device SDK: the wrapper's start-up
// texts, the local-record workers with the disk-full pop-up, and SIGINT/SIGTERM as a stop request.
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

#include "shell/KXClientStartup.h"
#include "shell/KXExtensionTable.h"
#include "shell/KXStopSignals.h"
#include "shell/MainWindow.h"
#include "support/ShellFixture.h"
#include "devices/devBase.h"

namespace {

// Each text is parsed and written again as compact JSON before comparing, so spacing in the
// generated bytes does not matter, while the number of texts and their order do.
TEST(WrapperInitTexts, FollowTheCustomerAndTheDecoderRules)
{
    struct Case
    {
        const char *why;
        bool ownP2P;
        bool gpu;
        int gpuNumber;
        QStringList expected; // compact JSON of each text, in order
    };
    // The cases sit on both sides of the limit: 64 is still sent, 65 gives an empty list, and so
    // does -1. Without a GPU decoder the setting of 12 is ignored and 0 is sent, so a text goes
    // out in that case too.
    const Case cases[] = {
        {"no GPU decoder: 0 whatever the setting", false, false, 12, {R"({"max hardware decode num":0})"}},
        {"GPU decoder: the setting", false, true, 12, {R"({"max hardware decode num":12})"}},
        {"64 is the largest count sent", false, true, 64, {R"({"max hardware decode num":64})"}},
        {"above 64: nothing", false, true, 65, {}},
        {"negative counts as above 64", false, true, -1, {}},
        {"own P2P network: the folder first",
         true,
         false,
         0,
         {R"({"pemra p2p directory":"/opt/kx/Documents"})", R"({"max hardware decode num":0})"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QStringList texts;
        for (const QByteArray &text :
             wrapperInitTexts(c.ownP2P, QStringLiteral("/opt/kx"), c.gpu, c.gpuNumber))
            texts << QString::fromUtf8(QJsonDocument::fromJson(text).toJson(QJsonDocument::Compact));
        EXPECT_EQ(texts, c.expected);
    }
}

TEST(WrapperInitTexts, ReachTheWrapperThroughTheDispatch)
{
    for (const QByteArray &text : wrapperInitTexts(false, QStringLiteral("/opt/kx"), true, 2))
        EXPECT_EQ(devBase::initPemraNetParam(text.constData()), 0);
    // The wrapper's own refusals come back unchanged: the text was read there, not here.
    EXPECT_NE(devBase::initPemraNetParam("{not json"), 0);
    // This text is well-formed JSON, so unlike the broken one above it must be refused for its
    // 300-character folder.
    const QByteArray longFolder = "{\"pemra p2p directory\":\"" + QByteArray(300, 'p') + "\"}";
    EXPECT_NE(devBase::initPemraNetParam(longFolder.constData()), 0);
}

class LocalRecordWorkers : public kxtest::ShellTest
{
protected:
    void registerWorkers()
    {
        // The hook stores what it is given instead of starting anything, so a test can play the
        // worker and report a full disk itself. It must be in the table before window() is called,
        // and it holds a pointer to this fixture.
        KXExtensionTable::instance().localRecordHooks().workers = {[this](QObject *context, auto onDiskFull) {
            ++m_starts;
            m_context = context;
            m_onDiskFull = std::move(onDiskFull);
        }};
    }
    int m_starts = 0;
    QObject *m_context = nullptr;
    std::function<void(const QString &)> m_onDiskFull;
};

TEST_F(LocalRecordWorkers, StartWithTheAccountWindowAndReportFullDisks)
{
    registerWorkers();
    MainWindow *main = window();
    ASSERT_EQ(m_starts, 1);
    EXPECT_EQ(m_context, main);
    // Calling an empty std::function throws, so the test stops here if no callback was handed
    // over.
    ASSERT_TRUE(m_onDiskFull);
    m_onDiskFull(QStringLiteral("/media/records"));
    // The pop-up names the disk by the first character of the path: "/media/records" gives "/" and
    // "E:/rec" gives "E".
    EXPECT_EQ(lastPopupText(), QStringLiteral("/ T1240"));
    m_onDiskFull(QStringLiteral("E:/rec"));
    EXPECT_EQ(lastPopupText(), QStringLiteral("E T1240"));
}

TEST_F(LocalRecordWorkers, StayStoppedInDeviceLoginMode)
{
    registerWorkers();
    Model_ServiceLocator::kx_nLoginType = 1;
    window();
    EXPECT_EQ(m_starts, 0);
}

TEST(StopSignals, ArriveInTheEventLoopAndLeaveTheOldHandlersBehind)
{
    // With a null new action sigaction only reads the handler in place, so this changes nothing.
    struct sigaction before = {};
    sigaction(SIGTERM, nullptr, &before);
    {
        // The inner scope destroys the watcher before the handler is read again below.
        KXStopSignals stops;
        // This has to stop the test on failure: without a handler in place, the SIGTERM raised
        // below would by default end the whole test process.
        ASSERT_TRUE(stops.isWatching());
        KXStopSignals second;
        EXPECT_FALSE(second.isWatching()) << "one watcher owns the handlers";
        QSignalSpy spy(&stops, &KXStopSignals::stopSignalReceived);
        EXPECT_FALSE(stops.stopRequested());
        ASSERT_EQ(raise(SIGTERM), 0); // the process goes on: the handler only records it
        ASSERT_EQ(raise(SIGINT), 0);
        // The wait runs the event loop until both signals have been delivered, and the spy then
        // shows them in the order they were raised.
        ASSERT_TRUE(kxtest::waitUntil([&spy] { return spy.count() == 2; }, 10000));
        EXPECT_EQ(spy.at(0).at(0).toInt(), SIGTERM);
        EXPECT_EQ(spy.at(1).at(0).toInt(), SIGINT);
        EXPECT_TRUE(stops.stopRequested());
    }
    struct sigaction after = {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace
