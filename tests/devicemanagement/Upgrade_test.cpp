// The firmware upgrade dialog as the device table opens it for a devsim that offers new firmware (the FTP
// check's answer, or differing HTTP versions), logged in through the devices model and the real dispatch:
// the offer, the upgrade command in devsim's request log, and the statuses devsim reports afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QJsonObject>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "support/DeviceModelFixture.h"
#include "widgets/Dialog_Base.h"
#include "devices/KXDeviceUpdateDialog.h"
#include "devicemanagement/KXDeviceUpdateWidget.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "support/DevsimProcess.h"
#include "support/EventSink.h"
#include "devicemanagement/widget_device_table.h"

namespace kxtest {
namespace {

// The offer is answered from inside the call that opens the dialog: upgradeDevSlot does not return
// until the dialog is done, so a 20 ms timer started beforehand finds the visible dialog, presses
// its buttons and reads its state. givenOffer has to run first, because it starts devsim, waits
// until the login has found the offer and builds the table. What devsim was asked is counted
// afterwards in its request log by command number. The end of the last test drives the widget
// alone, with neither table nor device.
constexpr int kWaitMs = 30000;

// Goes through the visible top-level frames and looks for one whose main widget is the upgrade
// content. The result is null until the dialog is on screen, which is why the callers ask again on
// each timer tick.
KXDeviceUpdateWidget *shownDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *frame = qobject_cast<Dialog_Base *>(w);
        if (frame && frame->isVisible())
            if (auto *content = qobject_cast<KXDeviceUpdateWidget *>(frame->getMainWidget()))
                return content;
    }
    return nullptr;
}

// The buttons share one object name, so the translated text tells them apart, and hidden ones are
// skipped. The callers click the result at once, so the button asked for must belong to the page
// on screen.
QPushButton *buttonReading(QWidget *dialog, int textId)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>(QStringLiteral("tablebtn")))
        if (button->isVisible() && button->text() == LoadStringFromID(textId))
            return button;
    return nullptr;
}

// Each replace swaps as many bytes as it writes, so the record stays 320 bytes long. "V1.0.1"
// fills bytes 0 to 5 and leaves two zero bytes before the new version at 8; a version of more than
// eight characters would run into the next field.
QByteArray httpUpgradeInfo(const char *oldVersion, const char *newVersion)
{
    QByteArray record(320, '\0');
    record.replace(0, int(qstrlen(oldVersion)), oldVersion);
    record.replace(8, int(qstrlen(newVersion)), newVersion);
    record.replace(16, 6, "NVR-64");
    return record;
}

// Puts the status in byte 4 of a zeroed record and writes it as hex under the key "626/0": status
// 1 gives 00000000 01 and then zeros.
QByteArray ftpStore(uint8_t status)
{
    QByteArray record(264, '\0');
    record[4] = char(status);
    return R"({"raw": {"626/0": ")" + record.toHex() + R"("}})";
}

class Upgrade : public DeviceModelTest
{
protected:
    void SetUp() override
    {
        DeviceModelTest::SetUp();
        // Buttons and tips are compared by their translated text, so the language file has to be
        // loaded before a dialog is built.
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        KXDeviceUpdateWidget::registerMaker();
    }
    void TearDown() override
    {
        // The table was built on raw pointers to the device and group models, so it goes before
        // the logout and before the base class tears down.
        m_table.reset();
        if (m_devices)
            m_devices->LogoutAllDevice();
        registerDeviceUpdateDialogMaker(nullptr);
        DeviceModelTest::TearDown();
    }

    // Hall, a recorder on devsim whose automatic check after the login found an offer; the table shown.
    void givenOffer(const std::vector<std::string> &offer)
    {
        QFile store(m_folder.filePath(QStringLiteral("store.json")));
        ASSERT_TRUE(store.open(QIODevice::WriteOnly));
        store.write(ftpStore(1));
        // The record has to be on disk before devsim is started with this path.
        store.close();
        // Port 0 leaves the choice of port to devsim; port() returns the real one for the device
        // entry. The progress list is the sequence of statuses reported once the upgrade is
        // accepted.
        std::vector<std::string> args{"--port",
                                      "0",
                                      "--user",
                                      "admin",
                                      "--password",
                                      "s3cret",
                                      "--kind",
                                      "nvr",
                                      "--channels",
                                      "4",
                                      "--param-store",
                                      store.fileName().toStdString(),
                                      "--request-log",
                                      requestLog().toStdString(),
                                      "--upgrade-progress",
                                      "1,2,3,7,0"};
        args.insert(args.end(), offer.begin(), offer.end());
        m_devsim = std::make_unique<kxnet_test::DevsimProcess>(args);
        ASSERT_GT(m_devsim->port(), 0);
        ASSERT_EQ(addDevice(QStringLiteral("Hall"), 4, m_devsim->port()), 0);
        ASSERT_NO_FATAL_FAILURE(load());
        m_devices->LoginAllDevice();
        // The offer arrives some time after the login, so the table is not built until the entry
        // carries it.
        ASSERT_TRUE(kxdev_test::waitFor([&] { return hall() && hall()->m_nUpgradeState == 1; }, kWaitMs));
        m_table =
            std::make_unique<widget_device_table>(m_devices.get(), m_groups.get(), KXRemoteSettingMaker());
        m_table->resize(1100, 400);
        m_table->show();
        ASSERT_TRUE(kxdev_test::waitFor(
            [this] { return m_table->windowHandle() && m_table->windowHandle()->isExposed(); }));
    }
    DeviceIteminfo *hall() const
    {
        for (DeviceIteminfo *d : m_devices->deviceList())
            if (d && d->m_strName == QStringLiteral("Hall"))
                return d;
        return nullptr;
    }
    int hallRow() const { return m_devices->deviceList().indexOf(hall()); }
    QString requestLog() const { return m_folder.filePath(QStringLiteral("requests.log")); }
    // Counts the log lines that begin with the command number and a space; the space keeps 320
    // from matching a longer number such as 3201. A log that cannot be opened counts as 0.
    int commands(int main) const
    {
        QFile log(requestLog());
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        int n = 0;
        for (const QByteArray &line : log.readAll().split('\n'))
            n += line.startsWith(QByteArray::number(main) + ' ') ? 1 : 0;
        return n;
    }

