// The alarm distributor over device entries logged in to devsim: the reports devsim pushes are decoded by
// each entry's capability wrapper, whose signals reach the distributor; what it tells the group tree's
// channel items, the live cells (a recording look-up), the alarm list (a recording KXAlarms) and the alarm
// log (a recording KXLog) is checked per case.
#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include "widgets/CXmlLanguage.h"
#include "devices/DevMsgDistributor.h"
#include "devices/DeviceIteminfo.h"
#include "alarms/KXAlarms.h"
#include "devices/KXDevParamWrap.h"
#include "shell/KXExtensionTable.h"
#include "devices/kxChannelData.h"
#include "support/AlarmReports.h"
#include "support/DevsimDevice.h"
#include "support/RecordingCell.h"
#include "support/TreeFixture.h"
#include "support/WrapProbe.h"

using namespace kxdev_test;

namespace {

// Checks the alarm distributor by driving it at three depths: through reports pushed over a real
// login, through bytes fed to an entry's wrapper, and through direct calls. The fixture builds a
// tree in which channel 1 occurs in two groups and installs a cell look-up. Recorders turn what
// comes out into short texts, which are compared with literals. Most cases stop the distributor's
// timer and call processAlarmCache themselves, so a batch holds what the case put in. Tree,
// distributor and recorders outlive a table row, so the loops must clear marks and texts before
// the next one.
constexpr int kChannels = 4;
// devsim as a hybrid recorder: channels 0 and 1 analogue, 2 and 3 digital; alarm reports in the newer
// layout (GetAlarmChns).
const std::vector<std::string> kHybrid = {"--kind",    "hdvr",   "--channels", "4",
                                          "--devinfo", "245=02", "--devinfo",  "247=04"};
// Login answer for the tests that call init without a device. AnalogChNum 2 out of ChannelNum 4
// makes channels 0 and 1 analogue and 2 and 3 digital.
const char *const kHybridAnswer = R"({"ChannelNum":4,"AnalogChNum":2,"GetAlarmChns":1})";
constexpr int kHybridType = 6;

// A whole-status report whose video-loss word marks lostMask.
QByteArray wholeStatus(quint32 lostMask)
{
    // Everything outside the word at offset 32 stays zero, so the report announces nothing but the
    // loss bits. A mask of 0b1001 marks channels 0 and 3.
    QByteArray b(2220, 0);
    put32(b, 32, lostMask);
    return b;
}

// Parts are not padded: 6 May 2026 becomes "2026-5-6". The time of day is dropped.
QString dateText(const DateTime &t)
{
    return QStringLiteral("%1-%2-%3").arg(t.year).arg(t.month).arg(t.day);
}

// The alarm list: one row per alarm as "<device> t<type> c<channel> s<state>"; an active alarm returns
// the log line "<device>/<type>/<channel>", an ended one none.
class AlarmListRecorder : public KXAlarms
{
public:
    // Registered from the fixture's construction, before SetUp makes the distributor, until the
    // fixture is destroyed, after TearDown has released it. The distributor therefore finds a list
    // for its whole life.
    AlarmListRecorder() { KXAlarms::setInstance(this); }
    ~AlarmListRecorder() override { KXAlarms::setInstance(nullptr); }

    // logItem is an output: the caller takes its log line from it. For an ended alarm it is left
    // as it came.
    void addAlarm(DeviceIteminfo *device, const AlarmCache &alarm, KXSqlStatement &logItem) override
    {
        rows << QStringLiteral("%1 t%2 c%3 s%4")
                    .arg(device->m_strName)
                    .arg(alarm.type)
                    .arg(alarm.ch)
                    .arg(alarm.state);
        // Kept apart from the rows, because the times in devsim's reports are not part of the
        // expected texts; the batch test compares them on their own.
        times << dateText(alarm.time);
        // A disk alarm arrives with state 2 and so gets a line here too. The empty log expected
        // for it in device-login mode is therefore not this recorder's doing.
        if (alarm.state != 0)
            logItem.sql = QStringLiteral("%1/%2/%3").arg(device->m_strName).arg(alarm.type).arg(alarm.ch);
        // exchange empties the member before the callback runs, so an addAlarm reached from inside
        // the callback, or in a later run, does not call it again. The row is already stored at
        // this point.
        if (onAdd)
            std::exchange(onAdd, nullptr)();
    }
    void processDelGroupChannel(kxChannelData *) override {}
    void processDelRealDev(DeviceIteminfo *) override {}
    void inSertAlarmList(const EagerAlarm &) override {}
    void addAlarmConfig(kxDataBase *, const QList<kxChannelData *> &) override {}
    QList<KXChannelAlarmStrategy> getAllChannelAlarmStrategys() override { return {}; }

