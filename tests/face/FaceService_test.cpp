// The face protocol service against devsim's face engine and library: the groups asked when a device's face
// channel comes up, the paging chain of a snapshot search and of a library search as the device receives it
// (devsim's face log), the pictures as the device sent them, pushed face records written as private files
// and handed to the live list five at a time, and hostile replies.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>

#include "FacePageFixture.h"
#include "devices/DeviceIteminfo.h"
#include "face/DiskThreadWrap.h"
#include "face/FaceOperateObj.h"
#include "face/KXFaceMessage.h"
#include "face/KXFaceRegistration.h"
#include "settings/KXAppSettings.h"
#include "settings/KXEventTypes.h"
#include "settings/QDevDataEvent.h"
#include "shell/KXExtensionTable.h"
#include "support/DevsimDevice.h"
#include "widgets/CXmlLanguage.h"

namespace {

using kxdev_test::DevsimDevice;
using kxdev_test::waitFor;

// Face operations and face alarms (bits 6, 7 and 11 of ControlBitArray[0]) in devsim's login answer.
constexpr const char *kFaceBits = "552=C0080000";
// Handed to devsim as --face-snapshots. 57 is more than one page of 30 and less than two, so a
// search that finds them fills one page and leaves a short one of 27.
constexpr int kSnapshots = 57;

// The seed sets the red part, so seeds 1, 2 and 3 give 40, 80 and 120 and the pictures differ. The
// last test expects the size of 24 by 32 back from pictureOf.
QByteArray jpegOf(int seed)
{
    return kxface_test::jpeg({24, 32}, QColor(seed * 40 % 255, 90, 160));
}

// A report of one face on channel 2 (version 3): the snapped face, a crop and a feature (pictures 1-3).
QByteArray faceReport()
{
    const QByteArray pictures[] = {jpegOf(1), jpegOf(2), QByteArray("feature-bytes")};
    // The 72 bytes start as zeros, so a field not written below is sent as zero. The sizes at 8,
    // 12 and 64 must match the pictures array, because the pictures follow without marks between
    // them.
    QByteArray entry(72, '\0');
    // Writes in place and does not grow the array, so the target must already hold at + 4 bytes.
    // The byte order is little-endian whatever machine runs the test.
    const auto put32 = [](QByteArray &to, int at, quint32 value) { qToLittleEndian(value, to.data() + at); };
    put32(entry, 0, 72);
    put32(entry, 4, 2);
    put32(entry, 8, quint32(pictures[0].size()));
    put32(entry, 12, quint32(pictures[1].size()));
    put32(entry, 64, quint32(pictures[2].size()));
    entry[54] = 0;
    // The 12-byte head holds its own length at 0, the number of faces at 4 and the version at 8.
    QByteArray report(12, '\0');
    put32(report, 0, 12);
    put32(report, 4, 1);
    report[8] = 3;
    // The pictures are joined in the order of their size fields: the first starts at 12 + 72 = 84,
    // the second at 84 plus the size stored at 8 of the entry.
    return report + entry + pictures[0] + pictures[1] + pictures[2];
}

QList<QJsonObject> jsonLines(const QString &path)
{
    // A file that cannot be opened gives an empty list, so a test sees a wrong count and not a
    // crash.
    QList<QJsonObject> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    // Splitting leaves an empty part after the last line end, which is skipped. A line that is no
    // JSON object still counts, as an empty object, and so shows in the size checks.
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

// jq's sorted compact form of a JSON text: the face log and the expected requests compared by a tool of its
// own.
QString sortedJson(const QByteArray &json)
{
    // Sorted keys and no spacing make two texts equal when they hold the same values in a
    // different key order. Arrays keep their order, which matters for the lists of ids.
    QProcess jq;
    jq.start(QStringLiteral("jq"), {QStringLiteral("-S"), QStringLiteral("-c"), QStringLiteral(".")});
    jq.write(json);
    // jq reads until its input ends; with the channel left open it would keep waiting until the 30
    // seconds below run out.
    jq.closeWriteChannel();
    jq.waitForFinished(30000);
    return QString::fromUtf8(jq.readAllStandardOutput()).trimmed();
}

// devsim numbers its snapshots from 5000, so from is a zero-based place in the result: snapIds(30,
// 27) gives 5030 to 5056.
QList<qint64> snapIds(int from, int n)
{
    QList<qint64> ids;
    for (int i = from; i < from + n; ++i)
        ids << 5000 + i;
    return ids;
}

// A test calls givenDevice for devsim, a FaceOperateObj and a logged-in entry, drives the service,
// and then compares its signals and public lists with what devsim logged or dumped. Tests that
// need no device skip that call, so service and entry may be null.
class FaceService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        ASSERT_TRUE(m_dir.isValid());
        // The cache folder lies inside the temporary directory, so the face files go away with it.
        // The scope is built here and not as a plain member, because the directory has to be
        // checked first.
        m_faceSettings.emplace(m_dir.filePath(QStringLiteral("data/facePicChche")), true);
        // devsim gets this folder as --face-dump, so it is made before a test can start devsim.
        QDir().mkpath(m_dir.filePath(QStringLiteral("dump")));
        QFile report(dev.path(QStringLiteral("face.bin")));
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write(faceReport());
        // Closing puts the bytes on disk before devsim can be told to read them.
        report.close();
    }
    void TearDown() override
    {
        // entry is null in tests that skip givenDevice, and when devsim did not start.
        if (entry)
            entry->logout();
        // The device goes before the service, and both go before the settings and the language
        // they were made under.
        entry.reset();
        service.reset();
        m_faceSettings.reset();
        UnInitXmlLanguage();
    }