    void acceptAndFollow(const std::vector<std::string> &offer, int command, int otherCommand);

    QTemporaryDir m_folder;
    std::unique_ptr<kxnet_test::DevsimProcess> m_devsim;
    std::unique_ptr<widget_device_table> m_table;
};

// Accepts the offer of a devsim with these options and follows the upgrade to its end.
void Upgrade::acceptAndFollow(const std::vector<std::string> &offer, int command, int otherCommand)
{
    ASSERT_NO_FATAL_FAILURE(givenOffer(offer));
    EXPECT_EQ(m_devices->index(hallRow(), 0).data(KXEquipmentModel::kRoleUpgrade).toInt(), 1)
        << "the row offers the upgrade (Upgrade_on)";

    // -1 means that no tick has seen the dialog yet, so the first sighting records the page and
    // accepts the offer exactly once.
    int firstPage = -1;
    QStringList tips;
    bool finished = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        KXDeviceUpdateWidget *dialog = shownDialog();
        if (!dialog)
            return;
        if (firstPage < 0) {
            firstPage = dialog->currentPage();
            // Connected after the dialog, so each status is read once the dialog has shown it.
            QObject::connect(hall(), &DeviceIteminfo::updateProcessBar, dialog,
                             [&tips, dialog] { tips << dialog->tipText(); });
            buttonReading(dialog, 762)->click();
            return;
        }
        // The OK button appears after the final status. Clicking it ends the dialog, which lets
        // upgradeDevSlot return.
        if (!finished && dialog->isOkShown()) {
            finished = true;
            buttonReading(dialog, 754)->click();
        }
    });
    poll.start(20);
    m_table->upgradeDevSlot(hallRow());
    poll.stop();
    EXPECT_EQ(firstPage, 0) << "the offer page first";
    EXPECT_TRUE(finished);
    EXPECT_EQ(commands(command), 1);
    EXPECT_EQ(commands(otherCommand), 0);
    // One tip for each reported status: 1 gives 1025, 2 gives 519, 3 gives 518, 7 keeps 518, and 0
    // gives 520.
    EXPECT_EQ(tips, (QStringList{LoadStringFromID(1025), LoadStringFromID(519), LoadStringFromID(518),
                                 LoadStringFromID(518), LoadStringFromID(520)}))
        << "status 7 leaves the tip as it was";
}

TEST_F(Upgrade, AnAcceptedFtpOfferSends320AndShowsEachReportedStatus)
{
    acceptAndFollow({"--devinfo", "231=40", "--devinfo", "173=01"}, 320, 361);
}

TEST_F(Upgrade, AnAcceptedHttpOfferOfANewerVersionSends361)
{
    // The answer to 615 names V1.0.1 as the old and V1.0.2 as the new version, and this difference
    // is the offer.
    acceptAndFollow({"--devinfo", "467=02", "--status-answer",
                     "615=" + httpUpgradeInfo("V1.0.1", "V1.0.2").toHex().toStdString()},
                    361, 320);
}

TEST_F(Upgrade, RefusingTheOfferSendsNothingAndStatusesOutsideTheTableChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(givenOffer({"--devinfo", "231=40", "--devinfo", "173=01"}));
    bool refused = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The flag limits the refusal to one click, even if the dialog is still visible on the
        // next tick.
        if (KXDeviceUpdateWidget *dialog = shownDialog(); dialog && !refused) {
            refused = true;
            buttonReading(dialog, 763)->click();
        }
    });
    poll.start(20);
    m_table->upgradeDevSlot(hallRow());
    EXPECT_TRUE(refused);
    EXPECT_EQ(commands(320) + commands(361), 0);

    KXDeviceUpdateWidget widget(true);
    // Accepting moves the widget to page 2, whose tip is the baseline for the statuses that
    // follow.
    widget.OnBtnYesClicked();
    const QString upgrading = widget.tipText();
    EXPECT_EQ(widget.currentPage(), 2);
    for (int status : {7, 4, -1}) {
        widget.upgradeStatusResp(QJsonObject{{QStringLiteral("UpgradeStatus"), status}});
        EXPECT_EQ(widget.tipText(), upgrading);
        EXPECT_FALSE(widget.isOkShown());
    }
    KXDeviceUpdateWidget info(false);
    info.SetInfo(LoadStringFromID(569));
    EXPECT_EQ(info.currentPage(), 1);
    // Status 0 completes an accepted upgrade, yet a widget that only shows information stays on
    // page 1.
    info.upgradeStatusResp(QJsonObject{{QStringLiteral("UpgradeStatus"), 0}});
    EXPECT_EQ(info.currentPage(), 1) << "a status does not switch the page";
}

} // namespace
} // namespace kxtest