    QStringList rows;
    QStringList times;
    std::function<void()> onAdd; ///< runs once, inside the next addAlarm
};

// The alarm log: each write as its lines joined by "|".
class AlarmLogRecorder : public LogRecorder
{
public:
    // One call gives one entry, so two lines in one write ("Hall/0/2|Hall/0/0") can be told from
    // two writes, which the tests join with " || ".
    void addAlarmLog(const QVector<KXSqlStatement> &lines) override
    {
        QStringList texts;
        for (const KXSqlStatement &line : lines)
            texts << line.sql;
        writes << texts.join('|');
    }
    QStringList writes;
};

// One row of the end-to-end table: what devsim is told to push, under which login type, and the
// texts the recorders must hold after a single cache run. An empty text means that nothing may
// have arrived there.
struct ReportCase
{
    const char *why;
    // Copied to kx_nLoginType for the row: 0 is the account mode of the row texts, 1 the
    // device-login mode.
    int loginType;
    std::vector<std::pair<int, QByteArray>> reports; ///< (report type, bytes), pushed after the login
    // Tells the test how long to wait. A channel alarm gives two signals for a reported channel,
    // so a report on three channels gives 6; the disk alarm gives one.
    int emissions;                                   ///< wrapper signals the reports give
    const char *items;                               ///< channel items with alarms: "<H|L|D><ch>[codes]"
    const char *cells;
    const char *alarms; ///< alarm-list rows of one cache run, joined by " | "
    const char *log;    ///< alarm-log writes, joined by " || "
};

// In netAlarm the first mask names the channels reported and the second those whose alarm is on.
// 0b111 with 0b101 means channels 0 and 2 start and channel 1 ends: three list rows with states 1,
// 0, 1, item marks on 0 and 2, and log lines for 2 and 0, newest first.
const ReportCase kReportCases[] = {
    {"motion on channel 1 marks its item in both groups; the shown one's cell draws it",
     0,
     {{191, netAlarm(1u << 1, 1u << 1)}},
     2,
     "H1[191] L1[191]",
     "cell1:pic(191,1)",
     "Hall t0 c1 s1",
     "Hall/0/1"},
    {"one report for three channels: newest first in the list, one log write for the active ones",
     0,
     {{191, netAlarm(0b111, 0b101)}},
     6,
     "H0[191] H2[191]",
     "cell0:pic(191,1) cell1:pic(191,0) cell2:pic(191,1)",
     "Hall t0 c2 s1 | Hall t0 c1 s0 | Hall t0 c0 s1",
     "Hall/0/2|Hall/0/0"},
    {"an alarm input on digital channel 2",
     0,
     {{192, netAlarm(1u << 2, 1u << 2)}},
     2,
     "H2[192]",
     "cell2:pic(192,1)",
     "Hall t1 c2 s1",
     "Hall/1/2"},
    {"a smart alarm (251) with flags 0x28 is distributed as 215",
     0,
     {{251, netAlarm(1u << 1, 1u << 1, 0x28)}},
     2,
     "H1[215] L1[215]",
     "cell1:pic(215,1)",
     "Hall t6 c1 s1",
     "Hall/6/1"},
    {"a disk alarm in account mode is not cached (the immediate alarm shows it)",
     0,
     {{213, reportFixtures().value(QStringLiteral("hdd"))}},
     1,
     "",
     "",
     "",
     ""},
    {"a disk alarm in device-login mode is cached as channel 0, no log line",
     1,
     {{213, reportFixtures().value(QStringLiteral("hdd"))}},
     1,
     "",
     "",
     "Hall t3 c0 s2",
     ""},
    {"motion in device-login mode marks the entry's own items and writes no log",
     1,
     {{191, netAlarm(1u << 3, 1u << 3)}},
     2,
     "D3[191]",
     "",
     "Hall t0 c3 s1",
     ""},
};

// Owns the tree model, the distributor, the entry and the cells. The distributor and the cell
// look-up hold lambdas that capture the fixture and return raw pointers into it, so the order in
// TearDown matters.
class MsgDistributor : public TreeTest
{
protected:
    void SetUp() override
    {
        TreeTest::SetUp();
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        m_devId = addDevice(QStringLiteral("Hall"), kChannels);
        ASSERT_NE(m_devId, 0u);
        // A second group shows channel 1 again.
        sql(QStringLiteral("INSERT INTO TGroup(Name, parentID) VALUES ('Lobby', 1);"
                           "INSERT INTO TGroupChannel(Name, GroupID, DeviceID, NO, StreamType, Reserve2) "
                           "SELECT 'Lobby 1', ID, %1, 1, 1, 0 FROM TGroup WHERE Name = 'Lobby';")
                .arg(m_devId));
        // The database assigns the id, so it is read back by name. It is what separates an L item
        // from an H item later.
        m_lobbyId = sql(QStringLiteral("SELECT ID FROM TGroup WHERE Name = 'Lobby'")).toULongLong();
        // Loaded after both groups are in the database, so that the model has the Lobby item of
        // channel 1 as well.
        m_model = loadModel();
        ASSERT_TRUE(m_model);
        m_distributor = std::make_unique<DevMsgDistributor>();
        // The distributor asks for the model through this callback and does not own it.
        m_distributor->setGroupModelSource([this] { return m_model.get(); });
        givenCellsShowingHallItems();
    }
    void TearDown() override
    {
        // The look-up goes first, because it is global and its lambdas read this fixture's cells.
        // The signal catcher then goes before the entry whose wrapper it watches, and the model
        // after the distributor that asks for it.
        KXLiveCell::setLookup({});
        m_caught.reset();
        if (m_entry)
            m_entry->logout();
        m_entry.reset();
        m_distributor.reset();
        m_model.reset();
        UnInitXmlLanguage();
        TreeTest::TearDown();
    }

