// The tool pages against the real controller and devsim: files are picked in the client's own dialogs,
// and what reaches the device, or the disk, is what the operator picked.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 2;

QByteArray randomBytes(int size)
{
    QByteArray out(size, '\0');
    for (char &c : out)
        c = char(QRandomGenerator::global()->bounded(256));
    return out;
}

} // namespace

class Tools : public FormFixture
{
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(dev.path(QStringLiteral("picked"))));
    }

    QString picked(const QString &name) { return dev.path(QStringLiteral("picked/") + name); }

    /** Clicks id, says yes to the page's confirmation and waits for the pop-up that follows; its text. */
    QString confirmed(const QString &id, const QString &prefix)
    {
        click(id);
        if (!waitJs(QStringLiteral("!!document.getElementById('%1_confirm')").arg(prefix)))
            return QStringLiteral("no confirmation");
        return answered(QStringLiteral("document.getElementById('%1_confirm_ok').click()").arg(prefix));
    }
};

// The firmware file picked in the dialog is sent whole to the device, with the progress shown and the
// device's verdict in a pop-up; a path the client did not give the page starts nothing.
TEST_F(Tools, FirmwareUpgradeSendsThePickedFile)
{
    const QByteArray firmware = randomBytes(300 * 1024);
    const QString file = picked(QStringLiteral("device.sw"));
    ASSERT_TRUE(writeAll(file, firmware));
    const QString dump = dev.path(QStringLiteral("upgrade.dump"));
    // A device of raw images (SRP-6 upgrades, ControlBitArray bit 40): any bytes are an image.
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--upgrade-dump", dump.toStdString(), "--devinfo", "556=00010000"}));
    ASSERT_NO_FATAL_FAILURE(openTool(QStringLiteral("syswh_sj"), QStringLiteral("SysUpgrade")));

    // A path the operator did not pick: the client refuses it and nothing reaches the device.
    js(QStringLiteral("document.getElementById('SysUpgrade_FilePath').value = %1").arg(QStringLiteral("'/etc/hostname'")));
    EXPECT_EQ(confirmed(QStringLiteral("SysUpgrade_start"), QStringLiteral("SysUpgrade")),
              text(QStringLiteral("IDS_UPGRADE_NOT_STARTED")));
    EXPECT_FALSE(QFile::exists(dump));
    EXPECT_FALSE(js(QStringLiteral("document.getElementById('SysUpgrade_start').disabled")).toBool());

    ASSERT_NO_FATAL_FAILURE(browse(QStringLiteral("SysUpgrade_FilePath"), file));
    // Progress moves the bar before the verdict.
    js(QStringLiteral("window.percents = []; (function (handler) { gToolAnswers[6] = function (sub, data) {"
                      " if (data && data.status === 'percent') window.percents.push(data.percent);"
                      " handler(sub, data); }; })(gToolAnswers[6]);"));
    EXPECT_EQ(confirmed(QStringLiteral("SysUpgrade_start"), QStringLiteral("SysUpgrade")),
              text(QStringLiteral("IDS_REMOTEUPGRADE_OK")));
    EXPECT_EQ(readAll(dump), firmware);
    EXPECT_FALSE(js(QStringLiteral("window.percents")).toList().isEmpty());
    EXPECT_EQ(shown(QStringLiteral("SysUpgrade_percent")), QStringLiteral("100%"));
    EXPECT_FALSE(js(QStringLiteral("document.getElementById('SysUpgrade_start').disabled")).toBool());
}

