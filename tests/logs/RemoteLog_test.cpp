// The device log search against devsim through the real dispatch: the JSON way in chunks and the
// device-log parameter page, each showing what kxnet-cli log prints for the span; and the parsing rules of
// the entries a device sends.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXDevParamWrap.h"
#include "logs/KXLogPage.h"
#include "logs/KXRemoteLogObj.h"
#include "LogReceiver.h"
#include "LogsFixture.h"
#include "support/DevsimProcess.h"

using namespace kxtest;

namespace {

// The limit in milliseconds for each wait on a login, a cli run or a search answer.
constexpr int kWaitMs = 30000;
// The same password also goes to devsim and into the cli's password file; all three must agree or
// no login succeeds.
constexpr const char *kPassword = "s3cret"; // what DeviceModelTest::addDevice stores
// The JSON-log capability (bit 23 of the first control word at 552) and the remote-log right (the flag at
// 286 and bit 4 of the user switches at 120).
const std::vector<std::string> kRemoteLog = {"--devinfo", "286=01", "--devinfo", "120=10"};
// Bit 23 of the little-endian word at 552 lies in byte 552 + 23 / 8 = 554, as bit 23 % 8 = 7
// there, which is 80 in hex.
const std::vector<std::string> kJsonLog = {"--devinfo", "554=80"};

// Writes the time's fields as they stand, without converting the zone, so callers must pass UTC
// times; a local time would shift the span by the zone's offset.
QString utcText(const QDateTime &time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

class RemoteLog : public LogsTest
{
protected:
    void TearDown() override
    {
        // The service is null when set-up failed before the services were loaded. The log-out
        // comes first, while the simulator still exists, and both precede the base tear-down.
        if (m_deviceService)
            m_deviceService->LogoutAllDevice();
        m_devsim.reset();
        LogsTest::TearDown();
    }

    // devsim with these options, stored as device "Gate" and logged in through the devices model.
    void start(std::vector<std::string> options)
    {
        // Port 0 lets the system pick a free port, so runs do not collide; the real number is read
        // back with port(). A failed ASSERT leaves only this helper, which is why the tests call
        // it inside ASSERT_NO_FATAL_FAILURE.
        std::vector<std::string> args{"--port", "0", "--user", "admin", "--password", kPassword};
        args.insert(args.end(), options.begin(), options.end());
        m_devsim = std::make_unique<kxnet_test::DevsimProcess>(args);
        ASSERT_GT(m_devsim->port(), 0);
        ASSERT_EQ(addDevice(QStringLiteral("Gate"), 1, m_devsim->port()), 0);
        // The device has to be stored before this load, since the lookup by id below goes to the
        // loaded model.
        ASSERT_NO_FATAL_FAILURE(loadAsServices());
        m_device = m_deviceService->getDevItemByID(deviceId(QStringLiteral("Gate")));
        ASSERT_NE(m_device, nullptr);
        m_deviceService->LoginAllDevice();
        // Being online is not enough: the tests dereference m_pParamWrap right after start
        // returns.
        ASSERT_TRUE(waitUntil([&] { return m_device->m_bOnline && m_device->m_pParamWrap; }, kWaitMs));
    }

    // What kxnet-cli log prints for the span, as "time|main|operation" lines.
    QStringList cliEntries(const QDateTime &from, const QDateTime &to)
    {
        const QString secret = m_dbDir.filePath(QStringLiteral("cli-secret"));
        QFile file(secret);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kPassword);
        // Closing flushes the password to disk; the cli, started next, could otherwise read an
        // empty file.
        file.close();
        QProcess cli;
        cli.start(QStringLiteral(KX_NETCLI_PATH),
                  {QStringLiteral("log"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                   QStringLiteral("--port"), QString::number(m_devsim->port()), QStringLiteral("--user"),
                   QStringLiteral("admin"), QStringLiteral("--password-file"), secret,
                   QStringLiteral("--from"), utcText(from), QStringLiteral("--to"), utcText(to)});
        EXPECT_TRUE(cli.waitForFinished(kWaitMs));
        QStringList out;
        // A line "entry 2026-01-02 03:04:05 main 3 operation 1" becomes "2026-01-02 03:04:05|3|1";
        // lines of another form are skipped. trimmed() below also takes off a carriage return,
        // which would defeat the end anchor.
        const QRegularExpression entry(QStringLiteral("^entry (\\S+ \\S+) main (\\d+) operation (\\d+)$"));
        for (const QString &line : QString::fromUtf8(cli.readAllStandardOutput()).split('\n')) {
            const QRegularExpressionMatch m = entry.match(line.trimmed());
            if (m.hasMatch())
                out << m.captured(1) + '|' + m.captured(2) + '|' + m.captured(3);
        }
        return out;
    }

    // The records of one search, as the cli's lines, by reading the page's texts back.
    static QStringList asCli(const QList<KXLogBaseClass *> &logs)
    {
        // The position in this table is the main kind and the value its string id, so kind 0 is
        // 474 and kind 2 is 472; the ids do not follow the order of the kinds.
        static const int kKindTexts[] = {474, 475, 472, 476, 477, 478, 479};
        QStringList out;
        for (const KXLogBaseClass *log : logs) {
            // A text found in neither table stays -1. The cli lines hold digits only, so such a
            // record can never equal one and the comparison fails visibly.
            int kind = -1, operation = -1;
            for (int k = 0; k < 7; ++k)
                if (log->typeName == LoadStringFromID(kKindTexts[k]))
                    kind = k;
            // The 113 operation texts have consecutive ids, from 357 for operation 0 to 357 + 112
            // = 469 for the last.
            for (int o = 0; o < 113; ++o)
                if (log->details == LoadStringFromID(357 + o))
                    operation = o;
            out << log->happenTime + '|' + QString::number(kind) + '|' + QString::number(operation);
        }
        return out;
    }

    QList<KXLogBaseClass *> searchOnce(KXRemoteLogObj &search, LogReceiver &receiver, const QDateTime &from,
                                       const QDateTime &to)
    {
        // Counted before the search starts, so an answer to an earlier search on the same receiver
        // is not taken for this one. After a time-out the caller gets an empty list.
        const int before = receiver.results.size();
        EXPECT_TRUE(search.OnSearchLog(from, to, 255, m_device));
        if (!waitUntil([&] { return receiver.results.size() > before; }, kWaitMs))
            return {};
        return receiver.results.last();
    }

    std::unique_ptr<kxnet_test::DevsimProcess> m_devsim;
    DeviceIteminfo *m_device = nullptr;
};

// Both ways give the entries kxnet-cli log prints for the span, with the kind and operation texts; the
// JSON way arrives in chunks and is delivered once, after the last.
class RemoteLogWays : public RemoteLog, public ::testing::WithParamInterface<bool>
{
};

TEST_P(RemoteLogWays, ShowWhatTheCliPrints)
{
    const bool json = GetParam();
    std::vector<std::string> options = kRemoteLog;
    if (json)
        options.insert(options.end(), kJsonLog.begin(), kJsonLog.end());
    // Passed in both ways, though only the JSON way answers in chunks. With at least three entries
    // expected below, chunks of 2 mean more than one chunk.
    options.insert(options.end(), {"--json-log-chunk", "2"});
    ASSERT_NO_FATAL_FAILURE(start(options));
    // Makes sure the reported capability really selects the way under test; otherwise both
    // parameters could pass over the same way.
    ASSERT_EQ(m_device->m_pParamWrap->isSupportJsonQueryRemoteLog(), json);
    const QDateTime from = QDateTime::currentDateTimeUtc().addSecs(-600);
    // More logins in the device's log (main 3), then a span that ends before anything later.
    ASSERT_FALSE(cliEntries(from, QDateTime::currentDateTimeUtc()).isEmpty());
    // The output is dropped: this run serves only for the login it adds to the device's log.
    cliEntries(from, QDateTime::currentDateTimeUtc());
    const QDateTime to = QDateTime::currentDateTimeUtc();
    // The span is sent in whole seconds, and the next cli run logs in too. With to at 10:00:05.4,
    // sent as 10:00:05, the wait lasts past 10:00:06.4, so that login falls outside the span and
    // both searches see the same entries.
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTimeUtc() > to.addSecs(1); }, kWaitMs));
    const QStringList expected = cliEntries(from, to);
    // The login made by start and those of the two cli runs above.
    ASSERT_GE(expected.size(), 3);

    LogReceiver receiver;
    KXRemoteLogObj search(&receiver);
    // Without a QObject parent the search lives just as long as this scope. It is declared after
    // the receiver, so it is destroyed first and never outlives it.
    search.setParent(nullptr);
    const QList<KXLogBaseClass *> logs = searchOnce(search, receiver, from, to);
    EXPECT_EQ(receiver.results.size(), 1);
    // Compares the lists element by element, so the order and number of entries must agree as
    // well. Device and channel names are not part of these lines and are checked below.
    EXPECT_EQ(asCli(logs), expected);
    for (const KXLogBaseClass *log : logs) {
        EXPECT_EQ(log->deviceName, QStringLiteral("Gate"));
        EXPECT_TRUE(log->channelName.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, RemoteLogWays, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // The text becomes the end of the test's name, where gtest accepts
                             // only letters, digits and underscores.
                             return std::string(info.param ? "Json" : "ParameterPage");
                         });