    // One cell per channel of the device, each bound to the channel's item of the device's own group.
    void givenCellsShowingHallItems()
    {
        // Old cells and the raw pointers to them are dropped together. The function may be called
        // again at any time, which the rule cases and the churn timer do.
        m_cells.clear();
        m_boundItems.clear();
        for (int ch = 0; ch < kChannels; ++ch)
            m_cells.push_back(std::make_unique<RecordingCell>(QStringLiteral("cell%1").arg(ch), m_cellCalls));
        QList<kxChannelData *> items;
        m_model->getChsForDev(m_devId, items, -1);
        for (kxChannelData *item : items) {
            // getChsForDev returns the items of both groups. The Lobby item stays unbound, so an
            // alarm on channel 1 marks two items but is drawn by one cell.
            if (item->getGroupID() != m_lobbyId)
                m_boundItems[item] = m_cells.at(size_t(item->getChNo())).get();
        }
        KXLiveCell::Lookup lookup;
        lookup.byChannel = [this](quint64 devId, quint64 ch) -> KXLiveCell * {
            // Channel ~0ULL and the channels of other devices end in null instead of an index past
            // the cells.
            return devId == m_devId && ch < m_cells.size() ? m_cells.at(size_t(ch)).get() : nullptr;
        };
        lookup.byItem = [this](const kxChannelData *item) -> KXLiveCell * {
            // find leaves the map as it is for an unbound item, where operator[] would add a null
            // entry.
            auto it = m_boundItems.find(item);
            return it == m_boundItems.end() ? nullptr : it->second;
        };
        KXLiveCell::setLookup(lookup);
    }

    // The cache runs only when the test says so: the batches are then exactly those of the case.
    void givenCacheRunByHand() { m_distributor->findChild<QTimer *>()->stop(); }

    // A device entry "name" of the tree's device (id devId), with its capability wrapper.
    std::unique_ptr<DeviceIteminfo> newEntry(const QString &name, quint64 devId)
    {
        auto entry = std::make_unique<DeviceIteminfo>(true);
        // The id ties the entry to the tree: with m_devId its alarms concern Hall's items and
        // cells. The batch test uses other ids, since it looks at the list and the log.
        entry->m_nDevID = devId;
        entry->m_strName = name;
        entry->m_strAddress = QStringLiteral("127.0.0.1");
        entry->m_strUser = QStringLiteral("admin");
        entry->m_strPassword = QStringLiteral("Secret-42");
        return entry;
    }

    // devsim started with the reports to push after the login, and the entry logged in to it.
    bool givenEntryLoggedIn(DevsimDevice &dev, const std::vector<std::pair<int, QByteArray>> &reports,
                            std::vector<std::string> options, int gapMs = 0)
    {
        QFile lines(dev.path(QStringLiteral("reports.txt")));
        if (!lines.open(QIODevice::WriteOnly))
            return false;
        // One line per report: gap in milliseconds, report type, bytes in hex. A motion report
        // with a gap of 10 starts with "10 191 ".
        for (const auto &report : reports)
            lines.write(QByteArray::number(gapMs) + ' ' + QByteArray::number(report.first) + ' ' +
                        report.second.toHex() + '\n');
        // Closing flushes the buffer; devsim opens the file by name and would otherwise miss
        // reports still held in memory.
        lines.close();
        options.insert(options.end(), {"--reports", lines.fileName().toStdString()});
        if (!dev.startDevsim(options))
            return false;
        m_entry = newEntry(QStringLiteral("Hall"), m_devId);
        // Attached before the login, because devsim may push the first report as soon as the login
        // is through and its signals would go uncounted.
        m_caught = std::make_unique<WrapSignals>(m_entry->m_pParamWrap);
        // The port is known only once devsim runs, so it is filled in after the start.
        m_entry->m_nPort = quint16(dev.port());
        m_entry->login(true);
        return waitFor([this] { return m_entry->m_bOnline; });
    }