// A device that takes parted images finds random bytes no firmware: the operator reads why.
TEST_F(Tools, FirmwareUpgradeOfAnInvalidFileSaysSo)
{
    const QString file = picked(QStringLiteral("device.sw"));
    ASSERT_TRUE(writeAll(file, randomBytes(64 * 1024)));
    const QString dump = dev.path(QStringLiteral("upgrade.dump"));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--upgrade-dump", dump.toStdString()}));
    ASSERT_NO_FATAL_FAILURE(openTool(QStringLiteral("syswh_sj"), QStringLiteral("SysUpgrade")));
    ASSERT_NO_FATAL_FAILURE(browse(QStringLiteral("SysUpgrade_FilePath"), file));
    EXPECT_EQ(confirmed(QStringLiteral("SysUpgrade_start"), QStringLiteral("SysUpgrade")),
              text(QStringLiteral("IDS_REMOTEUPGRADE_INVALIDFILE")));
    EXPECT_EQ(shown(QStringLiteral("SysUpgrade_status")), text(QStringLiteral("IDS_REMOTEUPGRADE_INVALIDFILE")));
    EXPECT_FALSE(QFile::exists(dump));
}

// A user without the maintenance right is told so, without a confirmation or a request.
TEST_F(Tools, FirmwareUpgradeNeedsTheMaintenanceRight)
{
    const QString file = picked(QStringLiteral("device.sw"));
    ASSERT_TRUE(writeAll(file, randomBytes(1024)));
    const QString dump = dev.path(QStringLiteral("upgrade.dump"));
    // Every set right but maintenance (bit 3).
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--upgrade-dump", dump.toStdString(), "--devinfo", "120=f7030000"}));
    ASSERT_NO_FATAL_FAILURE(openTool(QStringLiteral("syswh_sj"), QStringLiteral("SysUpgrade")));
    ASSERT_NO_FATAL_FAILURE(browse(QStringLiteral("SysUpgrade_FilePath"), file));
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('SysUpgrade_start').click()")),
              text(QStringLiteral("IDS_PLAYBACK_RIGHT1")));
    EXPECT_EQ(shown(QStringLiteral("SysUpgrade_confirm")), QStringLiteral("missing"));
    kxdev_test::drainEvents(500);
    EXPECT_FALSE(QFile::exists(dump));
}

// The configuration export writes the device's configuration into the file chosen in the client's save
// dialog; importing that file after the device changed brings the device back to it.
TEST_F(Tools, ConfigurationExportAndImport)
{
    ASSERT_NO_FATAL_FAILURE(seed({556}, kChannels));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    const QString storePath = dev.path(QStringLiteral("store.json"));
    const QByteArray exported = readAll(storePath);
    ASSERT_FALSE(exported.isEmpty());
    ASSERT_NO_FATAL_FAILURE(openTool(QStringLiteral("syswh_cd"), QStringLiteral("SysBackup")));
    ASSERT_NO_FATAL_FAILURE(browse(QStringLiteral("SysBackup_exportPath"), dev.path(QStringLiteral("picked"))));
    const QString file = picked(QStringLiteral("recorder.cfg"));
    answerFileDialog(file);
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('SysBackup_export').click()")),
              text(QStringLiteral("IDS_EXPORT_SUCCESS")));
    EXPECT_EQ(readAll(file), exported);

    // A cancelled save dialog writes nothing and says the export failed.
    answerFileDialog(QString());
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('SysBackup_export').click()")),
              text(QStringLiteral("IDS_EXPORT_FAILED")));
    EXPECT_EQ(QDir(dev.path(QStringLiteral("picked"))).entryList(QDir::Files), QStringList{QStringLiteral("recorder.cfg")});

    ASSERT_EQ(store({QStringLiteral("set"), QStringLiteral("556"), QStringLiteral("main"), QStringLiteral("AutoUpgradeEnable"),
                     QStringLiteral("7")}),
              QString());
    ASSERT_NE(readAll(storePath), exported);
    ASSERT_NO_FATAL_FAILURE(browse(QStringLiteral("SysBackup_importPath"), file));
    EXPECT_EQ(confirmed(QStringLiteral("SysBackup_import"), QStringLiteral("SysBackup")),
              text(QStringLiteral("IDS_IMPORT_SUCCESS")));
    EXPECT_EQ(QJsonDocument::fromJson(readAll(storePath)), QJsonDocument::fromJson(exported));
}