// The device tab lists the online devices whose login reported the remote-log right, and no other.
TEST_F(RemoteLog, DeviceTabListsOnlyDevicesWithTheRemoteLogRight)
{
    kxnet_test::DevsimProcess plain({"--port", "0", "--user", "admin", "--password", kPassword});
    ASSERT_GT(plain.port(), 0);
    // Stored before start, so that its single load and login cover both devices.
    ASSERT_EQ(addDevice(QStringLiteral("Hall"), 1, plain.port()), 0);
    ASSERT_NO_FATAL_FAILURE(start(kRemoteLog));
    DeviceIteminfo *hall = m_deviceService->getDevItemByID(deviceId(QStringLiteral("Hall")));
    ASSERT_NE(hall, nullptr);
    // start waits for "Gate" alone. Without this wait "Hall" could be absent from the list merely
    // because it was still offline, and the test would prove nothing about the right.
    ASSERT_TRUE(waitUntil([&] { return hall->m_bOnline && hall->m_pParamWrap; }, kWaitMs));
    KXLogPage page;
    QStringList listed;
    for (int i = 0; i < page.ui().m_pListDev->count(); ++i)
        listed << page.ui().m_pListDev->item(i)->text();
    EXPECT_EQ(listed, QStringList{QStringLiteral("Gate")});
}