    // The channel items that have alarms, as "<H|L|D><ch>[codes]": H the device's group, L the Lobby
    // group, D the entry's own items of device-login mode.
    QString itemsWithAlarms() const
    {
        QList<kxChannelData *> items;
        m_model->getChsForDev(m_devId, items, -1);
        // The entry's own items are included in both modes, so a mark wrongly put on them in
        // account mode would show up as an unexpected D.
        if (m_entry)
            items += m_entry->m_lstChannels;
        QStringList marked;
        for (const kxChannelData *item : items) {
            if (item->getAlarmList().isEmpty())
                continue;
            QStringList codes;
            for (int code : item->getAlarmList())
                codes << QString::number(code);
            // The parent is compared first, so one of the entry's own items cannot be counted as H
            // because of its group id.
            const QChar kind = item->parent() == m_entry.get()   ? 'D'
                               : item->getGroupID() == m_lobbyId ? 'L'
                                                                 : 'H';
            marked << QStringLiteral("%1%2[%3]").arg(kind).arg(item->getChNo()).arg(codes.join(','));
        }
        // Sorting makes the text independent of the order in which the model returns items. Plain
        // text order is enough while channel numbers have one digit.
        std::sort(marked.begin(), marked.end());
        return marked.join(' ');
    }

    quint64 m_devId = 0;
    quint64 m_lobbyId = 0;
    std::unique_ptr<kxTreeModel> m_model;
    std::unique_ptr<DevMsgDistributor> m_distributor;
    std::unique_ptr<DeviceIteminfo> m_entry;
    std::unique_ptr<WrapSignals> m_caught; ///< the entry's wrapper signals from before its login
    std::vector<std::unique_ptr<RecordingCell>> m_cells;
    // Owns neither side: the keys belong to m_model and the values to m_cells, so it has to be
    // emptied whenever the cells are.
    std::map<const kxChannelData *, KXLiveCell *> m_boundItems;
    // Shared by all cells, so it also shows the order of their calls, as in "cell0:pic(189,1)
    // cell0:lost(1)".
    QStringList m_cellCalls;
    AlarmListRecorder m_alarmList;
    AlarmLogRecorder m_log;
};

// The login type is global, so it is put back when the scope ends, also when a failed ASSERT
// leaves the test early. It goes back to 0 and not to the earlier value, so scopes must not be
// nested.
class LoginTypeScope
{
public:
    explicit LoginTypeScope(int type) { Model_ServiceLocator::kx_nLoginType = type; }
    ~LoginTypeScope() { Model_ServiceLocator::kx_nLoginType = 0; }
};

int wrapperEmissions(const WrapSignals &caught)
{
    int n = 0;
    // These four signals are the ones the emissions column counts; anything else the wrapper emits
    // does not help to end the wait.
    for (const char *name : {"updateChAlaram", "updatePreviewAlarmPic", "videoLossReq", "updateHddAlarm"})
        n += caught.count(name);
    return n;
}

} // namespace

TEST_F(MsgDistributor, DevsimReportsReachItemsCellsAlarmListAndLog)
{
    givenCacheRunByHand();
    for (const ReportCase &row : kReportCases) {
        SCOPED_TRACE(row.why);
        // Set before the login, so the entry logs in and its reports are handled under the row's
        // mode.
        LoginTypeScope mode(row.loginType);
        DevsimDevice dev;
        ASSERT_TRUE(givenEntryLoggedIn(dev, row.reports, kHybrid)) << "devsim up, entry online";
        // Reaching the count merely ends the wait. Surplus signals are caught by the drain below
        // and would then show in the compared texts.
        ASSERT_TRUE(waitFor([&] { return wrapperEmissions(*m_caught) >= row.emissions; }))
            << m_caught->text().toStdString();
        drainEvents(100); // nothing more comes
        // A single run after all signals, so whether three channels give one log write is decided
        // by the distributor and not by timing.
        m_distributor->processAlarmCache();

        EXPECT_EQ(itemsWithAlarms().toStdString(), row.items);
        EXPECT_EQ(m_cellCalls.join(' ').toStdString(), row.cells);
        EXPECT_EQ(m_alarmList.rows.join(" | ").toStdString(), row.alarms);
        EXPECT_EQ(m_log.writes.join(" || ").toStdString(), row.log);

        // The logout comes first so that no further report refills the cache; then the entry's
        // leftovers are removed while its pointer is still valid.
        m_entry->logout();
        m_distributor->removeAlarmDev(m_entry.get());
        m_caught.reset();
        m_entry.reset();
        QList<kxChannelData *> items;
        m_model->getChsForDev(m_devId, items, -1);
        // The tree's items outlive the entry, so their marks would otherwise be reported again in
        // the next row.
        for (kxChannelData *item : items)
            item->m_alarmList.clear();
        m_cellCalls.clear();
        m_alarmList.rows.clear();
        m_log.writes.clear();
    }
}