// Camera parameters: one file per ticked channel in the picked folder, the channels listed by outcome; a
// file imported into ticked channels reaches exactly those channels.
TEST_F(Tools, CameraParameterFilesExportAndImport)
{
    const QByteArray ch0 = randomBytes(512), ch1 = randomBytes(700);
    // A file's bytes as the store keeps them: as the device answered them (0 to 255), or as an import
    // sent them (signed).
    const auto bytesJson = [](const QByteArray &b, bool isSigned = false) {
        QJsonArray a;
        for (char c : b)
            a.append(isSigned ? int(qint8(c)) : int(quint8(c)));
        return a;
    };
    {
        QJsonObject root = QJsonDocument::fromJson(readAll(dev.path(QStringLiteral("store.json")))).object();
        QJsonObject pages = root.value(QStringLiteral("pages")).toObject();
        pages.insert(QStringLiteral("ipcParam"), QJsonObject{{QStringLiteral("0"), bytesJson(ch0)}, {QStringLiteral("1"), bytesJson(ch1)}});
        root.insert(QStringLiteral("pages"), pages);
        ASSERT_TRUE(writeAll(dev.path(QStringLiteral("store.json")), QJsonDocument(root).toJson()));
    }
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--devinfo", "552=00100000"}));
    ASSERT_NO_FATAL_FAILURE(openTool(QStringLiteral("IPC_Parameter_Management"), QStringLiteral("IpcParam")));
    ASSERT_NO_FATAL_FAILURE(browse(QStringLiteral("IpcParam_exportPath"), dev.path(QStringLiteral("picked"))));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("IpcParam_ch_all"), QStringLiteral("1")));
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('IpcParam_export').click()")),
              text(QStringLiteral("IDS_EXPORT_SUCCESS")));
    EXPECT_EQ(readAll(picked(QStringLiteral("IPCParam_CH01.dat"))), ch0);
    EXPECT_EQ(readAll(picked(QStringLiteral("IPCParam_CH02.dat"))), ch1);
    EXPECT_EQ(shown(QStringLiteral("IpcParam_success")),
              text(QStringLiteral("IDS_IPC_PARAM_SUCCESS")) + QStringLiteral(" %1 1, %1 2").arg(text(QStringLiteral("IDS_CHANNEL"))));

    // Channel 1's file into channel 2 alone.
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("IpcParam_ch_all"), QStringLiteral("0")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("IpcParam_ch_1"), QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(browse(QStringLiteral("IpcParam_importPath"), picked(QStringLiteral("IPCParam_CH01.dat"))));
    EXPECT_EQ(confirmed(QStringLiteral("IpcParam_import"), QStringLiteral("IpcParam")),
              text(QStringLiteral("IDS_IMPORT_SUCCESS")));
    const QJsonObject files = QJsonDocument::fromJson(readAll(dev.path(QStringLiteral("store.json"))))
                                  .object()
                                  .value(QStringLiteral("pages"))
                                  .toObject()
                                  .value(QStringLiteral("ipcParam"))
                                  .toObject();
    EXPECT_EQ(files.value(QStringLiteral("1")).toArray(), bytesJson(ch0, true));
    EXPECT_EQ(files.value(QStringLiteral("0")).toArray(), bytesJson(ch0)) << "a channel not ticked";
    EXPECT_EQ(shown(QStringLiteral("IpcParam_success")),
              text(QStringLiteral("IDS_IPC_PARAM_SUCCESS")) + QStringLiteral(" %1 2").arg(text(QStringLiteral("IDS_CHANNEL"))));
}