// The device goes away: the search is refused at once and nothing is delivered.
TEST_F(RemoteLog, RefusedQueryAnswersFalseAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(start(kRemoteLog));
    LogReceiver receiver;
    KXRemoteLogObj search(&receiver);
    search.setParent(nullptr);
    // Only the session ends here; the simulator keeps running until the tear-down.
    m_deviceService->LogoutAllDevice();
    EXPECT_FALSE(search.OnSearchLog(QDateTime::currentDateTimeUtc().addSecs(-60),
                                    QDateTime::currentDateTimeUtc(), 255, m_device));
    EXPECT_FALSE(search.OnSearchLog(QDateTime::currentDateTimeUtc().addSecs(-60),
                                    QDateTime::currentDateTimeUtc(), 255, nullptr));
    // Runs events already posted, so that a wrongly queued answer would show up in the check
    // below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(receiver.results.isEmpty());
}

// The search object goes while a held, chunked answer is released: no chunk reaches it (ASan watches),
// and a new search stops the old query first, so only the new one answers.
TEST_F(RemoteLog, ClosingDuringAChunkedAnswerIsClean)
{
    const QString hold = m_dbDir.filePath(QStringLiteral("hold"));
    std::vector<std::string> options = kRemoteLog;
    options.insert(options.end(), kJsonLog.begin(), kJsonLog.end());
    options.insert(options.end(), {"--json-log-chunk", "1", "--json-hold", hold.toStdString()});
    ASSERT_NO_FATAL_FAILURE(start(options));
    const QDateTime from = QDateTime::currentDateTimeUtc().addSecs(-600);
    // Three cli logins and the one from start give the four entries expected below.
    for (int i = 0; i < 3; ++i)
        cliEntries(from, QDateTime::currentDateTimeUtc());
    LogReceiver receiver;
    {
        auto *search = new KXRemoteLogObj(&receiver);
        ASSERT_TRUE(search->OnSearchLog(from, QDateTime::currentDateTimeUtc(), 255, m_device));
        // Opening for writing creates the file, which releases the held answer; the temporary
        // closes it at once. The delete follows immediately, so chunks may arrive while the object
        // goes or after it has gone.
        QFile(hold).open(QIODevice::WriteOnly);
        delete search;
    }
    // The next search on another object still works over the same session.
    KXRemoteLogObj again(&receiver);
    ASSERT_TRUE(again.OnSearchLog(from, QDateTime::currentDateTimeUtc(), 255, m_device));
    ASSERT_TRUE(again.OnSearchLog(from, QDateTime::currentDateTimeUtc(), 255, m_device));
    ASSERT_TRUE(waitUntil([&] { return !receiver.results.isEmpty(); }, kWaitMs));
    EXPECT_GE(receiver.results.first().size(), 4);
    const int delivered = receiver.results.size();
    // Gives a late answer from the replaced query the chance to arrive before the count is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.results.size(), delivered);
    EXPECT_EQ(delivered, 1);
}