// The wrapper's video-loss roads, fed the report bytes straight after its login answer: a loss report of
// an analogue channel, and the loss word of the login's first whole status (analogue channels only).
TEST_F(MsgDistributor, VideoLossReachesTheCellOfAnAnalogueChannel)
{
    givenCacheRunByHand();
    struct Case
    {
        const char *why;
        // Calling init again makes the next whole status count as the first after a login.
        bool afterLogin; ///< the login answer is applied again first
        int kind;
        QByteArray bytes;
        const char *cells;
        const char *alarms;
    };
    // The rows share one wrapper, so their order matters. The second ends the loss begun by the
    // first, and the last is silent because the row before it used up the first whole status. In
    // that row 0b1001 gives only cell0:lost(1): bit 3 is a digital channel, and a whole status
    // adds no picture or list row.
    const Case cases[] = {
        {"a loss report on analogue channel 0", true, 189, netAlarm(0b1, 0b1),
         "cell0:pic(189,1) cell0:lost(1)", "Hall t2 c0 s1"},
        {"its end", false, 189, netAlarm(0b1, 0b0), "cell0:pic(189,0) cell0:lost(0)", "Hall t2 c0 s0"},
        {"a loss report on digital channel 3 is the recorder's link: nothing", false, 189,
         netAlarm(0b1000, 0b1000), "", ""},
        {"the first whole status: channels 0 (analogue) and 3 (digital) lost", true, 610, wholeStatus(0b1001),
         "cell0:lost(1)", ""},
        {"later whole statuses are not passed on", false, 610, wholeStatus(0b0), "", ""},
    };
    m_entry = newEntry(QStringLiteral("Hall"), m_devId);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        if (c.afterLogin)
            m_entry->m_pParamWrap->init(kHybridType, jsonObject(kHybridAnswer), 0);
        // The wrapper's signals reach the distributor within this call, so the cache can be run at
        // once without waiting.
        m_entry->m_pParamWrap->inputStrcut(c.kind, c.bytes.constData(), c.bytes.size());
        m_distributor->processAlarmCache();
        EXPECT_EQ(m_cellCalls.join(' ').toStdString(), c.cells);
        EXPECT_EQ(m_alarmList.rows.join(" | ").toStdString(), c.alarms);
        m_cellCalls.clear();
        m_alarmList.rows.clear();
    }
}