    // Returns true once the device is online with its groups read; false means that devsim did not
    // start or the wait ran out.
    bool givenDevice(const QString &name, std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {
            "--kind",           "nvr",
            "--channels",       "4",
            "--devinfo",        kFaceBits,
            "--face-snapshots", std::to_string(kSnapshots),
            "--face-log",       facelog(),
            "--face-dump",      m_dir.filePath(QStringLiteral("dump")).toStdString()};
        args.insert(args.end(), extra.begin(), extra.end());
        if (!dev.startDevsim(args))
            return false;
        // Made before the login: the groups are asked for when the face channel opens, and the
        // service has to be there by then.
        service = std::make_unique<FaceOperateObj>();
        entry = std::make_unique<DeviceIteminfo>(true);
        // This id turns up in the face file names, for example 5-2-{ for channel 2 and 5-0 for
        // channel 0.
        entry->m_nDevID = 5;
        entry->m_strName = name;
        entry->m_strAddress = QStringLiteral("127.0.0.1");
        entry->m_strUser = QStringLiteral("admin");
        entry->m_strPassword = QStringLiteral("Secret-42");
        // The port is asked from devsim after its start, which is why the entry is filled in here
        // and not in SetUp.
        entry->m_nPort = quint16(dev.port());
        entry->login(true);
        return waitFor([this] { return entry->m_bOnline && entry->m_bFaceGroupCfg; });
    }
    std::string facelog() const { return m_dir.filePath(QStringLiteral("face.log")).toStdString(); }
    // Reads the file anew at each call, so call it after the wait for the last answer; a list
    // taken earlier does not grow.
    QList<QJsonObject> faceLog() const { return jsonLines(QString::fromStdString(facelog())); }
    // A missing dump gives empty bytes. The snapshot test also decodes the face it received, so
    // two empty faces do not pass as a match there.
    QByteArray dumped(const QString &name) const
    {
        QFile file(m_dir.filePath(QStringLiteral("dump/") + name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QString cache() { return KXAppSettings::instance()->m_strFacePicCache; }

    DevsimDevice dev;
    std::unique_ptr<FaceOperateObj> service;
    std::unique_ptr<DeviceIteminfo> entry;
    QTemporaryDir m_dir;
    std::optional<kxface_test::FaceSettingsScope> m_faceSettings;
};

// The login alone has to lead to the request, as the test asks nothing of the service. The single
// log line shows that the groups are asked for once and not for each of the four channels.
TEST_F(FaceService, GroupsOfADeviceArriveWhenItsFaceChannelOpens)
{
    ASSERT_TRUE(givenDevice(QStringLiteral("Hall")));
    // devsim answers groups 3, 1, 2; the device's table holds them by id.
    EXPECT_EQ(entry->m_mapFaceGroups.keys(), (QList<qint64>{1, 2, 3}));
    // Looking the values up by id shows that the groups kept their own contents although they
    // arrived in another order.
    EXPECT_EQ(entry->m_mapFaceGroups.value(3).value("Policy").toInt(), 0);
    EXPECT_EQ(entry->m_mapFaceGroups.value(2).value("Policy").toInt(), 2);
    EXPECT_EQ(entry->m_mapFaceGroups.value(1).value("Name").toString(), QStringLiteral("Staff"));
    EXPECT_EQ(service->currentDevice(), entry.get());
    const QList<QJsonObject> log = faceLog();
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(sortedJson(QJsonDocument(log[0]).toJson()),
              sortedJson(R"({"msgType":"AI_getGroupConfig","data":{"MsgId":"VMS","TypeFlags":1,"DefaultVal":0,
                            "WithInternal":0,"SimpleInfo":0}})"));
}

// The test sends the search and asks for the second page; the service does the rest. The count of
// 57 makes it request the summaries, and those make it request the pictures of the first 30.
TEST_F(FaceService, SnapshotSearchPagesThirtyThenTheRestWithTheDevicesPictures)
{
    ASSERT_TRUE(givenDevice(QStringLiteral("Hall")));
    QSignalSpy counts(service.get(), &FaceOperateObj::updatePageCountReq);
    QSignalSpy pages(service.get(), &FaceOperateObj::updatePicForPageReq);
    QSignalSpy chooserPages(service.get(), &FaceOperateObj::updatePicForPageReqEx);
    // Both values are static and outlive a test, so they are set before a search. Engine 0 fills
    // m_pagePics and sends the plain signals, engine 1 fills m_pagePicsEx and sends the Ex ones.
    FaceOperateObj::s_EngineType = 0;
    FaceOperateObj::s_SearchType = 0;
    // Kept in a variable because the same message is compared below with the one devsim logged.
    const QJsonObject search = KXFaceMessage::envelope(QStringLiteral("AI_searchSnapedFaces"),
                                                       {{"MsgId", "VMS"},
                                                        {"StartTime", "2026-01-05 00:00:00"},
                                                        {"EndTime", "2026-01-05 23:59:59"},
                                                        {"Chn", QJsonArray{0, 1, 2, 3}},
                                                        {"Similarity", -1},
                                                        {"WithRecord", 1},
                                                        {"Engine", 0},
                                                        {"count", 0},
                                                        {"AlarmGroup", QJsonArray{1, 2, 3}}});
    service->OnOperateRsp(search, entry.get());
    // The page signal ends the chain, so the count must have been signalled by the time it
    // arrives.
    ASSERT_TRUE(waitFor([&] { return pages.size() == 1; }));
    ASSERT_EQ(counts.size(), 1);
    EXPECT_EQ(counts[0][0].toInt(), kSnapshots);
    ASSERT_EQ(service->m_pagePics.size(), 30);
    // The argument is the index of the first result and not a page number; 57 - 30 leaves 27
    // pictures.
    service->getPicForPage(30);
    ASSERT_TRUE(waitFor([&] { return pages.size() == 2; }));
    ASSERT_EQ(service->m_pagePics.size(), 27);
    EXPECT_TRUE(chooserPages.isEmpty());

    // The requests as the device received them, in order.
    const auto ids = [](int from, int n) {
        QJsonArray out;
        for (qint64 id : snapIds(from, n))
            out.append(double(id));
        return out;
    };
    // The two page requests differ in their ids alone: (0, 30) asks for 5000 to 5029 and (30, 27)
    // for 5030 to 5056.
    auto picturesById = [&](int from, int n) {
        return KXFaceMessage::envelope("AI_getSnapedFacesById", {{"MsgId", "VMS"},
                                                                 {"Engine", 0},
                                                                 {"UUIds", ids(from, n)},
                                                                 {"WithFaceImage", 1},
                                                                 {"WithBodyImage", 0},
                                                                 {"WithBackgroud", 1},
                                                                 {"WithFeature", 1}});
    };
    // The summaries are requested in one go, from index 0 with a count of 57; the paging applies
    // to the pictures. The group request of the login stands first.
    const QList<QJsonObject> expected = {
        KXFaceMessage::getGroupConfig(0),
        search,
        KXFaceMessage::envelope("AI_getSnapedFaces", {{"MsgId", "VMS"},
                                                      {"Engine", 0},
                                                      {"MatchedFaces", 0},
                                                      {"StartIndex", 0},
                                                      {"Count", kSnapshots},
                                                      {"SimpleInfo", 1},
                                                      {"WithFaceImage", 1},
                                                      {"WithBodyImage", 0},
                                                      {"WithBackgroud", 1},
                                                      {"WithFeature", 1}}),
        picturesById(0, 30),
        picturesById(30, 27),
    };
    const QList<QJsonObject> log = faceLog();
    // Fatal on a mismatch, because the loop uses the index of log to read expected.
    ASSERT_EQ(log.size(), expected.size());
    for (int i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sortedJson(QJsonDocument(log[i]).toJson()),
                  sortedJson(QJsonDocument(expected[i]).toJson()));
    }

    // The second page's pictures: what devsim sent, and each one decodes.
    for (const QJsonObject &record : qAsConst(service->m_pagePics)) {
        // The id leads from a record to the two files devsim dumped for that snapshot, so a
        // picture under the wrong record would show.
        const qint64 uuid = KXFaceMessage::intOf(record, "UUId");
        SCOPED_TRACE(uuid);
        const QByteArray face = QByteArray::fromBase64(record.value("FaceImage").toString().toLatin1());
        EXPECT_EQ(face, dumped(QStringLiteral("snap_%1.jpg").arg(uuid)));
        EXPECT_FALSE(QImage::fromData(face).isNull());
        EXPECT_EQ(QByteArray::fromBase64(record.value("Background").toString().toLatin1()),
                  dumped(QStringLiteral("scene_%1.jpg").arg(uuid)));
    }
    // 5040 lies in the page held now, 5030 to 5056, while 5001 was in the first page.
    EXPECT_EQ(KXFaceMessage::intOf(service->getJsonObjForID(5040), "UUId"), 5040);
    EXPECT_TRUE(service->getJsonObjForID(5001).isEmpty()) << "a result of another page finds nothing";
    // The fetched pages replaced their summaries.
    EXPECT_TRUE(service->m_snapFaceInfos.at(45).contains("FaceImage"));
}

// Runs a chooser search and then a comparison on one service. The order matters: the last check
// shows that the chooser's ten records stay while the other page is filled.
TEST_F(FaceService, ChooserAndCompareSearchesFillTheirOwnLists)
{
    ASSERT_TRUE(givenDevice(QStringLiteral("Hall")));
    QSignalSpy pages(service.get(), &FaceOperateObj::updatePicForPageReq);
    QSignalSpy chooserCounts(service.get(), &FaceOperateObj::updatePageCountReqEx);
    QSignalSpy chooserPages(service.get(), &FaceOperateObj::updatePicForPageReqEx);
    // Ten snapshots fall into this time window, fewer than the 30 of a page, so the first page
    // holds the whole result.
    const auto search = [](int engine, int similarity) {
        return KXFaceMessage::envelope("AI_searchSnapedFaces", {{"MsgId", "VMS"},
                                                                {"StartTime", "2026-01-05 08:00:00"},
                                                                {"EndTime", "2026-01-05 08:09:00"},
                                                                {"Chn", QJsonArray{0, 1, 2, 3}},
                                                                {"Similarity", similarity},
                                                                {"WithRecord", 1},
                                                                {"Engine", engine},
                                                                {"count", 0}});
    };
    // The engine is given twice, here and in the message, and both must say the same.
    FaceOperateObj::s_EngineType = 1;
    FaceOperateObj::s_SearchType = 0;
    service->OnOperateRsp(search(1, -1), entry.get());
    ASSERT_TRUE(waitFor([&] { return chooserPages.size() == 1; }));
    EXPECT_EQ(chooserCounts[0][0].toInt(), 10);
    EXPECT_EQ(service->m_pagePicsEx.size(), 10);
    EXPECT_TRUE(service->m_pagePics.isEmpty());
    EXPECT_TRUE(pages.isEmpty());
    EXPECT_FALSE(service->m_pagePicsEx[0].contains("Background")) << "the chooser asks for no scene";

    // A comparison is search type 1 with a similarity, here 70. Its results go to the list of the
    // plain search.
    FaceOperateObj::s_EngineType = 0;
    FaceOperateObj::s_SearchType = 1;
    service->OnOperateRsp(search(0, 70), entry.get());
    ASSERT_TRUE(waitFor([&] { return pages.size() == 1; }));
    ASSERT_EQ(service->m_pagePics.size(), 10);
    for (const QJsonObject &record : qAsConst(service->m_pagePics)) {
        EXPECT_TRUE(record.value("Similarity").isDouble()) << "copied from the summary";
        EXPECT_TRUE(record.value("MatchedId").isDouble());
    }
    EXPECT_EQ(service->m_pagePicsEx.size(), 10) << "the chooser's page stays";
    // Put back because the value is static and would carry over into later tests.
    FaceOperateObj::s_SearchType = 0;
}

// Makes the current device and the answering device differ, then feeds an answer in by hand. A
// follow-up sent to the current device would be missing from devsim's log.
TEST_F(FaceService, FollowUpsGoToTheDeviceThatAnswered)
{
    ASSERT_TRUE(givenDevice(QStringLiteral("Hall")));
    QSignalSpy pages(service.get(), &FaceOperateObj::updatePicForPageReq);
    FaceOperateObj::s_EngineType = 0;
    FaceOperateObj::s_SearchType = 0;
    // Another device (its face channel closed) becomes current, then the first one's search answer comes.
    DeviceIteminfo other(false);
    other.m_nDevID = 6;
    // Asking for its groups makes a device the current one, even with its face channel closed.
    service->getGroupInfo(&other);
    ASSERT_EQ(service->currentDevice(), &other);
    const QByteArray answer = R"({"msgType":"AI_searchSnapedFaces","data":{"MsgId":"VMS","Count":3}})";
    service->ParseJsonData(answer.constData(), answer.size(), entry.get());
    ASSERT_TRUE(waitFor([&] { return pages.size() == 1; }));
    const QList<QJsonObject> log = faceLog();
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log[1].value("msgType").toString(), QStringLiteral("AI_getSnapedFaces"));
    EXPECT_EQ(log[1].value("data").toObject().value("Count").toInt(), 3);
    EXPECT_EQ(log[2].value("msgType").toString(), QStringLiteral("AI_getSnapedFacesById"));
}