// A JSON search whose device never sends the last chunk ends after its (scaled) time-out with what came.
TEST_F(RemoteLog, NoFinalChunkEndsAfterTheTimeOut)
{
    const QString hold = m_dbDir.filePath(QStringLiteral("never"));
    std::vector<std::string> options = kRemoteLog;
    options.insert(options.end(), kJsonLog.begin(), kJsonLog.end());
    options.insert(options.end(), {"--json-hold", hold.toStdString()});
    ASSERT_NO_FATAL_FAILURE(start(options));
    LogReceiver receiver;
    KXRemoteLogObj search(&receiver);
    search.setParent(nullptr);
    ASSERT_TRUE(search.OnSearchLog(QDateTime::currentDateTimeUtc().addSecs(-60),
                                   QDateTime::currentDateTimeUtc(), 255, m_device));
    ASSERT_TRUE(waitUntil([&] { return !receiver.results.isEmpty(); }, kWaitMs));
    // The time-out still delivers one answer. Its list is empty because the hold file does not
    // exist yet, so no chunk has come.
    EXPECT_TRUE(receiver.results.first().isEmpty());
    // Lets the simulator's held answer go before the tear-down.
    QFile(hold).open(QIODevice::WriteOnly);
}

// One device entry and the record it should become. With kept false the parser must return null,
// and the texts after it are not looked at.
struct EntryCase
{
    const char *why;
    const char *json;
    bool kept;
    const char *typeName; ///< "T<id>" of the kit's string table, or a text
    const char *channel;
    const char *time;
    const char *details;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of EntryCase;
// without it a failure would print the struct's raw bytes.
void PrintTo(const EntryCase &c, std::ostream *out)
{
    *out << c.why;
}

class RemoteLogEntries : public KitWidgetsTest, public ::testing::WithParamInterface<EntryCase>
{
};

TEST_P(RemoteLogEntries, ParseAsTheDeviceMeantThem)
{
    const EntryCase c = GetParam();
    // The parser takes the operation number as an index into this list: 112 gives T469, while 113
    // is past the end and gives empty details with the record kept.
    QStringList operations;
    for (int i = 0; i < 113; ++i)
        operations << LoadStringFromID(357 + i);
    const QJsonObject entry = QJsonDocument::fromJson(c.json).object();
    // The caller owns the returned record.
    std::unique_ptr<KXLogBaseClass> log(
        KXRemoteLogObj::ParseLogJsonObj(entry, operations, QStringLiteral("Gate")));
    ASSERT_EQ(log != nullptr, c.kept) << c.why;
    if (!log)
        return;
    EXPECT_EQ(log->typeName, QString::fromUtf8(c.typeName)) << c.why;
    EXPECT_EQ(log->channelName, QString::fromUtf8(c.channel)) << c.why;
    EXPECT_EQ(log->happenTime, QString::fromUtf8(c.time)) << c.why;
    EXPECT_EQ(log->details, QString::fromUtf8(c.details)) << c.why;
    EXPECT_EQ(log->deviceName, QStringLiteral("Gate"));
}

// A string literal joined to its neighbours by the compiler. It has no comma at either end, so
// each case supplies its own.
#define KX_TIME                                                                                              \
    R"("time": {"time": {"year": 2026, "month": 1, "day": 2, "hour": 3, "minute": 4, "second": 5}})"
// Channel numbers count from 0, so ChnID 2 shows as CH3. Entries of kind 7 take their time from
// SubInfo, with years counted from 2000: 24 gives 2024. Missing numbers read as 0, hence CH1 and
// [2000-00-00] for the vehicle. A stranger's FaceName is ignored in favour of a fixed text.
INSTANTIATE_TEST_SUITE_P(
    Entries, RemoteLogEntries,
    ::testing::Values(
        EntryCase{"alarm entry names its channel",
                  R"({"MainType": 2, "Operation": 0, )" KX_TIME R"(, "SubInfo": {"ChnID": 0}})", true, "T472",
                  "CH1", "2026-01-02 03:04:05", "T357"},
        EntryCase{"last operation", R"({"MainType": 0, "Operation": 112, )" KX_TIME "}", true, "T474", "",
                  "2026-01-02 03:04:05", "T469"},
        EntryCase{"operation past the list", R"({"MainType": 6, "Operation": 113, )" KX_TIME "}", true,
                  "T479", "", "2026-01-02 03:04:05", ""},
        EntryCase{"unknown kind dropped", R"({"MainType": 9, "Operation": 1, )" KX_TIME "}", false, "", "",
                  "", ""},
        EntryCase{
            "known face",
            R"({"MainType": 7, "SubInfo": {"ChnID": 2, "IntelligentType": 0, "IntelligentInfo": {"bStranger": 0,
                     "FaceName": "Ann", "GroupName": "Staff", "StartTime": {"year": 24, "month": 5, "day": 6, "hour": 7,
                     "minute": 8, "second": 9}, "EndTime": {"hour": 7, "minute": 9, "second": 0}}}})",
            true, "T1008", "CH3", "[2024-05-06] 07:08:09-07:09:00", "Ann [Staff]"},
        EntryCase{
            "stranger",
            R"({"MainType": 7, "SubInfo": {"ChnID": 0, "IntelligentType": 0, "IntelligentInfo": {"bStranger": 1,
                     "FaceName": "Ann", "StartTime": {"year": 24, "month": 5, "day": 6}, "EndTime": {}}}})",
            true, "T1008", "CH1", "[2024-05-06] 00:00:00-00:00:00", "T1009"},
        EntryCase{"vehicle",
                  R"({"MainType": 7, "SubInfo": {"IntelligentType": 1, "IntelligentInfo": {"type": 1}}})",
                  true, "T1005", "CH1", "[2000-00-00] 00:00:00-00:00:00", "T1006"},
        EntryCase{"other analysis dropped", R"({"MainType": 7, "SubInfo": {"IntelligentType": 2}})", false,
                  "", "", "", ""}),
    [](const ::testing::TestParamInfo<EntryCase> &info) {
        // Test names allow no spaces, so "known face" becomes "knownface"; the descriptions must
        // stay distinct after this. The cast matters because isalnum is undefined for negative
        // char values.
        std::string name;
        for (const char *c = info.param.why; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name;
    });