// One distributor per process: the first made is the one found; without one, an entry's alarms end at its
// wrapper's signals.
TEST_F(MsgDistributor, TheEntryFindsTheOneDistributorOrNone)
{
    givenCacheRunByHand();
    {
        // Lives only inside these braces. Neither its construction nor its destruction may
        // displace the first one, which still receives the motion below.
        DevMsgDistributor second;
        EXPECT_EQ(DevMsgDistributor::instance(), m_distributor.get());
        EXPECT_EQ(DevMsgDistributor::getmsgDistributor(), m_distributor.get());
    }
    m_entry = newEntry(QStringLiteral("Hall"), m_devId);
    m_entry->m_pParamWrap->init(kHybridType, jsonObject(kHybridAnswer), 0);
    const QByteArray motion = netAlarm(0b10, 0b10);
    m_entry->m_pParamWrap->inputStrcut(191, motion.constData(), motion.size());
    // The report raises two wrapper signals, but only one alarm may be cached; the other signal
    // serves the item marks and cells.
    EXPECT_EQ(m_distributor->cachedAlarms(m_entry.get()).size(), 1);
    EXPECT_EQ(itemsWithAlarms().toStdString(), "H1[191] L1[191]");

    m_distributor.reset();
    EXPECT_EQ(DevMsgDistributor::instance(), nullptr);
    m_cellCalls.clear();
    // Feeding the same report again must not create a distributor on the way. The marks seen
    // afterwards are those of the first report, which stay in the model's items.
    m_entry->m_pParamWrap->inputStrcut(191, motion.constData(), motion.size());
    EXPECT_TRUE(m_cellCalls.isEmpty());
    EXPECT_EQ(itemsWithAlarms().toStdString(), "H1[191] L1[191]") << "no second mark";

    SCOPED_TRACE("made on first use, then taken over by the registry in device-login mode");
    // QPointer turns null if the object is deleted, so a registry that replaced the distributor
    // instead of adopting it would fail the comparisons below rather than leave a dangling
    // pointer.
    QPointer<DevMsgDistributor> made = DevMsgDistributor::getmsgDistributor();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->parent(), QCoreApplication::instance());
    KXExtensionTable::instance().registerService(
        {QStringLiteral("kx_msgDistributor"), [this](QObject *registry) {
             return DevMsgDistributor::adoptOrMake(registry, [this] { return m_model.get(); });
         }});
    LoginTypeScope mode(1);
    // Runs the factory registered above. It must return the existing distributor, whose parent
    // changes from the application to the registry.
    m_registry->createServices();
    EXPECT_EQ(Model_ServiceLocator::getMsgDistributor(), made.data());
    EXPECT_EQ(made->parent(), m_registry.get());
    made->distributeAlarm(m_entry.get(), 191, 2, 1, DateTime{});
    EXPECT_EQ(itemsWithAlarms().toStdString(), "H1[191] L1[191]")
        << "device-login mode leaves the group tree alone";
}