// The search finds 33 faces. The ids of all 33 are kept, while the page holds the first 30 with
// their pictures.
TEST_F(FaceService, LibrarySearchKeepsNamesAlikeAndPagesTheFaces)
{
    ASSERT_TRUE(givenDevice(QStringLiteral("Hall")));
    QSignalSpy byName(service.get(), &FaceOperateObj::sendCompareByNameReq);
    QSignalSpy counts(service.get(), &FaceOperateObj::updatePageCountReqEx);
    service->OnOperateRsp(
        KXFaceMessage::envelope("AI_searchAddedFaces",
                                {{"MsgId", "VMS"}, {"FaceInfo", QJsonArray{QJsonObject{}}}}),
        entry.get());
    ASSERT_TRUE(waitFor([&] { return byName.size() == 1; }));
    EXPECT_EQ(counts[0][0].toInt(), 33);
    EXPECT_EQ(service->m_addedFaceIds.size(), 33);
    EXPECT_EQ(service->m_grpFacePics.size(), 30);
    // One name can stand for several ids. values() returns them in an order that depends on the
    // insertion, hence the sort.
    QList<qint64> alike = entry->m_mapAddedFaces.values(QStringLiteral("Alex Doe"));
    std::sort(alike.begin(), alike.end());
    EXPECT_EQ(alike, (QList<qint64>{102, 103}));
    for (const QJsonObject &face : qAsConst(service->m_grpFacePics))
        EXPECT_EQ(QByteArray::fromBase64(face.value("Image1").toString().toLatin1()),
                  dumped(QStringLiteral("face_%1.jpg").arg(KXFaceMessage::intOf(face, "Id"))));

    // The search page's look-up by name ("VMS") replaces the page without a signal.
    service->OnOperateRsp(KXFaceMessage::getAddedFacesById("VMS", {120}, false), entry.get());
    // No signal marks the end here, so the wait looks at the page itself, which shrinks from 30
    // faces to one.
    ASSERT_TRUE(waitFor([&] { return service->m_grpFacePics.size() == 1; }));
    EXPECT_EQ(byName.size(), 1);
    // The look-up passed false as its last argument, and the face comes without its picture.
    EXPECT_FALSE(service->m_grpFacePics[0].contains("Image1"));
}