#undef KX_TIME

// The requests of the two ways.
TEST(RemoteLogRequests, CarryTheSpanAndKind)
{
    // Hour, minute and second all differ between the two times, so a swapped start and end or a
    // mixed-up field would show.
    const QDateTime from(QDate(2026, 2, 3), QTime(4, 5, 6)), to(QDate(2026, 2, 3), QTime(7, 8, 9));
    const QJsonObject json = QJsonDocument::fromJson(KXRemoteLogObj::asyncRequest(from, to, 3)).object();
    EXPECT_EQ(json.value("msgType").toString(), QStringLiteral("LOG_getlogInfo"));
    const QJsonObject data = json.value("data").toObject();
    EXPECT_EQ(data.value("StartTime").toObject().value("time").toObject().value("second").toInt(), 6);
    EXPECT_EQ(data.value("EndTime").toObject().value("time").toObject().value("hour").toInt(), 7);
    EXPECT_EQ(data.value("MainType").toInt(), 3);
    const QJsonObject outer =
        QJsonDocument::fromJson(KXRemoteLogObj::blockRequest(from, to, 255).toUtf8()).object();
    EXPECT_EQ(outer.value("message").toInt(), 160608);
    EXPECT_EQ(outer.value("type").toInt(), 900);
    // Here data is a string that itself holds JSON, not a nested object as in the other request,
    // so it is parsed a second time. Its fields end in 1 for the start and 2 for the end: minute2
    // is the 8 of 07:08:09.
    const QJsonObject inner = QJsonDocument::fromJson(outer.value("data").toString().toUtf8()).object();
    EXPECT_EQ(inner.value("year1").toInt(), 2026);
    EXPECT_EQ(inner.value("minute2").toInt(), 8);
    EXPECT_EQ(inner.value("MainType").toInt(), 255);
    EXPECT_EQ(inner.value("SubType").toInt(), 0);
}

} // namespace