// The distributor's own rules, called as the entry calls it.
TEST_F(MsgDistributor, CodesVideoLossAndChannelRules)
{
    givenCacheRunByHand();
    struct Case
    {
        const char *why;
        // A call to distributeAlarm shows in the cached column, one to updatePreviewDrawPic in the
        // items and cells columns; the wrapper normally causes both.
        std::function<void(DevMsgDistributor &, DeviceIteminfo *)> call;
        const char *cached;
        const char *items;
        const char *cells;
    };
    const DateTime t{2026, 5, 6, 7, 8, 9, 0};
    const Case cases[] = {
        {"code 188 is no alarm",
         [&](DevMsgDistributor &d, DeviceIteminfo *e) { d.distributeAlarm(e, 188, 1, 1, t); }, "", "", ""},
        {"video loss of digital channel 2: no cache, no cell",
         [&](DevMsgDistributor &d, DeviceIteminfo *e) { d.distributeAlarm(e, 189, 2, 1, t); }, "", "", ""},
        {"video loss of analogue channel 1 that no cell shows is cached",
         [&](DevMsgDistributor &d, DeviceIteminfo *e) {
             // Removed for this case only; the loop installs the look-up again before the next
             // one.
             KXLiveCell::setLookup({});
             d.distributeAlarm(e, 189, 1, 1, t);
         },
         "t2 c1 s1", "", ""},
        {"272 and 861 are both type 14",
         [&](DevMsgDistributor &d, DeviceIteminfo *e) {
             // Both codes map to type 14 but stay two alarms. The later one, 861 on channel 3, is
             // listed first because the cache is newest first.
             d.distributeAlarm(e, 272, 0, 1, t);
             d.distributeAlarm(e, 861, 3, 1, t);
         },
         "t14 c3 s1, t14 c0 s1", "", ""},
        {"a picture for channel -1 marks every item of the device",
         [&](DevMsgDistributor &d, DeviceIteminfo *e) { d.updatePreviewDrawPic(e, 207, ~0ULL, 1, t); }, "",
         "H0[207] H1[207] H2[207] H3[207] L1[207]",
         "cell0:pic(207,1) cell1:pic(207,1) cell2:pic(207,1) cell3:pic(207,1)"},
        {"a disk alarm of an unknown code is ignored",
         [&](DevMsgDistributor &d, DeviceIteminfo *e) { d.distributeHDDAlarm(e, 214, 1, t); }, "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        m_entry = newEntry(QStringLiteral("Hall"), m_devId);
        // Gives the entry its channel counts, by which channel 1 is analogue and channel 2
        // digital, without a login.
        m_entry->m_pParamWrap->init(kHybridType, jsonObject(kHybridAnswer), 0);
        givenCellsShowingHallItems();
        QList<kxChannelData *> items;
        m_model->getChsForDev(m_devId, items, -1);
        for (kxChannelData *item : items)
            item->m_alarmList.clear();
        m_cellCalls.clear();

        c.call(*m_distributor, m_entry.get());
        QStringList cached;
        // Read straight from the cache, as no run takes place here; this is also why the entry
        // must be removed from the distributor at the end of the loop.
        for (const AlarmCache &a : m_distributor->cachedAlarms(m_entry.get()))
            cached << QStringLiteral("t%1 c%2 s%3").arg(a.type).arg(a.ch).arg(a.state);
        EXPECT_EQ(cached.join(", ").toStdString(), c.cached);
        EXPECT_EQ(itemsWithAlarms().toStdString(), c.items);
        EXPECT_EQ(m_cellCalls.join(' ').toStdString(), c.cells);
        m_distributor->removeAlarmDev(m_entry.get());
    }
}

// Batches: by device in the order of its first alarm, newest first; what a device removal, a deleted
// entry, a stopped cache and alarms arriving while the list works do to them.
TEST_F(MsgDistributor, BatchesKeepThePartOrder)
{
    givenCacheRunByHand();
    const DateTime t{2026, 5, 6, 7, 8, 9, 0};
    auto a = newEntry(QStringLiteral("A"), 41);
    auto b = newEntry(QStringLiteral("B"), 42);
    DevMsgDistributor &d = *m_distributor;

    // A's first alarm precedes B's, so all of A's are handed over before B's, even the one that
    // came after it. Within A the order is reversed: channels 2, 1, 0. Channel 2 has state 0 and
    // so gives a row but no log line, and both devices share one write.
    d.distributeAlarm(a.get(), 191, 0, 1, t);
    d.distributeAlarm(a.get(), 192, 1, 1, t);
    d.distributeAlarm(b.get(), 191, 5, 1, t);
    d.distributeAlarm(a.get(), 207, 2, 0, t);
    d.processAlarmCache();
    EXPECT_EQ(m_alarmList.rows.join(" | ").toStdString(),
              "A t9 c2 s0 | A t1 c1 s1 | A t0 c0 s1 | B t0 c5 s1");
    EXPECT_EQ(m_alarmList.times.join(' ').toStdString(), "2026-5-6 2026-5-6 2026-5-6 2026-5-6");
    EXPECT_EQ(m_log.writes.join(" || ").toStdString(), "A/1/1|A/0/0|B/0/5");

    // The traces in this test stay in force until it ends, so a later failure prints the earlier
    // ones too; the last one entered names the step.
    SCOPED_TRACE("a run with nothing cached writes nothing");
    m_alarmList.rows.clear();
    m_log.writes.clear();
    d.processAlarmCache();
    EXPECT_TRUE(m_alarmList.rows.isEmpty());
    EXPECT_TRUE(m_log.writes.isEmpty());

    SCOPED_TRACE("removed devices and deleted entries yield nothing");
    d.distributeAlarm(a.get(), 191, 0, 1, t);
    d.distributeAlarm(b.get(), 191, 1, 1, t);
    d.removeAlarmDev(a.get());
    auto c = newEntry(QStringLiteral("C"), 43);
    d.distributeAlarm(c.get(), 191, 2, 1, t);
    // The distributor gets no notice from the test, so the run has to recognise the dead entry
    // itself instead of reading its name.
    c.reset(); // deleted without removeAlarmDev
    d.processAlarmCache();
    EXPECT_EQ(m_alarmList.rows.join(" | ").toStdString(), "B t0 c1 s1");

    SCOPED_TRACE("an alarm that arrives while the list adds one belongs to the next run");
    m_alarmList.rows.clear();
    d.distributeAlarm(a.get(), 191, 0, 1, t);
    // Runs inside the list's addAlarm, in the middle of a batch. B's alarm must neither join that
    // batch nor be lost: the first run yields A alone and the second adds B.
    m_alarmList.onAdd = [&] { d.distributeAlarm(b.get(), 192, 3, 1, t); };
    d.processAlarmCache();
    EXPECT_EQ(m_alarmList.rows.join(" | ").toStdString(), "A t0 c0 s1");
    d.processAlarmCache();
    EXPECT_EQ(m_alarmList.rows.join(" | ").toStdString(), "A t0 c0 s1 | B t1 c3 s1");

    SCOPED_TRACE("after StopTimer alarms still mark items but never reach the list");
    m_alarmList.rows.clear();
    m_log.writes.clear();
    d.StopTimer();
    auto hall = newEntry(QStringLiteral("Hall"), m_devId);
    // The marks expected below come from this call; the alarm distributed next would need the
    // cache, which has been stopped.
    d.updatePreviewDrawPic(hall.get(), 191, 1, 1, t);
    d.distributeAlarm(hall.get(), 191, 1, 1, t);
    d.processAlarmCache();
    EXPECT_TRUE(m_alarmList.rows.isEmpty());
    EXPECT_TRUE(m_log.writes.isEmpty());
    EXPECT_EQ(itemsWithAlarms().toStdString(), "H1[191] L1[191]");
    // Handed to the fixture, so that TearDown logs it out and frees it before the distributor.
    m_entry = std::move(hall);
}

// The timer is left running as the constructor set it up. Both alarms are cached before the event
// loop turns, so one tick takes both and the log shows a single write.
TEST_F(MsgDistributor, TheCacheTimerHandsAlarmsOverWithoutBeingAsked)
{
    auto a = newEntry(QStringLiteral("A"), 41);
    m_distributor->distributeAlarm(a.get(), 191, 0, 1, DateTime{});
    m_distributor->distributeAlarm(a.get(), 191, 1, 1, DateTime{});
    ASSERT_TRUE(waitFor([&] { return m_alarmList.rows.size() == 2; }));
    EXPECT_EQ(m_log.writes.join(" || ").toStdString(), "A/0/1|A/0/0");
}

TEST_F(MsgDistributor, TheAlarmSoundNeedsAnAudioOutput)
{
    const QByteArray tests = qgetenv("ALSA_CONFIG_PATH");
    struct Case
    {
        const char *why;
        QByteArray config; ///< ALSA configuration text; empty: the tests' own
        bool soundAfterOn;
    };
    const Case cases[] = {
        {"the tests' configuration describes its default output", {}, true},
        {"a configuration whose only device is undescribed offers none", "pcm.!default { type null }\n",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QFile file(m_dir.filePath(QStringLiteral("asound.conf")));
        if (!c.config.isEmpty()) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.config);
            file.close();
            qputenv("ALSA_CONFIG_PATH", file.fileName().toLocal8Bit());
        }
        DevMsgDistributor d;
        // Restored before the sound is switched on, so the result depends on the audio outputs
        // found while the distributor was being constructed.
        qputenv("ALSA_CONFIG_PATH", tests);
        EXPECT_FALSE(d.getAlarmSoundSwitch()) << "off at start";
        d.alarmSoundControl(true);
        EXPECT_EQ(d.getAlarmSoundSwitch(), c.soundAfterOn);
        // Switching off must also work where switching on had no effect.
        d.alarmSoundControl(false);
        EXPECT_FALSE(d.getAlarmSoundSwitch());
    }
}