// A camera the device cannot read is listed as failed; the others' files are written all the same.
TEST_F(Tools, CameraParameterExportListsTheFailedChannel)
{
    const QByteArray ch0 = randomBytes(64);
    QJsonArray info;
    for (char c : ch0)
        info.append(int(quint8(c)));
    ASSERT_TRUE(writeAll(dev.path(QStringLiteral("store.json")),
                         QJsonDocument(QJsonObject{{QStringLiteral("pages"),
                                                    QJsonObject{{QStringLiteral("ipcParam"),
                                                                 QJsonObject{{QStringLiteral("0"), info}, {QStringLiteral("1"), info}}}}}})
                             .toJson()));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--devinfo", "552=00100000", "--ipc-param-fail", "1"}));
    ASSERT_NO_FATAL_FAILURE(openTool(QStringLiteral("IPC_Parameter_Management"), QStringLiteral("IpcParam")));
    ASSERT_NO_FATAL_FAILURE(browse(QStringLiteral("IpcParam_exportPath"), dev.path(QStringLiteral("picked"))));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("IpcParam_ch_all"), QStringLiteral("1")));
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('IpcParam_export').click()")),
              text(QStringLiteral("IDS_EXPORT_FAILED")));
    EXPECT_EQ(readAll(picked(QStringLiteral("IPCParam_CH01.dat"))), ch0);
    EXPECT_FALSE(QFile::exists(picked(QStringLiteral("IPCParam_CH02.dat"))));
    const QString channel = text(QStringLiteral("IDS_CHANNEL"));
    EXPECT_EQ(shown(QStringLiteral("IpcParam_success")), text(QStringLiteral("IDS_IPC_PARAM_SUCCESS")) + ' ' + channel + QStringLiteral(" 1"));
    EXPECT_EQ(shown(QStringLiteral("IpcParam_failed")), text(QStringLiteral("IDS_IPC_PARAM_FAILED")) + ' ' + channel + QStringLiteral(" 2"));
    EXPECT_FALSE(js(QStringLiteral("document.getElementById('IpcParam_export').disabled")).toBool());
}

// The device log's rows go into a workbook in the picked folder, in the columns chosen: the rows the table
// shows, read back with openpyxl.
TEST_F(Tools, DeviceLogExportsTheShownRows)
{
    struct Case
    {
        const char *layout;
        QStringList columns; // element id parts of the table, or literal "kind" cells
    };
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    ASSERT_NO_FATAL_FAILURE(openTool(QStringLiteral("Dev_log"), QStringLiteral("DevLog")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("DevLog_start"), QStringLiteral("2000-01-01 00:00:00")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("DevLog_end"), QStringLiteral("2099-12-31 23:59:59")));
    ASSERT_EQ(answered(QStringLiteral("document.getElementById('DevLog_search').click()")),
              text(QStringLiteral("IDS_SEARCH_SUCCESS")));
    const int rows = js(QStringLiteral("document.getElementById('DevLog_table').rows.length - 1")).toInt();
    ASSERT_GE(rows, 1);
    ASSERT_NO_FATAL_FAILURE(browse(QStringLiteral("DevLog_exportPath"), dev.path(QStringLiteral("picked"))));

    // Layout 1: time, operation, details; layout 2: channel, kind, time, operation, record, address.
    const Case cases[] = {{"1", {QStringLiteral("time"), QStringLiteral("oper"), QStringLiteral("info")}},
                          {"2", {QString(), QStringLiteral("type"), QStringLiteral("time"), QStringLiteral("oper")}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layout);
        QDir folder(dev.path(QStringLiteral("picked")));
        for (const QString &old : folder.entryList({QStringLiteral("*.xlsx")}))
            folder.remove(old);
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("DevLog_layout"), QString::fromLatin1(c.layout)));
        EXPECT_EQ(answered(QStringLiteral("document.getElementById('DevLog_export').click()")),
                  text(QStringLiteral("IDS_EXPORT_SUCCESS")));
        const QStringList books = folder.entryList({QStringLiteral("devlog_*.xlsx")});
        ASSERT_EQ(books.size(), 1);
        QList<QStringList> sheet;
        ASSERT_TRUE(workbookRows(folder.filePath(books.first()), sheet));
        ASSERT_EQ(sheet.size(), rows);
        for (int r = 0; r < rows; ++r) {
            const QStringList &cells = sheet[r];
            for (int col = 0; col < c.columns.size(); ++col) {
                if (c.columns[col].isEmpty())
                    continue;
                EXPECT_EQ(cells.value(col), shown(QStringLiteral("DevLog_%1_%2").arg(c.columns[col]).arg(r)))
                    << "row " << r << " column " << col;
            }
        }
    }
}