// devsim is told to answer with -3, a value the test can recognise as the device's own result when
// it comes out of the signals.
TEST_F(FaceService, FaceOperationsReachTheLibraryAndAFailureIsReported)
{
    ASSERT_TRUE(givenDevice(QStringLiteral("Hall"), {"--face-result", "-3"}));
    QSignalSpy added(service.get(), &FaceOperateObj::addFaceResult);
    QSignalSpy extras(service.get(), &FaceOperateObj::AddExtraFaceFinish);
    service->OnOperateRsp(
        KXFaceMessage::envelope("AI_addFaces",
                                {{"MsgId", "VMS"}, {"FaceInfo", QJsonArray{QJsonObject{{"Name", "N"}}}}}),
        entry.get());
    // Sent without waiting for the first answer; as the second request it is also the last line of
    // the log read below.
    service->OnOperateRsp(
        KXFaceMessage::addExtraFaces({QJsonObject{{"Id", -1}, {"FaceId", 101}, {"Image", "AA=="}}}),
        entry.get());
    ASSERT_TRUE(waitFor([&] { return added.size() == 1 && extras.size() == 1; }));
    // The results come in two forms: a plain number for an added face, and an object with a list
    // of results for extra pictures.
    EXPECT_EQ(added[0][0].toInt(), -3);
    EXPECT_EQ(extras[0][0].toJsonObject().value("Result").toArray().at(0).toInt(), -3);
    const QJsonObject sent = faceLog().last();
    // QJsonObject returns its keys sorted, so the comparison is exact and also rules out a further
    // top-level key.
    EXPECT_EQ(sent.keys(), (QStringList{"Count", "data", "msgType"})) << "Count beside msgType";
    EXPECT_FALSE(sent.value("data").toObject().contains("Count"));
}