// devsim pushes an alarm every 10 ms while the cells showing the channels come and go and the cache runs
// on its own timer: every alarm reaches the list once, the items end with no alarm, and the sanitizers
// stay quiet.
TEST_F(MsgDistributor, AlarmsEvery10MsWhileCellsComeAndGo)
{
    constexpr int kReports = 200;
    std::vector<std::pair<int, QByteArray>> reports;
    for (int i = 0; i < kReports; ++i) {
        // Reports come in pairs: i = 0 starts and i = 1 ends an alarm on channel 0, 2 and 3 do so
        // on channel 1, and i = 8 is back at channel 0. The 200 reports thus hold 100 starts, each
        // ended by the next report.
        const quint32 ch = quint32(i / 2) % kChannels;
        reports.emplace_back(191, netAlarm(1u << ch, i % 2 == 0 ? 1u << ch : 0u));
    }
    DevsimDevice dev;
    ASSERT_TRUE(givenEntryLoggedIn(dev, reports, kHybrid, 10));
    QTimer churn;
    // Matches SetUp, which has already installed the cells; the first tick therefore removes them.
    bool shown = true;
    QObject::connect(&churn, &QTimer::timeout, [&] {
        shown = !shown;
        if (shown) {
            givenCellsShowingHallItems();
        } else {
            // The look-up is withdrawn before the cells are destroyed, so nothing can fetch a
            // pointer to a dead cell.
            KXLiveCell::setLookup({});
            m_boundItems.clear();
            m_cells.clear();
        }
    });
    // At 3 ms against 10 ms the cells change about three times between two reports, so alarms meet
    // them both present and absent.
    churn.start(3);
    ASSERT_TRUE(waitFor([&] { return m_alarmList.rows.size() >= kReports; }, 60000))
        << m_alarmList.rows.size() << " rows";
    churn.stop();
    // Waits for more than one further cache run, so an alarm handed over twice would push the row
    // count above 200.
    drainEvents(int(DevMsgDistributor::kCacheIntervalMs) + 100);
    EXPECT_EQ(m_alarmList.rows.size(), kReports);
    EXPECT_EQ(itemsWithAlarms().toStdString(), "");
    // Joining and splitting with the same sign counts lines however the timer divided them into
    // writes; 100 starts must give 100 lines.
    EXPECT_EQ(m_log.writes.join('|').split('|').size(), kReports / 2) << "one line per start";
}
