// The device web page's tool requests against devsim through the real dispatch and the real bridge: the
// answers by request, files and folders the operator picks in the real file dialog (and nothing else),
// firmware upgrades of cameras, the registration key file and block, workbooks as a spreadsheet reader sees
// them, remote tests, asynchronous JSON, simple commands, the whole-device backup's dialog and refusals, and
// addresses opened only after a question.
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WebPageFixture.h"
#include "devices/DeviceIteminfo.h"
#include "support/EventSink.h"
#include "web/kxWebPage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/WaitingDialog.h"
#include "widgets/Widget_ConfirmBox.h"

namespace kxweb_test {
namespace {

using kxdev_test::waitFor;

QJsonObject request(int msgId, int subType, const QJsonObject &data = {})
{
    return QJsonObject{{"msgID", msgId}, {"SubType", subType}, {"Data", data}};
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// What a modal question looked like when the test answered it.
struct Asked
{
    bool shown = false;
    QString directory;
    QString nameFilter;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QString text;
};

// Listens for requests to open an address in the system's browser, by scheme.
class UrlHandler : public QObject
{
    Q_OBJECT
public:
    UrlHandler()
    {
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlHandler() override
    {
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

class WebRequests : public WebPageFixture
{
protected:
    void TearDown() override
    {
        m_answerers.reset();
        WebPageFixture::TearDown();
    }

    // Answers the next file dialog with choice (a file, or a folder in folder mode); cancels it when
    // choice is empty.
    std::shared_ptr<Asked> answerFileDialog(const QString &choice)
    {
        auto asked = std::make_shared<Asked>();
        auto *timer = new QTimer(m_answerers.get());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, asked, choice] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            timer->stop();
            asked->shown = true;
            asked->directory = dialog->directory().absolutePath();
            asked->nameFilter = dialog->nameFilters().join(QLatin1Char(';'));
            asked->fileMode = dialog->fileMode();
            asked->acceptMode = dialog->acceptMode();
            if (choice.isEmpty()) {
                dialog->reject();
                return;
            }
            if (dialog->fileMode() == QFileDialog::Directory)
                dialog->setDirectory(choice);
            else
                dialog->selectFile(choice);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        timer->start();
        return asked;
    }

    // Answers the next yes/no question: yes or cancel.
    std::shared_ptr<Asked> answerQuestion(bool yes)
    {
        auto asked = std::make_shared<Asked>();
        auto *timer = new QTimer(m_answerers.get());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, asked, yes] {
            auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
            auto *box = frame ? qobject_cast<Widget_ConfirmBox *>(frame->getMainWidget()) : nullptr;
            if (!box || !frame->isVisible())
                return;
            timer->stop();
            asked->shown = true;
            for (const QLabel *label : box->findChildren<QLabel *>())
                asked->text += label->text();
            if (yes)
                box->yesRequest();
            else
                box->cancelRequest();
        });
        timer->start();
        return asked;
    }

    // Picks path through the page's request (36/37, 36/120, 54/55 or 54/56) and checks the answer.
    void pick(int msgId, int subType, const QString &path, const QJsonObject &data = {})
    {
        const int before = typed().size();
        const std::shared_ptr<Asked> asked = answerFileDialog(path);
        send(request(msgId, subType, data));
        ASSERT_TRUE(asked->shown);
        ASSERT_TRUE(waitFor([&] { return typed().size() == before + 1; }));
        const QJsonObject answer = typed().last().value("Data").toObject();
        ASSERT_EQ(answer.value("Code").toInt(-1), 0);
        ASSERT_EQ(answer.value(msgId == 54 ? "Path" : "Data").toString(), path);
    }

    // Sends message and returns the typed message it was answered with (empty when none came).
    QJsonObject answerTo(const QJsonObject &message)
    {
        const int before = typed().size();
        send(message);
        if (!waitFor([&] { return typed().size() > before; }, 20000))
            return {};
        return typed().at(before);
    }

    QString folder(const QString &name)
    {
        QDir().mkpath(devsim.path(name));
        return devsim.path(name);
    }

    std::unique_ptr<QObject> m_answerers = std::make_unique<QObject>();
};

TEST_F(WebRequests, EveryRequestIsAnsweredAsItsTableSays)
{
    ASSERT_TRUE(givenDevice({}));
    ASSERT_TRUE(givenPage());
    const QString exportFolder = folder("export");
    const QString elsewhere = folder("elsewhere");
    pick(54, 55, exportFolder);
    struct Case
    {
        const char *what;
        QJsonObject message;
        int mainType;
        int subType;
        QJsonValue data;
    };
    const Case cases[] = {
        {"an unknown device tool", request(36, 99), 6, 99, QJsonObject{{"Code", 0}}},
        {"stop without an upgrade", request(36, 39), 6, 39, QJsonObject{{"Code", 3}}},
        {"upgrade without a file", request(36, 38, {{"Channelmask", 1}}), 6, 38, QJsonObject{{"Code", 3}}},
        {"key file without its data", request(36, 121, {{"FilePath", "x"}}), 6, 121,
         QJsonObject{{"Code", 3}}},
        {"no key file given", request(36, 121, {{"FilePath", ""}, {"Data", 1}}), 6, 121,
         QJsonObject{{"Code", 0}}},
        {"registration without an id", request(36, 122, {{"Data", QJsonObject{}}}), 6, 122,
         QJsonObject{{"Code", 3}}},
        {"an unknown backup kind", request(54, 57), 54, 57, QJsonObject{{"Code", 1}}},
        {"a workbook without rows", request(109, 3, {{"Path", exportFolder}, {"FileName", "a.xlsx"}}), 56, 3,
         QJsonObject{{"Code", 1}}},
        {"a workbook in a folder not picked",
         request(109, 4, {{"Path", elsewhere}, {"FileName", "a.xlsx"}, {"FileData", QJsonArray{}}}), 56, 4,
         QJsonObject{{"Code", 3}}},
        {"a workbook name climbing out",
         request(109, 5, {{"Path", exportFolder}, {"FileName", "../a.xlsx"}, {"FileData", QJsonArray{}}}), 56,
         5, QJsonObject{{"Code", 3}}},
        {"a workbook name with a separator",
         request(109, 6, {{"Path", exportFolder}, {"FileName", "sub/a.xlsx"}, {"FileData", QJsonArray{}}}),
         56, 6, QJsonObject{{"Code", 3}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonObject answer = answerTo(c.message);
        EXPECT_EQ(answer.value("MainType").toInt(), c.mainType);
        EXPECT_EQ(answer.value("SubType").toInt(), c.subType);
        EXPECT_EQ(answer.value("Data"), c.data);
    }
    EXPECT_TRUE(entries(exportFolder).isEmpty()) << "a refused workbook writes nothing";
    EXPECT_TRUE(entries(elsewhere).isEmpty());
    EXPECT_TRUE(entries(devsim.path(QString())).filter(".xlsx").isEmpty());
}

TEST_F(WebRequests, AnOfflineDeviceGetsNoAnswerAndNoDialog)
{
    ASSERT_TRUE(givenDevice({}));
    ASSERT_TRUE(givenPage());
    ASSERT_TRUE(loseDevice());
    const std::shared_ptr<Asked> asked = answerFileDialog(QString());
    for (const QJsonObject &message :
         {request(36, 37), request(36, 99), request(41, 309), request(54, 55), request(109, 1),
          request(125, 0, {{"CmdMainType", 0}, {"CmdSubType", 610}}), request(138, 0)}) {
        send(message);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(asked->shown);
    EXPECT_TRUE(typed().isEmpty());
}

TEST_F(WebRequests, CameraUpgradeOfTheChosenChannelsWithProgress)
{
    const QString cameras = folder("cameras");
    ASSERT_TRUE(givenDevice({"--upgrade-dump", devsim.path("dump.bin").toStdString(), "--upgrade-dump-dir",
                             cameras.toStdString()}));
    ASSERT_TRUE(givenPage());
    QByteArray firmware(200000, '\0');
    for (int i = 0; i < firmware.size(); ++i)
        firmware[i] = char((i * 7 + i / 251) & 0xff);
    const QString image = devsim.path("fw.bin");
    const QString other = devsim.path("other.bin");
    ASSERT_TRUE(writeFile(image, firmware));
    ASSERT_TRUE(writeFile(other, firmware));

    // A path the operator did not pick is refused before anything reaches the device.
    const QJsonObject start{
        {"FilePath", image}, {"Channelmask", 5}, {"Channelmask_EX", QJsonArray{0, 2}}, {"Filetype", 5}};
    EXPECT_EQ(answerTo(request(36, 38, start)).value("Data"), QJsonValue(QJsonObject{{"Code", 3}}));
    pick(36, 37, image);
    QJsonObject notPicked = start;
    notPicked.insert("FilePath", other);
    EXPECT_EQ(answerTo(request(36, 38, notPicked)).value("Data"), QJsonValue(QJsonObject{{"Code", 3}}));
    ASSERT_TRUE(settleWorker());
    EXPECT_TRUE(entries(cameras).isEmpty());

    const QJsonObject started = answerTo(request(36, 38, start));
    EXPECT_EQ(started.value("Data"), QJsonValue(QJsonObject{{"Code", 3}, {"status", "do in callback"}}));
    ASSERT_TRUE(waitFor([&] {
        for (const QJsonObject &m : typed())
            if (m.value("SubType").toInt() == 38 &&
                m.value("Data").toObject().value("status") == "upgrade ok")
                return true;
        return false;
    }));
    int percents = 0;
    for (const QJsonObject &m : typed()) {
        const QJsonObject progress = m.value("Data").toObject();
        if (m.value("MainType").toInt() != 6 || !progress.contains("status") ||
            QJsonValue(progress) == started.value("Data"))
            continue;
        EXPECT_EQ(progress.value("Code").toInt(-1), 0) << QJsonDocument(progress).toJson().toStdString();
        percents += progress.value("status") == "percent";
    }
    EXPECT_GT(percents, 0);
    // "0 2 33 " reached the device as channels 0, 2 and 33 and no other.
    EXPECT_EQ(entries(cameras), (QStringList{"ch0.bin", "ch2.bin", "ch33.bin"}));
    EXPECT_EQ(readFile(cameras + "/ch33.bin"), firmware);
    EXPECT_EQ(answerTo(request(36, 39)).value("Data"), QJsonValue(QJsonObject{{"Code", 0}}));
}

TEST_F(WebRequests, FileChoicesOfferTheirFilterFromTheHomeFolder)
{
    ASSERT_TRUE(givenDevice({}));
    ASSERT_TRUE(givenPage()); // a client of the neutral variant, not type 0
    struct Case
    {
        QJsonObject message;
        QString filter;
    };
    const Case cases[] = {
        {request(36, 37, {{"FilePath", ""}}), "*.sw"},
        {request(36, 37), "*.sw"},
        {request(36, 37, {{"FilePath", "*.pem *.crt"}}), "*.pem *.crt"},
        {request(36, 120, {{"Filetype", "csv"}}), "*.csv"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        const std::shared_ptr<Asked> asked = answerFileDialog(QString());
        const QJsonObject answer = answerTo(c.message);
        ASSERT_TRUE(asked->shown);
        EXPECT_EQ(asked->nameFilter, c.filter);
        EXPECT_EQ(asked->directory, QDir::homePath());
        EXPECT_EQ(asked->fileMode, QFileDialog::ExistingFile);
        EXPECT_EQ(answer.value("Data"), QJsonValue(QJsonObject{{"Code", 0}})) << "cancelled: no path";
    }
}

TEST_F(WebRequests, UpgradeChannelTextFromTheMasks)
{
    struct Case
    {
        QJsonValue mask;
        QJsonValue ex;
        QString channels;
    };
    const Case cases[] = {
        {0, QJsonValue(), "0"},
        {5, QJsonValue(), "0 2 "},
        {5, QJsonArray{0, 2}, "0 2 33 "},
        {0, QJsonArray{double(0xffffffffu), QJsonValue(), 1},
         "64 "}, // word 0 is never read, null selects nothing
        {double(0x80000000u), QJsonArray{0, 0, 0, 0, 0, 0, 0, double(0x80000000u)}, "31 255 "},
        {-1, QJsonArray{},
         "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channels.toStdString());
        EXPECT_EQ(kxWebPage::upgradeChannels(c.mask, c.ex), c.channels);
    }
}

TEST_F(WebRequests, KeyFileIsReadOnlyWhenPickedAndTheBlockGoesToTheDevice)
{
    ASSERT_TRUE(givenDevice({}));
    ASSERT_TRUE(givenPage());
    const QString keys = devsim.path("keys.csv");
    const QString other = devsim.path("other.csv");
    ASSERT_TRUE(writeFile(keys, "User Access Key=AKIA0123\r\nSecret Key=s3cr=et\r\nthird=x\n"));
    ASSERT_TRUE(writeFile(other, "a=leaked\nb=leaked\n"));
    const std::shared_ptr<Asked> asked = answerFileDialog(keys);
    send(request(36, 120, {{"Filetype", "csv"}}));
    ASSERT_TRUE(asked->shown);
    EXPECT_EQ(asked->nameFilter, QStringLiteral("*.csv"));
    EXPECT_EQ(asked->directory, QDir::homePath());
    EXPECT_EQ(asked->fileMode, QFileDialog::ExistingFile);
    ASSERT_TRUE(waitFor([&] { return typed().size() == 1; }));
    EXPECT_EQ(typed().last().value("Data"), QJsonValue(QJsonObject{{"Code", 0}, {"Data", keys}}));

    EXPECT_EQ(answerTo(request(36, 121, {{"FilePath", other}, {"Data", QJsonObject{}}})).value("Data"),
              QJsonValue(QJsonObject{{"Code", 3}}));
    EXPECT_EQ(
        answerTo(request(36, 121, {{"FilePath", keys}, {"Data", QJsonObject{}}})).value("Data"),
        QJsonValue(QJsonObject{
            {"Code", 0}, {"Data", QJsonObject{{"AWSAccessKeyId", "AKIA0123"}, {"AWSSecretKey", "s3cr"}}}}));

    const QString cert = QString(5000, QLatin1Char('C'));
    const QJsonObject registration{{"EndPoint", "a.example:8883"},
                                   {"CertPem", cert},
                                   {"PrivateKey", "-----KEY-----"},
                                   {"ThingName", QString(40, QLatin1Char('T'))}};
    EXPECT_EQ(answerTo(request(36, 122, {{"ID", 1}, {"Data", registration}})).value("Data"), QJsonValue(""));
    const QJsonObject deviceAnswer = waitTyped(7, 122);
    ASSERT_FALSE(deviceAnswer.isEmpty());
    EXPECT_TRUE(deviceAnswer.value("Data").toObject().contains("Code"));
    // The command is answered once it is written: the device may read it after the page has its answer.
    QStringList sent;
    EXPECT_TRUE(waitFor([&] { return (sent = devsim.requests(216, 824)).size() >= 1; }));
    ASSERT_EQ(sent.size(), 1);
    // On the wire the block follows the structure's length word.
    const QByteArray payload = QByteArray::fromHex(sent.first().section(QLatin1Char(' '), 2).toLatin1());
    ASSERT_EQ(payload.size(), 4 + kxWebPage::kRegistrationBytes);
    EXPECT_EQ(payload.left(4), QByteArray::fromHex("70200000"));
    const QByteArray block = payload.mid(4);
    EXPECT_EQ(block.left(4), QByteArray::fromHex("70200000"));
    EXPECT_EQ(block.mid(4, 12), QByteArray(12, '\0'));
    EXPECT_EQ(block.mid(16, 15), QByteArray("a.example:8883\0", 15));
    EXPECT_EQ(block.mid(80, 4096), QByteArray(4096, 'C')) << "cut to its room, no terminating zero";
    EXPECT_EQ(block.mid(4176, 14), QByteArray("-----KEY-----\0", 14));
    EXPECT_EQ(block.mid(8272, 32), QByteArray(32, 'T'));
}

// Reads a workbook's first sheet back as rows of cell texts, as a spreadsheet program sees it.
QJsonArray workbookRows(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, sys, openpyxl\n"
                                 "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                 "print(json.dumps([[c.value if c.data_type == 's' or c.value is None else "
                                 "'not text' for c in r] for r in ws.iter_rows()]))\n"),
                  path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

TEST_F(WebRequests, WorkbooksHoldThePagesRowsAsText)
{
    ASSERT_TRUE(givenDevice({}));
    ASSERT_TRUE(givenPage());
    const QString exportFolder = folder("export");
    pick(54, 55, exportFolder);
    ASSERT_TRUE(writeFile(exportFolder + "/log.xlsx", "kept until a workbook replaces it"));
    struct Case
    {
        int layout;
        QJsonArray data;
        QJsonArray rows;
    };
    const QJsonObject smart{{"time", "2026-01-02 03:04:05"}, {"num", 12}};
    const QJsonObject log{{"time", "t1"}, {"oper", "=1+1"}, {"info", "disk"}, {"num", "never"}};
    const QJsonObject channelLog{{"ch", 3},     {"type", "alarm"}, {"time", "t2"},
                                 {"oper", "x"}, {"rec", "yes"},    {"ip", "10.0.0.2"}};
    const Case cases[] = {
        {0, QJsonArray{smart, smart},
         QJsonArray{QJsonArray{"2026-01-02 03:04:05", "12"}, QJsonArray{"2026-01-02 03:04:05", "12"}}},
        {1, QJsonArray{log}, QJsonArray{QJsonArray{"t1", "=1+1", "disk"}}},
        {2, QJsonArray{channelLog}, QJsonArray{QJsonArray{"3", "alarm", "t2", "x", "yes", "10.0.0.2"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        const QJsonObject answer = answerTo(request(109, 7,
                                                    {{"Path", exportFolder},
                                                     {"FileName", "log.2026.01.xlsx"},
                                                     {"FileRow", c.data.size()},
                                                     {"FileCol", 99},
                                                     {"ExcelType", c.layout},
                                                     {"FileData", c.data}}));
        EXPECT_EQ(answer.value("MainType").toInt(), 56);
        EXPECT_EQ(answer.value("Data"), QJsonValue(QJsonObject{{"Code", 0}}));
        EXPECT_EQ(entries(exportFolder), QStringList{"log.xlsx"}) << "only the name before the first dot";
        EXPECT_EQ(workbookRows(exportFolder + "/log.xlsx"), c.rows);
    }
    // More rows asked than given: the rows there are.
    const QJsonObject answer = answerTo(request(109, 8,
                                                {{"Path", exportFolder},
                                                 {"FileName", "more"},
                                                 {"FileRow", 1000000},
                                                 {"FileData", QJsonArray{smart}}}));
    EXPECT_EQ(answer.value("Data"), QJsonValue(QJsonObject{{"Code", 0}}));
    const QJsonArray oneRow{QJsonArray{"2026-01-02 03:04:05", "12"}};
    EXPECT_EQ(workbookRows(exportFolder + "/more.xlsx"), oneRow);
}

TEST_F(WebRequests, AWorkbookThatCannotBeWrittenLeavesTheFolderAsItWas)
{
    ASSERT_TRUE(givenDevice({}));
    ASSERT_TRUE(givenPage());
    const QString exportFolder = folder("export");
    pick(54, 55, exportFolder);
    ASSERT_TRUE(QDir().mkpath(exportFolder + "/log.xlsx")); // a folder where the workbook would go
    const QJsonObject answer = answerTo(request(109, 9,
                                                {{"Path", exportFolder},
                                                 {"FileName", "log.xlsx"},
                                                 {"FileRow", 1},
                                                 {"FileData", QJsonArray{QJsonObject{{"time", "t"}}}}}));
    EXPECT_EQ(answer.value("Data"), QJsonValue(QJsonObject{{"Code", 1}}));
    EXPECT_EQ(QDir(exportFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"log.xlsx"})
        << "no temporary file is left behind";
    EXPECT_TRUE(QFileInfo(exportFolder + "/log.xlsx").isDir());
}

TEST_F(WebRequests, RemoteTestsCommandsAndAsynchronousAnswersComeFromTheDevice)
{
    devsim.writeStore(R"({"raw": {"309/0": "003201"}, "pages": {"HddState": {"disks": [1, 2]}}})");
    ASSERT_TRUE(givenDevice({"--json-answers", "2"}));
    ASSERT_TRUE(givenPage());

    send(request(41, 309, {{"RemoteTestData", QJsonObject{{"HddBitmap", 1}}}}));
    const QJsonObject test = waitTyped(7, 309);
    EXPECT_EQ(test.value("Data"), QJsonValue(QJsonObject{{"HddNO", 0}, {"Process", 50}, {"State", 1}}));
    const QStringList testSent = devsim.requests(309);
    ASSERT_EQ(testSent.size(), 1);
    EXPECT_TRUE(testSent.first().endsWith(" 01000000" + QString(32, '0'))) << testSent.first().toStdString();

    send(request(138, 0, {{"param", QJsonObject{{"msgType", "getHddState"}, {"data", QJsonObject{}}}}}));
    ASSERT_TRUE(waitFor([&] {
        int answers = 0;
        for (const QJsonObject &m : typed())
            answers += m.value("MainType").toInt() == 19;
        return answers == 2;
    }));
    const QJsonObject async = waitTyped(19, 0);
    const QJsonObject answer = async.value("Data").toObject().value("Data").toObject();
    EXPECT_EQ(answer.value("msgType").toString(), QStringLiteral("getHddState"));
    EXPECT_EQ(answer.value("data"), QJsonValue(QJsonObject{{"disks", QJsonArray{1, 2}}}));

    ASSERT_TRUE(settleWorker());
    const int statusAsks = devsim.requests(890, 610).size();
    const int before = typed().size();
    send(request(125, 0, {{"CmdMainType", 0}, {"CmdSubType", 610}}));
    ASSERT_TRUE(settleWorker());
    EXPECT_EQ(devsim.requests(890, 610).size(), statusAsks + 1) << "command 0 goes out as 890";
    QCoreApplication::processEvents();
    EXPECT_EQ(typed().size(), before) << "only the registration's command is answered";
}

TEST_F(WebRequests, DeviceUpgradeAsksTheDeviceForItsOfferAndTellsThePageNothing)
{
    ASSERT_TRUE(givenDevice({"--devinfo", "464=00000002"})); // the device takes the firmware offer query
    ASSERT_TRUE(givenPage());
    const int before = devsim.requests(890, 615).size();
    bool waited = false;
    auto *timer = new QTimer(m_answerers.get());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<WaitingDialog *>(QApplication::activeModalWidget());
        if (!dialog || devsim.requests(890, 615).size() == before)
            return;
        timer->stop();
        waited = true;
        entry->stopWaitForDialg();
    });
    timer->start();
    send(QJsonObject{{"msgID", 105}});
    EXPECT_TRUE(waited) << "the entry waits for the device's offer";
    EXPECT_EQ(devsim.requests(890, 615).size(), before + 1);
    EXPECT_TRUE(typed().isEmpty());
}

TEST_F(WebRequests, FaceRequestsReachTheFaceEngineAndItsAnswersThePage)
{
    ASSERT_TRUE(givenDevice({"--devinfo", "552=C0000000"})); // face operations and picture playback
    ASSERT_TRUE(waitFor([this] { return entry->m_jsonFaceLink.value("status") == "success"; }));
    ASSERT_TRUE(givenPage());
    const auto faceAnswers = [this] {
        QList<QJsonObject> answers;
        for (const QJsonObject &m : typed())
            if (m.value("MainType").toInt() == 18)
                answers << m;
        return answers;
    };
    // Data "data" not an object, or no Data object: nothing goes to the engine.
    send(QJsonObject{{"msgID", 136}, {"Data", QJsonObject{{"msgType", "AI_getGroupConfig"}, {"data", "x"}}}});
    send(QJsonObject{{"msgID", 136}, {"Data", "AI_getGroupConfig"}});
    send(QJsonObject{
        {"msgID", 136},
        {"Data", QJsonObject{{"msgType", "AI_getGroupConfig"}, {"data", QJsonObject{{"MsgId", "W1"}}}}}});
    ASSERT_TRUE(waitFor([&] { return !faceAnswers().isEmpty(); }));
    ASSERT_TRUE(settleWorker());
    QCoreApplication::processEvents();
    ASSERT_EQ(faceAnswers().size(), 1);
    const QJsonObject answer = faceAnswers().first().value("Data").toObject();
    EXPECT_EQ(answer.value("msgType").toString(), QStringLiteral("AI_getGroupConfig"));
    EXPECT_EQ(answer.value("data").toObject().value("MsgId").toString(), QStringLiteral("W1"));
    EXPECT_EQ(answer.value("data").toObject().value("Group").toArray().size(), 3)
        << QJsonDocument(answer).toJson().toStdString();
}

TEST_F(WebRequests, WholeDeviceBackupAsksForItsFileAndImportsOnlyThePickedOne)
{
    ASSERT_TRUE(givenDevice({"--devinfo", "120=ff030000"}));
    ASSERT_TRUE(givenPage());
    const QString exportFolder = folder("export");
    const unsigned page = kxWebPage::kWholeConfigExport;

    // Not JSON: "err" at once, no dialog.
    std::shared_ptr<Asked> asked = answerFileDialog(QString());
    param(page, 0, QStringLiteral("not json"), 900);
    ASSERT_TRUE(waitFor([&] { return typed().size() == 1; }));
    EXPECT_EQ(typed().last().value("Data"),
              QJsonValue(QJsonObject{{"ParamData", "err"}, {"Page", double(page)}}));
    EXPECT_FALSE(asked->shown);

    // Cancelled: "err"; the dialog saves, starting in the home folder for a folder not picked.
    param(page, 0, QStringLiteral(R"({"filePath": "%1", "fileName": ""})").arg(exportFolder), 900);
    ASSERT_TRUE(waitFor([&] { return typed().size() == 2; }));
    ASSERT_TRUE(asked->shown);
    EXPECT_EQ(asked->acceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(asked->directory, QDir::homePath());
    EXPECT_EQ(typed().last().value("Data"),
              QJsonValue(QJsonObject{{"ParamData", "err"}, {"Page", double(page)}}));

    // Once picked, the dialog starts there; the device's configuration lands in the file chosen.
    pick(54, 55, exportFolder);
    const QString saved = exportFolder + "/device.cfg";
    asked = answerFileDialog(saved);
    param(page, 0, QStringLiteral(R"({"filePath": "%1", "fileName": ""})").arg(exportFolder), 900);
    ASSERT_TRUE(waitFor([&] { return typed().size() == 4; }));
    EXPECT_EQ(asked->directory, exportFolder);
    EXPECT_EQ(typed().last().value("Data"),
              QJsonValue(QJsonObject{{"ParamData", "suc"}, {"Page", double(page)}}));
    EXPECT_EQ(readFile(saved), readFile(devsim.path("store.json")));
    EXPECT_EQ(devsim.requests(415).size(), 1);

    // An import names the picked file or nothing goes to the device.
    const QString backup = devsim.path("backup.bin");
    const QString other = devsim.path("other.bin");
    ASSERT_TRUE(writeFile(backup, QByteArray(64, 'b')));
    ASSERT_TRUE(writeFile(other, QByteArray(64, 'o')));
    pick(54, 56, backup);
    const int typedBefore = typed().size();
    param(page, 1, QStringLiteral(R"({"filePath": "%1", "fileName": "other.bin"})").arg(other), 2000);
    ASSERT_TRUE(waitFor([&] { return typed().size() == typedBefore + 1; }));
    EXPECT_EQ(typed().last().value("Data"),
              QJsonValue(QJsonObject{{"ParamData", QJsonObject{{"result", 0}}}, {"Page", double(page)}}));
    ASSERT_TRUE(settleWorker());
    EXPECT_TRUE(devsim.requests(414).isEmpty());

    pick(54, 56, saved);
    param(page, 1, QStringLiteral(R"({"filePath": "%1", "fileName": "device.cfg"})").arg(saved), 2000);
    ASSERT_TRUE(waitFor([&] { return typed().size() == typedBefore + 3; }));
    EXPECT_EQ(typed().last().value("Data"),
              QJsonValue(QJsonObject{{"ParamData", QJsonObject{{"result", 1}}}, {"Page", double(page)}}));
    EXPECT_FALSE(devsim.requests(414).isEmpty());
}

TEST_F(WebRequests, CameraParameterFilesOnlyInThePickedFolderAndFromThePickedFile)
{
    devsim.writeStore(R"({"pages": {"ipcParam": {"0": [1, 2, 3], "1": [250, 0]}}})");
    ASSERT_TRUE(givenDevice({}));
    ASSERT_TRUE(givenPage());
    const QString exportFolder = folder("export");
    const QString elsewhere = folder("elsewhere");
    const QString source = devsim.path("camera.bin");
    ASSERT_TRUE(writeFile(source, QByteArray::fromHex("0708")));
    const auto exportOf = [](const QString &path, const QJsonArray &names) {
        return request(
            139, 140,
            {{"data", QJsonObject{{"Channel", QJsonArray{0, 1}}, {"filePath", path}, {"fileName", names}}}});
    };
    const auto importOf = [](const QString &path) {
        return request(
            139, 141,
            {{"data",
              QJsonObject{{"filePath", path}, {"fileName", "camera.bin"}, {"ChArr", QJsonArray{1}}}}});
    };
    const QJsonValue refused(QJsonObject{{"Code", 3}});
    EXPECT_EQ(answerTo(exportOf(exportFolder, {"a.bin", "b.bin"})).value("Data"), refused)
        << "nothing picked yet";
    EXPECT_EQ(answerTo(importOf(source)).value("Data"), refused);
    pick(54, 55, exportFolder);
    pick(54, 56, source);
    EXPECT_EQ(answerTo(exportOf(elsewhere, {"a.bin", "b.bin"})).value("Data"), refused);
    EXPECT_EQ(answerTo(exportOf(exportFolder, {"a.bin", "../b.bin"})).value("Data"), refused);
    EXPECT_EQ(answerTo(importOf(devsim.path("store.json"))).value("Data"), refused);
    EXPECT_TRUE(entries(exportFolder).isEmpty());
    EXPECT_TRUE(entries(elsewhere).isEmpty());

    const int before = typed().size();
    send(exportOf(exportFolder, {"a.bin", "b.bin"}));
    ASSERT_TRUE(waitFor([&] { return typed().size() == before + 3; }));
    EXPECT_EQ(typed().at(before + 2).value("SubType").toInt(), 140);
    EXPECT_EQ(typed().at(before + 2).value("Data"),
              QJsonValue(QJsonObject{{"Failed", QJsonArray{}}, {"Success", QJsonArray{0, 1}}}));
    EXPECT_EQ(readFile(exportFolder + "/a.bin"), QByteArray::fromHex("010203"));
    EXPECT_EQ(readFile(exportFolder + "/b.bin"), QByteArray::fromHex("fa00"));

    const QJsonObject imported = answerTo(importOf(source));
    EXPECT_EQ(imported.value("SubType").toInt(), 141);
    EXPECT_EQ(imported.value("Data").toObject().value("Status"), QJsonValue(QJsonArray{0}))
        << QJsonDocument(imported).toJson().toStdString();
    const QJsonObject stored = QJsonDocument::fromJson(readFile(devsim.path("store.json"))).object();
    EXPECT_EQ(stored.value("pages").toObject().value("ipcParam").toObject().value("1"),
              QJsonValue(QJsonArray{7, 8}));
}

TEST_F(WebRequests, OnlyWebAddressesOpenAndOnlyAfterTheOperatorAgrees)
{
    ASSERT_TRUE(givenDevice({}));
    ASSERT_TRUE(givenPage());
    UrlHandler handler;
    struct Case
    {
        const char *url;
        bool asked;
        bool yes;
        bool opened;
    };
    const Case cases[] = {
        {"file:///etc/passwd", false, true, false},
        {"javascript:alert(1)", false, true, false},
        {"smb://host/share", false, true, false},
        {"http:no-host", false, true, false},
        {"http://192.0.2.1/activate?id=5", true, false, false},
        {"http://192.0.2.1/activate?id=5", true, true, true},
        {"HTTPS://example.org/a b", true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        handler.opened.clear();
        const std::shared_ptr<Asked> asked = answerQuestion(c.yes);
        send(QJsonObject{{"msgID", 3}, {"Url", c.url}});
        QCoreApplication::processEvents();
        EXPECT_EQ(asked->shown, c.asked);
        if (c.asked) {
            EXPECT_TRUE(asked->text.contains(QUrl(c.url, QUrl::TolerantMode).toDisplayString()))
                << asked->text.toStdString();
        }
        EXPECT_EQ(handler.opened.size(), c.opened ? 1 : 0);
        if (c.opened) {
            EXPECT_EQ(handler.opened.first(), QUrl(c.url, QUrl::TolerantMode));
        }
        m_answerers = std::make_unique<QObject>(); // an unanswered watcher goes
    }
    EXPECT_TRUE(typed().isEmpty()) << "the page is never answered";
}

TEST_F(WebRequests, ALogoutDuringACameraImportEndsItBeforeTheDeviceObjectGoes)
{
    const QString hold = devsim.path("hold");
    ASSERT_TRUE(givenDevice({"--json-hold", hold.toStdString()}));
    ASSERT_TRUE(givenPage());
    const QString source = devsim.path("camera.bin");
    ASSERT_TRUE(writeFile(source, QByteArray::fromHex("41c8")));
    pick(54, 56, source);
    const int before = typed().size();
    send(request(
        139, 141,
        {{"data", QJsonObject{{"filePath", source}, {"fileName", "camera.bin"}, {"ChArr", QJsonArray{0}}}}}));
    // The import is pending once devsim holds its request; the entry then drops its device object.
    ASSERT_TRUE(waitFor([&] {
        const QStringList asked = devsim.requests(429);
        return !asked.isEmpty() && asked.last().contains(QByteArray("setIpcParam").toHex().toUpper());
    })) << "the import reached the device, which holds it";
    entry->logout();
    ASSERT_TRUE(writeFile(hold, "go"));
    // Without its import ended at the logout, the page's writer would stop it on the destroyed device object
    // when the page goes at tear-down; the sanitizers report that.
    kxdev_test::drainEvents();
    EXPECT_EQ(typed().size(), before) << "an import ended by the logout has no answer for the page";
}

// The certificate pages read local files: only ones the operator picked here, whatever the data text holds.
TEST_F(WebRequests, CertificatesAreSentOnlyFromFilesPickedHere)
{
    ASSERT_TRUE(givenDevice({"--devinfo", "120=ff030000"}));
    ASSERT_TRUE(givenPage());
    const QString certificate = devsim.path("cert.pem");
    const QString key = devsim.path("key.pem");
    const QString other = devsim.path("other.pem");
    ASSERT_TRUE(writeFile(certificate, "-----BEGIN CERTIFICATE-----\ncamera\n-----END CERTIFICATE-----\n"));
    ASSERT_TRUE(writeFile(key, "-----BEGIN PRIVATE KEY-----\nkey\n-----END PRIVATE KEY-----\n"));
    ASSERT_TRUE(writeFile(other, "not for the device"));
    auto saved = [&](unsigned number, const QString &data) {
        const int before = typed().size();
        param(number, 1, data, 2000);
        if (!waitFor([&] { return typed().size() > before; }))
            return -1;
        return typed().last().value("Data").toObject().value("ParamData").toObject().value("result").toInt(-1);
    };
    auto install = [](const QString &path) {
        return QStringLiteral(R"({"CerType": 3, "bInstall": true, "filePath": "%1"})").arg(path);
    };
    auto pair = [](const QString &cert, const QString &key) {
        return QStringLiteral(R"({"HttpsEnable": 1, "FileType": 1, "CerFile": "%1", "KeyFile": "%2"})")
            .arg(cert, key);
    };

    pick(36, 37, certificate, QJsonObject{{"FilePath", "*.pem"}});
    pick(36, 37, key, QJsonObject{{"FilePath", "*.pem"}});
    struct Case
    {
        const char *why;
        unsigned number;
        QString data;
    };
    const Case refused[] = {
        {"a file not picked", 823, install(other)},
        {"a comment the client's reader does not take", 823,
         QStringLiteral(R"({"CerType": 3, /* x */ "bInstall": true, "filePath": "%1"})").arg(other)},
        {"a pair with one file not picked", 827, pair(certificate, other)},
        {"a removal flag of another type", 823,
         QStringLiteral(R"({"CerType": 3, "bInstall": "yes", "filePath": "%1"})").arg(other)},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(saved(c.number, c.data), 0);
    }
    ASSERT_TRUE(settleWorker());
    EXPECT_TRUE(devsim.requests(216, 823).isEmpty()) << "nothing was sent";
    EXPECT_TRUE(devsim.requests(216, 827).isEmpty());

    // The picked files go, both of them together or either alone.
    EXPECT_EQ(saved(823, install(certificate)), 1);
    EXPECT_EQ(saved(827, pair(certificate, key)), 1);
    ASSERT_TRUE(settleWorker());
    EXPECT_EQ(devsim.requests(216, 823).size(), 1);
    EXPECT_EQ(devsim.requests(216, 827).size(), 1);
    const QJsonObject store = QJsonDocument::fromJson(readFile(devsim.path("store.json"))).object();
    const QByteArray sent =
        QByteArray::fromHex(store["params"].toObject()["823"].toObject()["struct"].toString().toLatin1());
    EXPECT_EQ(sent.mid(8, readFile(certificate).size()), readFile(certificate));
}

} // namespace
} // namespace kxweb_test

#include "WebRequests_test.moc"