// Works in two stages. While the feed is paused, twelve reports must become files; after the
// restart they must come out in batches of 5, 5 and 2.
TEST_F(FaceService, PushedRecordsBecomePrivateFilesAndReachTheLiveListFiveAtATime)
{
    // Just a path for now. devsim holds its reports back until the file exists, which leaves time
    // to connect and to pause the feed.
    const QString release = m_dir.filePath(QStringLiteral("release"));
    ASSERT_TRUE(givenDevice(QStringLiteral("Hall"),
                            {"--face-report", dev.path("face.bin").toStdString(), "--face-report-count", "12",
                             "--face-report-after", release.toStdString()}));
    QList<int> ticks;
    QList<QJsonObject> shown;
    // Declared after the two lists, so it is destroyed before them and the connections that write
    // to them end first.
    QObject context;
    QObject::connect(service.get(), &FaceOperateObj::sendDiskReadPic, &context,
                     [&](QList<QJsonObject> records) { ticks << records.size(); });
    // The signal hands over a pointer, so the record is copied at once.
    QObject::connect(service.get(), &FaceOperateObj::previewFaceAlarm, &context,
                     [&](QJsonObject *record) { shown << *record; });
    // Has to come before the release, or the first files could be shown before they are counted.
    service->PauseFaceTimer();
    // Opening for writing creates the empty file, and the temporary object closes it again.
    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitFor([&] { return service->m_facePicFiles.size() == 12; }));
    kxdev_test::drainEvents(100);
    EXPECT_TRUE(shown.isEmpty()) << "nothing while the timer is paused";

    const QStringList files = QDir(cache()).entryList({QStringLiteral("*.face")}, QDir::Files);
    ASSERT_EQ(files.size(), 12);
    struct stat folder
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(cache()).constData(), &folder), 0);
    // The mask drops the file type bits and leaves the permissions: owner only, for the folder as
    // for the files below.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    for (const QString &name : files) {
        struct stat file
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(QDir(cache()).filePath(name)).constData(), &file), 0);
        EXPECT_EQ(file.st_mode & 0777, 0600u) << name.toStdString();
        EXPECT_TRUE(name.startsWith(QStringLiteral("5-2-{")))
            << "named from the device id: " << name.toStdString();
    }
    // Python's reader: every file one whole record, the report's keys and the three added.
    QProcess python;
    // A cut-off file would make json.load fail and end the script, so fewer than twelve lines
    // would come out.
    python.start(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral(
             "import glob, json, sys\n"
             "for p in sorted(glob.glob(sys.argv[1] + '/*.face')):\n"
             "    r = json.load(open(p))\n"
             "    print(','.join(sorted(r)), r['alarmType'], r['DeviceName'], r['UniquelyId'][:7])\n"),
         cache()});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 12) << python.readAllStandardError().toStdString();
    // Python sorts capitals before small letters, hence alarmType last among the keys. Hall-2- is
    // the first seven characters of UniquelyId, built from the device's name and channel.
    for (const QString &line : lines)
        EXPECT_EQ(line,
                  QStringLiteral("Chn,DevId,DeviceName,EndTime,Feature,Image2,Image3,Score,SnapId,StartTime,"
                                 "UniquelyId,alarmType FaceInfo Hall Hall-2-"));

    service->RestartFaceTimer();
    ASSERT_TRUE(waitFor([&] { return shown.size() == 12; }));
    EXPECT_EQ(ticks, (QList<int>{5, 5, 2}));
    QStringList paths;
    for (const QJsonObject &record : qAsConst(shown)) {
        // Feature and Image3 were in the files, as the Python output shows, so they are taken out
        // on the way to the live list.
        for (const char *key : {"Feature", "Image3", "Image4", "Background"})
            EXPECT_FALSE(record.contains(QLatin1String(key))) << key;
        EXPECT_TRUE(record.contains("Image2"));
        EXPECT_FALSE(KXFaceMessage::isMatched(record)) << "a report record carries no library match";
        paths << service->faceFilePath(record.value("UniquelyId").toString());
    }
    QStringList sortedPaths = paths;
    std::sort(sortedPaths.begin(), sortedPaths.end());
    EXPECT_EQ(paths, sortedPaths) << "shown in path order";
    EXPECT_TRUE(service->m_facePicFiles.isEmpty());
}

// The device's name is a path on purpose. It goes unchanged into UniquelyId and DeviceName, while
// the file name is built from the id, so the name has no say in where the file lands.
TEST_F(FaceService, AlarmsWriteNothingBeforeTheGroupsOrOutsideTheCache)
{
    ASSERT_TRUE(givenDevice(QStringLiteral("../x")));
    QSignalSpy written(DiskThreadWrap::getDkWrap(), &DiskThreadWrap::WriteFinishSig);
    const QByteArray face = R"({"FaceInfo":[{"Chn":1,"Image2":"AAAA","Id":7,"Name":"N","Similarity":88}]})";
    // With FaceInfo null the record is taken from SnapedObjInfo, and that key becomes its
    // alarmType.
    const QByteArray object = R"({"FaceInfo":null,"SnapedObjInfo":[{"Chn":0,"Type":2}]})";

    // This entry does not log in, so its groups are not read. Its alarm goes in first, ahead of
    // the two that must be written.
    DeviceIteminfo early(false);
    early.m_nDevID = 9;
    early.m_strName = QStringLiteral("Early");
    service->ParseFaceAlarmData(face.constData(), face.size(), &early);
    service->ParseFaceAlarmData(face.constData(), face.size(), entry.get());
    service->ParseFaceAlarmData(object.constData(), object.size(), entry.get());
    ASSERT_TRUE(waitFor([&] { return written.size() == 2; }));
    kxdev_test::drainEvents(100);
    EXPECT_EQ(written.size(), 2) << "the device without groups wrote nothing";
    for (const QList<QVariant> &call : qAsConst(written)) {
        EXPECT_TRUE(call[1].toBool());
        EXPECT_EQ(QFileInfo(call[0].toString()).absolutePath(), cache());
    }
    // This is where the name ../x would lead from inside the cache folder.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(cache()).absolutePath() + "/x")) << "nothing beside the cache";
    const QStringList files = QDir(cache()).entryList({"*.face"}, QDir::Files);
    ASSERT_EQ(files.size(), 2);
    QList<QJsonObject> records;
    for (const QString &name : files) {
        QFile file(QDir(cache()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        records << QJsonDocument::fromJson(file.readAll()).object();
    }
    // The order of the file names says nothing about the kind of record, so the records are sorted
    // to put FaceInfo before SnapedObjInfo.
    std::sort(records.begin(), records.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value("alarmType").toString() < b.value("alarmType").toString();
    });
    EXPECT_EQ(records[0].value("alarmType").toString(), QStringLiteral("FaceInfo"));
    EXPECT_TRUE(records[0].value("UniquelyId").toString().startsWith(QStringLiteral("../x-1-{")));
    EXPECT_EQ(records[0].value("DeviceName").toString(), QStringLiteral("../x"));
    EXPECT_TRUE(KXFaceMessage::isMatched(records[0]));
    EXPECT_EQ(records[1].value("alarmType").toString(), QStringLiteral("SnapedObjInfo"));
    // Takes the file name from the path and then its first two parts: device id 5 and channel 0.
    EXPECT_EQ(
        service->faceFilePath(records[1].value("UniquelyId").toString()).section('/', -1).section('-', 0, 1),
        QStringLiteral("5-0"));
}

TEST_F(FaceService, RegisteredServiceIsTheFaceImplementationWhileItExists)
{
    KXExtensionTable &table = KXExtensionTable::instance();
    // The table is shared by the whole process, so it is emptied before and after the test.
    table.clear();
    registerFace(table);
    const KXServiceEntry *faceEntry = table.service(QStringLiteral("kx_faceOperateObj"));
    ASSERT_NE(faceEntry, nullptr);
    ASSERT_EQ(table.workers().size(), 1);
    QObject registry;
    // registry becomes the parent. The explicit delete below removes the object from its parent,
    // so registry does not delete it a second time.
    QObject *made = faceEntry->make(&registry);
    ASSERT_NE(qobject_cast<FaceOperateObj *>(made), nullptr);
    // The cast goes through FaceOperateObj because a QObject pointer cannot be cast to KXFace
    // statically.
    EXPECT_EQ(KXFace::instance(), static_cast<KXFace *>(qobject_cast<FaceOperateObj *>(made)));
    EXPECT_TRUE(table.workers()[0].isRunning());
    delete made;
    EXPECT_EQ(KXFace::instance(), nullptr);
    table.clear();
}

// Works without devsim: the replies are handed straight to the parser, and later posted as events,
// for a device that is not logged in.
TEST_F(FaceService, HostileRepliesAreReadSafely)
{
    service = std::make_unique<FaceOperateObj>();
    auto device = std::make_unique<DeviceIteminfo>(false);
    device->m_nDevID = 8;
    QSignalSpy faces(service.get(), &FaceOperateObj::sendGetFaceByIdReq);
    QSignalSpy anyPage(service.get(), &FaceOperateObj::sendCompareByNameReq);
    QSignalSpy groups(service.get(), &FaceOperateObj::updateAlarmGrpReq);
    // The parsing is over when the call returns, so a case can be checked without waiting.
    const auto reply = [&](const QByteArray &text) {
        service->ParseJsonData(text.constData(), text.size(), device.get());
    };

    struct Case
    {
        const char *why;
        QByteArray text;
        // Run after the reply was parsed; it looks at the service and the spies as they are at
        // that moment.
        std::function<bool()> holds;
    };
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    // The order of the cases matters, as they share one service. The first leaves three faces and
    // one signal, the one without a MsgId leaves one face, and the later ones expect that one face
    // to stay.
    const Case cases[] = {
        {"a count far past its array takes what is there",
         R"({"msgType":"AI_getAddedFacesById","data":{"MsgId":"getOneFace_VMS","Count":2147483647,
             "FaceInfo":[{"Id":1},{"Id":2},{"Id":3}]}})",
         [&] { return service->m_grpFacePics.size() == 3 && faces.size() == 1; }},
        {"the same for extra pictures",
         R"({"msgType":"AI_getExtraFaces","data":{"Count":2147483647,"ExtFaceInfo":[{},{},{}]}})",
         [&] { return service->m_extraFaces.size() == 3; }},
        {"the same for library faces",
         R"({"msgType":"AI_getAddedFaces","data":{"Count":2147483647,"FaceInfo":[{"Id":4,"Name":"a"},{"Id":5}]}})",
         [&] {
             return service->m_addedFaceIds == QList<qint64>{4, 5};
         }},
        {"a negative count takes nothing",
         R"({"msgType":"AI_getSnapedObjectsById","data":{"Count":-4,"SnapedObjInfo":[{"UUId":1}]}})",
         [&] { return service->m_HVPagePics.isEmpty(); }},
        {"no MsgId: stored, no signal",
         R"({"msgType":"AI_getAddedFacesById","data":{"Count":1,"FaceInfo":[{"Id":9}]}})",
         [&] { return service->m_grpFacePics.size() == 1 && faces.size() == 1 && anyPage.isEmpty(); }},
        {"nested 100,000 deep: refused", deep, [&] { return service->m_grpFacePics.size() == 1; }},
        {"a data that is no object", R"({"msgType":"AI_getGroupConfig","data":[1,2]})",
         [&] { return device->m_mapFaceGroups.isEmpty() && groups.size() == 1; }},
        {"no msgType", R"({"data":{"Count":1,"FaceInfo":[{}]}})",
         [&] { return service->m_grpFacePics.size() == 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        reply(c.text);
        EXPECT_TRUE(c.holds());
    }
    // There is no result to compare here; the call has to return.
    service->ParseFaceAlarmData(deep.constData(), deep.size(), device.get());

    // An undecodable picture shows as the placeholder.
    const QImage placeholder =
        KXFaceMessage::pictureOf(QStringLiteral("bm90IGEgcGljdHVyZQ=="), QSize(40, 50));
    EXPECT_EQ(placeholder.size(), QSize(40, 50));
    EXPECT_FALSE(KXFaceMessage::pictureOf(QString::fromLatin1(jpegOf(3).toBase64())).isNull());
    // Without a wanted size the picture keeps its own 24 by 32.
    EXPECT_EQ(KXFaceMessage::pictureOf(QString::fromLatin1(jpegOf(3).toBase64())).size(), QSize(24, 32));

    // A reply posted for a device deleted meanwhile is dropped without touching it.
    auto gone = std::make_unique<DeviceIteminfo>(false);
    service->getGroupInfo(gone.get());
    // Kept as a bare address that names the sender in the posted event. It must not be followed,
    // since the object is gone by then.
    void *stale = gone.get();
    gone.reset();
    EXPECT_EQ(service->currentDevice(), nullptr);
    const int before = groups.size();
    // The event queue takes over the event, so it is made with new and not deleted here.
    QCoreApplication::postEvent(
        service.get(), new QDevDataEvent(KXEvFaceOperation,
                                         R"({"msgType":"AI_getGroupConfig","data":{"Group":[]}})", stale));
    kxdev_test::drainEvents(100);
    EXPECT_EQ(groups.size(), before);
    // ... while a known one's posted reply is taken.
    service->getGroupInfo(device.get());
    QCoreApplication::postEvent(
        service.get(),
        new QDevDataEvent(KXEvFaceOperation, R"({"msgType":"AI_getGroupConfig","data":{"Group":[{"Id":4}]}})",
                          device.get()));
    ASSERT_TRUE(waitFor([&] { return groups.size() == before + 1; }));
    EXPECT_EQ(device->m_mapFaceGroups.keys(), QList<qint64>{4});
}

} // namespace
