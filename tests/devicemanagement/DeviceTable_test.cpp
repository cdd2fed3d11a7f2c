// The device table tab on an X server of its own, over the devices model and the group tree of a temporary
// database, with devsim (8 channels) and an onvifsim camera logged in through the real dispatch: its shot,
// deleting a device whose live stream runs and deleting the checked devices, and the export and import
// buttons driven with xdotool (the import's file typed into the file dialog), checked with sqlite3,
// xmllint and openssl.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <sys/stat.h>

#include <functional>
#include <future>
#include <memory>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "support/DeviceModelFixture.h"
#include "devicesdk/DeviceSdk.h"
#include "widgets/Dialog_Base.h"
#include "settings/KXAppSettings.h"
#include "settings/DataBaseWrap.h"
#include "devicemanagement/KXDeviceImportRun.h"
#include "devicemanagement/KXDeviceListFile.h"
#include "devicemanagement/KXEquipment.h"
#include "shell/KXExtensionTable.h"
#include "settings/KXStoredPasswordCipher.h"
#include "support/PageShot.h"
#include "widgets/WaitingDialog.h"
#include "widgets/Widget_ConfirmBox.h"
#include "devicemanagement/Widget_Device_Add.h"
#include "devices/devBase.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "support/DevsimProcess.h"
#include "support/EventSink.h"
#include "support/OnvifSim.h"
#include "support/RtspServer.h"
#include "devicemanagement/widget_device_table.h"
#include "support/DevsimCounters.h"
#include "support/Xdotool.h"

namespace kxtest {
namespace {

// Upper bound in milliseconds for a wait, also for the xmllint and openssl child processes. The
// waits poll a condition, so a passing test goes on as soon as its condition holds and a large
// value costs time only on failure.
constexpr int kWaitMs = 30000;
// Written into Door's row by givenThreeDevices, so that this device logs in through the ONVIF
// dispatch installed for the suite. The row of LAN results with vendor 3 ends with the same
// protocol text, string 587.
constexpr int kOnvifFactory = 3;
// The user name that devsim and the camera are started with. It has to agree with what the stored
// devices log in with, or the logins are refused.
constexpr const char *kUser = "admin";
constexpr const char *kPassword = "s3cret"; // what DeviceModelTest::addDevice stores

// Runs each action once the GUI shows what it waits for (polled from the event loop, also inside the
// nested loops of modal dialogs).
class WhenShown : public QObject
{
public:
    // Starts polling at once. A modal dialog's exec() runs an event loop of its own in which this
    // timer still fires, and so a step can answer a dialog while the test is blocked inside
    // deleteInfo or ModifyInfo. Create the script and add its steps before the call that opens the
    // dialog.
    WhenShown()
    {
        connect(&m_tick, &QTimer::timeout, this, [this] { poll(); });
        m_tick.start(20);
    }
    // Steps run strictly in the order added, at most one per tick, and a later step's ready() is
    // not asked before the earlier one has acted. Both functions usually capture the test's locals
    // by reference, so the script must not outlive them.
    void add(std::function<bool()> ready, std::function<void()> act)
    {
        m_steps.push_back({std::move(ready), std::move(act)});
    }
    // Turns true when the last action starts, not when it ends, because poll() moves m_next on
    // before it calls the action. A script without steps is done from the start.
    bool done() const { return m_next >= m_steps.size(); }

private:
    void poll()
    {
        // An action may run the event loop itself, for example while it waits for a click to
        // arrive. m_busy makes the ticks that come in meanwhile return, so that no second action
        // starts inside the first. done() is tested before the index is used, which keeps m_next
        // inside the vector.
        if (m_busy || done() || !m_steps[m_next].first())
            return;
        m_busy = true;
        // m_next is raised before the action runs, so each step acts once even if its condition
        // would still hold at the next tick.
        m_steps[m_next++].second();
        m_busy = false;
    }
    QTimer m_tick;
    std::vector<std::pair<std::function<bool()>, std::function<void()>>> m_steps;
    size_t m_next = 0;
    bool m_busy = false;
};

// Gives the first visible top-level widget of type T, or null. The list has no stacking order, so
// this suits moments when one dialog of that type is open. Hidden ones are skipped, because a
// closed dialog may live on until its deletion is processed.
template <typename T> T *shownTopLevel()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<T *>(w); found && found->isVisible())
            return found;
    }
    return nullptr;
}

// Dialogs here are a Dialog_Base frame around a content widget, so the kind of dialog shows in the
// frame's main widget. The result is null both without a frame and with a frame that holds
// something else, such as the add form.
Widget_ConfirmBox *shownConfirmBox()
{
    auto *frame = shownTopLevel<Dialog_Base>();
    return frame ? qobject_cast<Widget_ConfirmBox *>(frame->getMainWidget()) : nullptr;
}

// Joins every label of the box, so that a test can look for a message such as T614 without knowing
// which label carries it. The box must not be null.
QString confirmText(Widget_ConfirmBox *box)
{
    QStringList texts;
    for (QLabel *label : box->findChildren<QLabel *>())
        texts << label->text();
    return texts.join('|');
}

// Builds the scene in a fixed order: givenRecorder and givenCamera start the simulators, addDevice
// stores rows with their ports, and givenTable loads the rows, logs the devices in and shows the
// table. Rows changed with sql() have to be changed before givenTable, since the models read them
// at the load. The tests then drive the table by pointer and keyboard, or by calling its slots,
// and compare the model, the trees and the database.
class DeviceTable : public DeviceModelTest
{
protected:
    // The ONVIF dispatch is process-wide, so it is installed once before the first test and
    // released after the last, when no device of a test is logged in any more.
    static void SetUpTestSuite() { kxdevicesdk::installOnvifAdapter(); }
    static void TearDownTestSuite() { kxdevicesdk::releaseOnvifAdapter(); }

    // The order matters. The stream is stopped while its device still exists, the table goes
    // before the models it was given as plain pointers, and the devices log out before the base
    // class clears up. The simulators are members of the fixture and end only after this method,
    // so the logouts still reach running devices.
    void TearDown() override
    {
        stopPreview();
        m_table.reset();
        // Null when a test failed before load() created the model.
        if (m_devices)
            m_devices->LogoutAllDevice();
        DeviceModelTest::TearDown();
    }

    // Starts devsim on a port the kernel chooses, which callers read back through
    // m_recorder->port() and store in the device row. An ASSERT in a helper leaves only the
    // helper, and therefore the callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void givenRecorder(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"--port",  "0",      "--user", kUser,        "--password",
                                      kPassword, "--kind", "nvr",    "--channels", "8"};
        args.insert(args.end(), extra.begin(), extra.end());
        m_recorder = std::make_unique<kxnet_test::DevsimProcess>(args);
        ASSERT_GT(m_recorder->port(), 0);
    }
    void givenCamera()
    {
        // The RTSP server has to run first, because the camera is started with its URL. The main
        // and the sub stream both point to that one URL.
        m_rtsp = std::make_unique<RtspServer>(m_folder.path().toStdString(), std::vector<std::string>{});
        ASSERT_TRUE(m_rtsp->running());
        m_camera = std::make_unique<OnvifSim>(
            m_folder.path().toStdString(),
            std::vector<std::string>{"--user", kUser, "--password", kPassword, "--stream-main", m_rtsp->url(),
                                     "--stream-sub", m_rtsp->url()});
        ASSERT_GT(m_camera->port(), 0);
    }
    /** Hall: devsim, 8 channels of which 4 analogue; Door: the onvifsim camera; Yard: nothing answers on its
     *  port. */
    void givenThreeDevices()
    {
        ASSERT_NO_FATAL_FAILURE(givenRecorder({"--devinfo", "245=04"}));
        ASSERT_NO_FATAL_FAILURE(givenCamera());
        ASSERT_EQ(addDevice(QStringLiteral("Hall"), 8, m_recorder->port()), 0);
        ASSERT_EQ(addDevice(QStringLiteral("Door"), 1, m_camera->port()), 0);
        // Port 1 stands for a device that cannot be reached. Yard is therefore never among the
        // names a test waits for.
        ASSERT_EQ(addDevice(QStringLiteral("Yard"), 2, 1), 0);
        sql(QStringLiteral("UPDATE TDevice SET FactoryType = %1 WHERE Name = 'Door'").arg(kOnvifFactory));
    }
    /** The stored devices loaded and logged in; those named must come online. The table shown. */
    void givenTable(const QStringList &online, bool withSettingPage = true)
    {
        // Loads, logs in, then waits only for the devices named in online. With an empty list the
        // wait ends at its first check, so tests that pass {} start while logins may still be
        // under way or failing.
        ASSERT_NO_FATAL_FAILURE(load());
        m_devices->LoginAllDevice();
        ASSERT_TRUE(waitUntil(
            [&] {
                // Each poll looks the device up anew and counts a name that is not listed as not
                // online, so a misspelt name ends in a timeout and not in a null access.
                for (const QString &name : online)
                    if (!device(name) || !device(name)->m_bOnline)
                        return false;
                return true;
            },
            kWaitMs));
        // The page has to be registered before the table is built, because the maker is fetched
        // once and handed to the constructor. Passing false builds a table without a page for the
        // setting button.
        if (withSettingPage)
            registerPages({int(KXPage::RemoteSetting)});
        m_table = std::make_unique<widget_device_table>(
            m_devices.get(), m_groups.get(), KXExtensionTable::instance().pageMaker(KXPage::RemoteSetting));
        m_table->resize(1100, 400);
        m_table->move(40, 40);
        m_table->show();
        // Pointer clicks and page shots work on what the X server shows, so the window must be
        // exposed first. windowHandle() is null until the native window exists.
        ASSERT_TRUE(
            waitUntil([this] { return m_table->windowHandle() && m_table->windowHandle()->isExposed(); }));
    }

    // Finds the first device with this name, or null. Entries of the list may be null and are
    // passed over.
    DeviceIteminfo *device(const QString &name) const
    {
        for (DeviceIteminfo *d : m_devices->deviceList())
            if (d && d->m_strName == name)
                return d;
        return nullptr;
    }
    // A row of the table is the device's position in the model's list, so the result goes straight
    // into model()->index() or into the table's slots. Ask again after a sort or a deletion,
    // because rows move. A name that is not listed gives -1.
    int rowOf(const QString &name) const { return m_devices->deviceList().indexOf(device(name)); }
    // The table's four buttons share one object name and differ only in their order: 0 exports, 1
    // imports, 2 adds a device and 3 deletes the checked ones. value() gives null beyond the end,
    // which clickButton turns into false.
    QPushButton *button(int index) const
    {
        const QList<QPushButton *> buttons = m_table->findChildren<QPushButton *>(QStringLiteral("tablebtn"));
        return buttons.value(index);
    }
    bool clickButton(int index) const
    {
        QPushButton *b = button(index);
        return b && clickOn(b);
    }

    /** Types each text into its field of the shown dialog with the pointer and keyboard, then clicks its
     *  first button (add or modify). */
    static void typeAndConfirm(QWidget *form, const QList<QPair<const char *, QString>> &fields)
    {
        for (const auto &[name, text] : fields) {
            auto *field = form->findChild<QLineEdit *>(QLatin1String(name));
            ASSERT_NE(field, nullptr) << name;
            ASSERT_TRUE(clickOn(field));
            // Selects what the field holds, so that the typed text replaces it. In a modify dialog
            // the fields start with the stored values, and without this step "Porch" would be
            // added to "Cam".
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")}));
            ASSERT_TRUE(
                xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text}));
        }
        // Button 0 confirms and button 1 cancels, as the login status test uses it. Fields that
        // are not listed keep the values the form opened with.
        QPushButton *confirm = form->findChildren<QPushButton *>(QStringLiteral("tablebtn")).value(0);
        ASSERT_NE(confirm, nullptr);
        ASSERT_TRUE(clickOn(confirm));
    }
    // Gives the add or modify form once its frame is the active window, else null. Visible is not
    // enough, because the X server sends typed keys to the window with the focus.
    static Widget_Device_Add *shownForm()
    {
        auto *frame = shownTopLevel<Dialog_Base>();
        auto *form = frame ? qobject_cast<Widget_Device_Add *>(frame->getMainWidget()) : nullptr;
        return form && frame->isActiveWindow() ? form : nullptr;
    }

    /** A live stream of Hall's channel 1, stopped as a live cell stops it when the device says it goes. */
    void givenHallPlaying()
    {
        m_playing = device(QStringLiteral("Hall"));
        ASSERT_TRUE(m_playing && m_playing->m_pDev);
        // Gives the widget a native window of its own, whose ID is handed to the stream below.
        m_video.setAttribute(Qt::WA_NativeWindow);
        _Stream_Params_ params;
        // The stream reports to this member until it is stopped, which is why TearDown calls
        // stopPreview before the fixture's members go.
        params.receiver = &m_sink;
        params.request = QStringLiteral(R"({"channel":1,"stream type":"sub stream"})");
        params.window = reinterpret_cast<void *>(m_video.winId());
        m_preview = m_playing->m_pDev->startPreview(params);
        ASSERT_NE(m_preview, nullptr);
        // Runs stopPreview inside the device's own DevLogout signal, while the device and its
        // m_pDev still exist. With m_video as context the connection ends with the fixture.
        QObject::connect(m_playing, &DeviceIteminfo::DevLogout, &m_video, [this] { stopPreview(); });
    }
    // May be called repeatedly: the DevLogout handler and TearDown both call it, and the cleared
    // handle makes the second call do nothing.
    void stopPreview()
    {
        // m_preview has to be tested first. After Hall was deleted m_playing still holds its old
        // address, and the null handle is what keeps this line from reading it.
        if (m_preview && m_playing && m_playing->m_pDev)
            m_playing->m_pDev->stopPreview(m_preview);
        m_preview = nullptr;
    }

    /** Clicks import, types path into the file dialog and waits for the import job's end. */
    void importByPointer(const QString &path)
    {
        // The spy is set before the click, since the job may end while chooseImportFile is still
        // waiting.
        QSignalSpy finished(m_groups.get(), &kxTreeModel::importFinished);
        ASSERT_NO_FATAL_FAILURE(chooseImportFile(path, [&] { return !finished.isEmpty(); }));
        EXPECT_TRUE(finished.first().first().toBool()) << "the import job stored it";
    }
    /** Clicks import, types path into the file dialog and waits until done() holds. */
    void chooseImportFile(const QString &path, const std::function<bool()> &done)
    {
        // Four things happen in turn from the event loop: the path is typed, the field is seen to
        // hold all of it, a completion list is closed, and Return accepts. Each step waits for the
        // visible effect of the one before, because xdotool returns before the client has handled
        // its events.
        WhenShown script;
        QFileDialog *dialog = nullptr;
        script.add(
            [&] { return (dialog = shownTopLevel<QFileDialog>()) && dialog->isActiveWindow(); },
            [&] {
                xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), path});
            });
        // The object name of the name field in Qt's own file dialog. A native dialog of the
        // platform would have no such child, and the script would stop at its second step.
        const auto nameField = [&]() -> QLineEdit * {
            return dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        };
        // Return pressed while characters are still arriving would accept a shortened path, so the
        // field must equal the whole path first.
        script.add([&] { return nameField() && nameField()->text() == path; },
                   [&] {
                       // A completion list shown for the typed name takes the first Return.
                       QCompleter *completer = nameField()->completer();
                       if (completer && completer->popup() && completer->popup()->isVisible())
                           xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
                   });
        // Goes on at once when there is no completion list, otherwise after Escape has closed it.
        // Only then does Return reach the dialog itself.
        script.add(
            [&] {
                QCompleter *completer = nameField() ? nameField()->completer() : nullptr;
                return !completer || !completer->popup() || !completer->popup()->isVisible();
            },
            [&] {
                xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            });
        ASSERT_TRUE(clickButton(1));
        // Waits for the script as well as for done(), because done() alone could already hold from
        // an earlier pop-up or signal.
        ASSERT_TRUE(waitUntil([&] { return script.done() && done(); }, kWaitMs))
            << "dialog " << (dialog != nullptr) << ", steps done " << script.done();
    }

    // Declared first and so destroyed last: the RTSP server and the camera are given this folder
    // and end before it is removed.
    QTemporaryDir m_folder;
    std::unique_ptr<kxnet_test::DevsimProcess> m_recorder;
    std::unique_ptr<RtspServer> m_rtsp;
    std::unique_ptr<OnvifSim> m_camera;
    std::unique_ptr<widget_device_table> m_table;
    // Not owned: the devices model holds the device, and this pointer is not cleared when the
    // device is deleted. See stopPreview for the order of tests this needs.
    DeviceIteminfo *m_playing = nullptr;
    QWidget m_video;
    kxdev_test::EventSink m_sink;
    kx_session_handle m_preview = nullptr;
};

TEST_F(DeviceTable, ShotWithThreeDevicesShowsTheButtonsAndTheRows)
{
    // The protocol names come from the string table.
    struct Language
    {
        // Tied to a local object so that the string table is also taken down when a failed ASSERT
        // leaves the test early.
        Language() { InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml")); }
        ~Language() { UnInitXmlLanguage(); }
    } language;
    // An empty text would weaken the test, since the loop over the kinds skips the drawing checks
    // for empty texts.
    ASSERT_FALSE(LoadStringFromID(584).isEmpty());
    ASSERT_NO_FATAL_FAILURE(givenThreeDevices());
    ASSERT_NO_FATAL_FAILURE(givenTable({QStringLiteral("Hall"), QStringLiteral("Door")}));
    ASSERT_EQ(m_table->tableView()->model()->rowCount(), 3);
    const PageShot shot = PageShot::take(m_table.get());
    EXPECT_EQ(shot.check(QStringLiteral(KX_BINARY_DIR "/shots/devicemanagement"),
                         QStringLiteral("device_table"), {"widget_device_table", "tableView", "tablebtn"}),
              QStringList());
    EXPECT_EQ(shot.named(QStringLiteral("tablebtn")).size(), 4);
    // The rows lie inside the view, the name column shows each device.
    QTableView *view = m_table->tableView();
    for (const char *name : {"Hall", "Door", "Yard"}) {
        SCOPED_TRACE(name);
        const QModelIndex index =
            view->model()->index(rowOf(QLatin1String(name)), KXEquipmentModel::kColName);
        EXPECT_EQ(index.data().toString(), QLatin1String(name));
        // visualRect is relative to the viewport, while the shot works in screen coordinates, so
        // the corner is mapped and the size kept.
        const QRect cell(view->viewport()->mapToGlobal(view->visualRect(index).topLeft()),
                         view->visualRect(index).size());
        EXPECT_TRUE(shot.globalRect.contains(cell));
        EXPECT_GE(textContrast(shot.region(cell)).inkRuns, 2) << "the name is drawn";
    }
    // What each device is and how it is reached, readable in its row: the kind from the login, the
    // protocol from the stored vendor type; a device that never answered has no kind yet.
    struct Kind
    {
        const char *name;
        QString type;
        QString protocol;
    };
    const Kind kinds[] = {{"Hall", QStringLiteral("NVR"), LoadStringFromID(584)},
                          {"Door", QStringLiteral("IPC"), LoadStringFromID(587)},
                          {"Yard", QString(), LoadStringFromID(584)}};
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.name);
        const int row = rowOf(QLatin1String(k.name));
        // Checks two cells per device: first the model's text, then that this text is really drawn
        // in the shot. For Yard the type is empty, so only its protocol cell is looked at in the
        // picture.
        for (const auto &[column, text] : {std::make_pair(int(KXEquipmentModel::kColDeviceType), k.type),
                                           std::make_pair(int(KXEquipmentModel::kColProtocol), k.protocol)}) {
            const QModelIndex index = view->model()->index(row, column);
            EXPECT_EQ(index.data().toString(), text);
            if (text.isEmpty())
                continue;
            const QRect cell(view->viewport()->mapToGlobal(view->visualRect(index).topLeft()),
                             view->visualRect(index).size());
            const kxtest::TextContrast drawn = textContrast(shot.region(cell));
            EXPECT_GE(drawn.inkRuns, 3) << qPrintable(text) << " is drawn";
            // Besides the ink the contrast has to reach 4.5, so text painted in nearly the
            // background's colour fails although it was drawn.
            EXPECT_GE(drawn.ratio, 4.5) << qPrintable(text);
        }
    }
}

TEST_F(DeviceTable, DeletingADeviceWhoseLiveStreamRunsAsksFirstAndClosesTheStream)
{
    ASSERT_NO_FATAL_FAILURE(givenThreeDevices());
    ASSERT_NO_FATAL_FAILURE(givenTable({QStringLiteral("Hall")}));
    // Asks devsim itself how many streams run, so the test sees the device's side and not just the
    // client's handle.
    kxdev_test::DevsimCounters counters(m_recorder->port(), QString::fromLatin1(kPassword), kUser);
    ASSERT_NO_FATAL_FAILURE(givenHallPlaying());
    ASSERT_TRUE(waitUntil([&] { return counters.running() == 1; }, kWaitMs)) << counters.running();
    // Kept now, because the database checks at the end need the ID after the device object is
    // gone.
    const quint64 hallId = device(QStringLiteral("Hall"))->m_nDevID;
    // -1 means not told yet. The first DevLogout stores 1 if the model still lists Hall at that
    // moment, else 0, and later signals leave the value alone.
    int listedWhenTold = -1;
    QObject::connect(device(QStringLiteral("Hall")), &DeviceIteminfo::DevLogout, &m_video, [&] {
        if (listedWhenTold < 0)
            listedWhenTold = device(QStringLiteral("Hall")) ? 1 : 0;
    });

    struct Answer
    {
        const char *why;
        const char *key;
        bool deleted;
    };
    // The cancelled round has to come first, since the confirmed one removes the device that both
    // rounds ask about.
    const Answer answers[] = {{"cancelled: the video goes on", "Escape", false},
                              {"confirmed", "Return", true}};
    for (const Answer &a : answers) {
        SCOPED_TRACE(a.why);
        QString asked;
        WhenShown script;
        script.add([] { return shownConfirmBox() && shownConfirmBox()->window()->isActiveWindow(); },
                   [&] {
                       asked = confirmText(shownConfirmBox());
                       xdotool({QStringLiteral("key"), QLatin1String(a.key)});
                   });
        // Blocks in the confirm box until the script has pressed the key. When it returns the
        // answer has been handled, so the model can be checked without waiting.
        m_table->deleteInfo(rowOf(QStringLiteral("Hall")));
        EXPECT_TRUE(script.done());
        EXPECT_TRUE(asked.contains(QStringLiteral("T614"))) << asked.toStdString();
        EXPECT_EQ(device(QStringLiteral("Hall")) == nullptr, a.deleted);
        // After Escape the stream must be untouched on both sides: the client still holds its
        // handle and devsim still counts one.
        if (!a.deleted) {
            EXPECT_NE(m_preview, nullptr);
            EXPECT_EQ(counters.running(), 1);
        }
    }
    EXPECT_EQ(listedWhenTold, 1) << "the live cells are told before the device goes";
    EXPECT_EQ(m_preview, nullptr) << "the live cell was told";
    EXPECT_TRUE(waitUntil([&] { return counters.running() == 0; }, kWaitMs)) << "devsim still streams";
    EXPECT_EQ(device(QStringLiteral("Hall")), nullptr);
    EXPECT_EQ(m_table->tableView()->model()->rowCount(), 2);
    // The row is deleted through the database layer after deleteInfo returned, so this one is
    // polled. The channel rows are then read once without a wait, which requires them to be gone
    // no later than the device row.
    EXPECT_TRUE(waitUntil(
        [&] { return sql(QStringLiteral("SELECT count(*) FROM TDevice WHERE ID = %1").arg(hallId)) == "0"; },
        kWaitMs));
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM TGroupChannel WHERE DeviceID = %1").arg(hallId)), "0");
}

TEST_F(DeviceTable, DeletingTheCheckedDevicesWaitsForTheDatabaseAnswer)
{
    ASSERT_NO_FATAL_FAILURE(givenThreeDevices());
    ASSERT_NO_FATAL_FAILURE(givenTable({QStringLiteral("Hall"), QStringLiteral("Door")}));
    for (const char *name : {"Door", "Yard"})
        device(QLatin1String(name))->m_nCheckState = Qt::Checked;
    m_devices->SetDeviceInfo(0);

    QString asked;
    // Needed beside the pointer, which is null before the dialog opens as well as after it has
    // gone. Together they tell "not yet" from "over".
    bool waited = false;
    QString rowsWhenAnswered;
    // Turns null when the dialog deletes itself, which is how the final wait notices its end.
    QPointer<WaitingDialog> waiting;
    // What the device management page does with the table's requests.
    QObject::connect(m_table.get(), &widget_device_table::StartWaitForDialgRequest, m_table.get(),
                     [&](int x, int y) {
                         auto *dialog = new WaitingDialog(nullptr, 1); // deletes itself once stopped
                         waiting = dialog;
                         dialog->move(QPoint(x, y) - dialog->rect().center());
                         dialog->Start();
                         waited = true;
                         // Holds the table inside its own signal until the dialog is closed, so
                         // the stop request has to arrive through this nested loop.
                         dialog->exec();
                     });
    QObject::connect(m_table.get(), &widget_device_table::StopWaitForDialgRequest, m_table.get(), [&] {
        // Read at the very moment the table asks to stop. If the request came before the database
        // had answered, Door and Yard would still be in this list and the comparison with "Hall"
        // below would fail.
        rowsWhenAnswered = sql(QStringLiteral("SELECT group_concat(Name) FROM TDevice"));
        if (waiting) {
            waiting->Stop();
            waiting->accept();
        }
    });
    WhenShown script;
    script.add([] { return shownConfirmBox() && shownConfirmBox()->window()->isActiveWindow(); },
               [&] {
                   asked = confirmText(shownConfirmBox());
                   xdotool({QStringLiteral("key"), QStringLiteral("Return")});
               });
    ASSERT_TRUE(clickButton(3));
    // True once the box was confirmed, the waiting dialog was opened, and it has deleted itself
    // again.
    ASSERT_TRUE(waitUntil([&] { return script.done() && waited && !waiting; }, kWaitMs));
    EXPECT_TRUE(asked.contains(QStringLiteral("T616"))) << asked.toStdString();
    EXPECT_EQ(rowsWhenAnswered, QStringLiteral("Hall")) << "the dialog stays until the rows are gone";
    EXPECT_EQ(m_table->tableView()->model()->rowCount(), 1);
}

TEST_F(DeviceTable, ExportWritesAnOwnerOnlyFileWithoutCredentialsAndItsImportAddsNothing)
{
    ASSERT_NO_FATAL_FAILURE(givenThreeDevices());
    ASSERT_NO_FATAL_FAILURE(givenTable({QStringLiteral("Hall"), QStringLiteral("Door")}));
    const QString path = QDir::homePath() + QStringLiteral("/Device.xml");
    // A file from an earlier run would satisfy the wait below before anything was exported.
    QFile::remove(path);
    ASSERT_TRUE(clickButton(0));
    // The file's existence alone could be seen too early. The pop-up with its path shows that the
    // export has finished.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path) && lastPopupText() == path; }, kWaitMs))
        << lastPopupText().toStdString();

    struct stat info
    {
    };
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits. What is left must be read and write for the owner and
    // nothing for group and others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    ASSERT_TRUE(lint.waitForFinished(kWaitMs));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains(kPassword));
    // Looks for the name with its quotes, as it would stand as a whole attribute value in clear.
    EXPECT_FALSE(text.contains("\"admin\"")) << "the user name in clear";
    QDomDocument document;
    ASSERT_TRUE(document.setContent(text));
    const QDomNodeList devices = document.documentElement().elementsByTagName(QStringLiteral("Devices"));
    ASSERT_EQ(devices.size(), 3);
    for (int i = 0; i < devices.size(); ++i) {
        for (const auto &[attribute, plain] : {std::pair<const char *, QByteArray>{"UserName", kUser},
                                               std::pair<const char *, QByteArray>{"Password", kPassword}}) {
            // Decrypts both attributes of each device with a tool independent of the client. The
            // options -a and -A read Base64 on one line, and -nopad makes openssl return the
            // filler bytes instead of treating them as padding.
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-128-ecb"),
                           QStringLiteral("-nopad"), QStringLiteral("-a"), QStringLiteral("-A"),
                           QStringLiteral("-K"), kxDefaultStoredPasswordKeyHex()});
            openssl.write(devices.at(i).toElement().attribute(QLatin1String(attribute)).toLatin1());
            // openssl reads its input up to the end, so it finishes only after the channel is
            // closed.
            openssl.closeWriteChannel();
            ASSERT_TRUE(openssl.waitForFinished(kWaitMs));
            // The plain text is filled with zero bytes to 32, two AES blocks: "admin" is 5 bytes
            // and 27 zeros, "s3cret" 6 bytes and 26 zeros. The user name and the password
            // therefore give values of equal length.
            EXPECT_EQ(openssl.readAllStandardOutput(), plain + QByteArray(32 - plain.size(), '\0'))
                << attribute;
        }
    }

    // One text with the number of devices, groups and channels, so a single comparison shows that
    // an import added no row to any of the three tables.
    const QString countAll =
        QStringLiteral("SELECT (SELECT count(*) FROM TDevice) || ' ' || (SELECT count(*) FROM "
                       "TGroup) || ' ' || (SELECT count(*) FROM TGroupChannel)");
    const QString before = sql(countAll);
    ASSERT_NO_FATAL_FAILURE(importByPointer(path));
    EXPECT_EQ(sql(countAll), before) << "every device is configured already";
    EXPECT_EQ(m_table->tableView()->model()->rowCount(), 3);
}

TEST_F(DeviceTable, AnExportThatCannotBeWrittenSaysSoAndKeepsWhatIsThere)
{
    ASSERT_EQ(addDevice(QStringLiteral("Hall"), 1, 1), 0);
    ASSERT_NO_FATAL_FAILURE(givenTable({}));
    // A folder where the file would go: nothing can replace it.
    const QString path = QDir::homePath() + QStringLiteral("/Device.xml");
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_TRUE(clickButton(0));
    const QString failure = QStringLiteral("T17: ") + path;
    EXPECT_TRUE(waitUntil([&] { return lastPopupText() == failure; }, kWaitMs))
        << lastPopupText().toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
    // A folder left here would outlast the QFile::remove with which the export test starts,
    // because that call removes files only.
    QDir(path).removeRecursively();
}

TEST_F(DeviceTable, ImportAddsNewDevicesWithNewIdsAndGivesClashingNamesFreeNames)
{
    // The recorder runs but no stored row points to it. It gets its devices from the imported file
    // alone.
    ASSERT_NO_FATAL_FAILURE(givenRecorder());
    ASSERT_EQ(addDevice(QStringLiteral("Gate"), 1, 1), 0);
    ASSERT_NO_FATAL_FAILURE(givenTable({}));

    // A list from another installation: Hall on devsim and two more named Gate, each with its group and
    // channels, under ids this database does not have. The devices on devsim list its eight channels, so
    // that their logins add none.
    struct FileDevice
    {
        quint64 id;
        const char *name;
        const char *address;
        int port;
        int channels;
    };
    // Hall and the first Gate reach one devsim under two spellings of the address, so the entries
    // differ in address or port. The second Gate points to port 2, where no simulator listens.
    // Both clash by name with the stored Gate and with each other.
    const FileDevice listed[] = {{901, "Hall", "127.0.0.1", m_recorder->port(), 8},
                                 {902, "Gate", "localhost", m_recorder->port(), 8},
                                 {903, "Gate", "127.0.0.1", 2, 1}};
    // Owns the records while the three lists pass plain pointers to exportDocument. QObject's
    // virtual destructor lets one vector hold all three types.
    std::vector<std::unique_ptr<QObject>> keep;
    QList<DeviceIteminfo *> devices;
    QList<kxGroupData *> groups;
    QList<kxChannelData *> channels;
    for (const FileDevice &d : listed) {
        auto *record = new DeviceIteminfo();
        keep.emplace_back(record);
        record->m_nDevID = d.id;
        record->m_nGroupID = d.id + 100;
        record->m_strName = QLatin1String(d.name);
        record->m_strAddress = QLatin1String(d.address);
        record->m_nPort = quint16(d.port);
        record->m_nChannelNum = d.channels;
        record->m_strUser = QLatin1String(kUser);
        record->m_strPassword = QLatin1String(kPassword);
        devices << record;
        auto *group = new kxGroupData();
        keep.emplace_back(group);
        group->setID(d.id + 100);
        group->setParentID(1);
        group->setTreeItemName(record->m_strName);
        groups << group;
        for (int ch = 0; ch < d.channels; ++ch) {
            auto *channel = new kxChannelData();
            keep.emplace_back(channel);
            // Ten IDs are set aside per device, so 901 gets 9010 to 9017 and 902 starts at 9020.
            // This holds for up to ten channels.
            channel->setID(d.id * 10 + quint64(ch));
            channel->setGroupID(d.id + 100);
            channel->setDevID(d.id);
            channel->setChNo(quint64(ch));
            channel->setStreamType(1);
            channel->setTreeItemName(QStringLiteral("CH%1_%2").arg(ch + 1).arg(record->m_strName));
            channels << channel;
        }
    }
    const QString path = m_folder.filePath(QStringLiteral("other.xml"));
    // Written by the client's own export code, so the file has the form that the import expects
    // from another installation.
    ASSERT_TRUE(KXDeviceListFile::save(path, KXDeviceListFile::exportDocument(devices, groups, channels)));

    ASSERT_NO_FATAL_FAILURE(importByPointer(path));
    // Each entry is "ID:Name". The stored Gate and the three from the file make four.
    const QStringList stored = sql(QStringLiteral("SELECT group_concat(ID || ':' || Name, ',') FROM (SELECT "
                                                  "ID, Name FROM TDevice ORDER BY ID)"))
                                   .split(',');
    ASSERT_EQ(stored.size(), 4) << stored.join(',').toStdString();
    QStringList gates;
    for (const QString &row : stored) {
        const quint64 id = row.section(':', 0, 0).toULongLong();
        const QString name = row.section(':', 1);
        SCOPED_TRACE(row.toStdString());
        EXPECT_FALSE(id >= 901 && id <= 903) << "a new id";
        if (name.startsWith(QStringLiteral("Gate(")))
            gates << name;
        DeviceIteminfo *listedDevice = m_devices->getDevItemByID(id);
        ASSERT_NE(listedDevice, nullptr) << "listed without a reload";
        // The Gate that was there before keeps its name. What follows is about the imported
        // devices.
        if (name == QStringLiteral("Gate"))
            continue;
        // The channels are stored under the new id and show the device's name.
        QList<kxChannelData *> shown;
        m_groups->getChsForDev(id, shown, -1);
        EXPECT_EQ(shown.size(), listedDevice->m_nChannelNum);
        EXPECT_EQ(
            sql(QStringLiteral("SELECT count(*) FROM TGroupChannel WHERE DeviceID = %1").arg(id)).toInt(),
            listedDevice->m_nChannelNum);
        for (kxChannelData *channel : qAsConst(shown)) {
            // The names matter for the two renamed devices: their channels must carry the new
            // name, such as one of the form Gate(n), and not the Gate of the file.
            if (name != QStringLiteral("Hall")) {
                EXPECT_EQ(channel->getDevName(), name);
            }
        }
    }
    ASSERT_EQ(gates.size(), 2);
    EXPECT_NE(gates[0], gates[1]) << "two free names";
    for (const QString &gate : qAsConst(gates))
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Gate\\(\\d{1,4}\\)$")).match(gate).hasMatch())
            << gate.toStdString();
    // LoginAllDevice ran in givenTable before Hall existed, so this login can only come from the
    // import.
    EXPECT_TRUE(waitUntil(
        [&] { return device(QStringLiteral("Hall")) && device(QStringLiteral("Hall"))->m_bOnline; }, kWaitMs))
        << "an imported device logs in";
    EXPECT_EQ(m_table->tableView()->model()->rowCount(), 4);
}

TEST_F(DeviceTable, AHostileFileIsRefusedWithItsNameAndBadRowsAreNamedAndNotStored)
{
    struct Language
    {
        Language() { InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml")); }
        ~Language() { UnInitXmlLanguage(); }
    } language;
    ASSERT_EQ(addDevice(QStringLiteral("Gate"), 1, 1), 0);
    ASSERT_NO_FATAL_FAILURE(givenTable({}));
    // Writes a file into the test's folder and returns its path. It uses EXPECT because the ASSERT
    // macros return without a value and cannot stand in a lambda that returns one.
    const auto written = [&](const char *name, const QByteArray &text) {
        const QString path = m_folder.filePath(QLatin1String(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        return path;
    };
    // 60,000 nested elements: a recursive parser ends the client here.
    QByteArray deep = "<tree>";
    for (int i = 0; i < 60000; ++i)
        deep += "<a>";
    const QString deepPath = written("deep.xml", deep);
    const QString refused = LoadStringFromID(1477).arg(deepPath);
    // The refusal shows in the pop-up, so that is what ends the wait. The text includes the file's
    // path, and the client must still be running to show it.
    ASSERT_NO_FATAL_FAILURE(chooseImportFile(deepPath, [&] { return lastPopupText() == refused; }))
        << lastPopupText().toStdString();

    // The client goes on: a list with bad rows beside a good one.
    const QString mixed = written(
        "mixed.xml", "<tree><Groups ID='2' GroupName='All' ParentID='1'/>"
                     "<Devices nID='11' DeviceName='Wide' IP='10.0.0.2' MediaPort='80' "
                     "ChannelNum='4294967295' GroupID='2'/>"
                     "<Devices nID='13' DeviceName='Far' IP='10.0.0.3' MediaPort='70000' GroupID='2'/>"
                     "<Devices nID='12' DeviceName='Good' IP='127.0.0.1' MediaPort='2' ChannelNum='1' "
                     "GroupID='2'/></tree>");
    QSignalSpy finished(m_groups.get(), &kxTreeModel::importFinished);
    // The first device left out, then how many more: the pop-up holds a few lines.
    const QString named = LoadStringFromID(1411).arg(1) + QLatin1Char('\n') + LoadStringFromID(1412).arg(2) +
                          QStringLiteral("\nWide: ") + LoadStringFromID(1474).arg(288) + QStringLiteral(" (+1)");
    // Both conditions are needed, because the job's end and the pop-up are separate events. The
    // expected text says one stored and two left out, names Wide with its reason, and covers Far
    // with "(+1)".
    ASSERT_NO_FATAL_FAILURE(chooseImportFile(mixed, [&] {
        return !finished.isEmpty() && lastPopupText() == named;
    })) << lastPopupText().toStdString();
    EXPECT_TRUE(finished.first().first().toBool());
    // Reads the rows themselves: the old Gate and Good, each with one channel, and no trace of the
    // two refused devices.
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Name || ':' || ChannelNum, ',') FROM (SELECT * FROM "
                                 "TDevice ORDER BY ID)"))
                  .trimmed(),
              QStringLiteral("Gate:1,Good:1"));
    EXPECT_EQ(m_table->tableView()->model()->rowCount(), 2);
}

// A device list file of the given devices (each in a group of its own under the root, with its channels).
struct ListedDevice
{
    // writeDeviceList derives the other IDs from this one: the group is id + 100000 and the
    // channels are id * 10 onwards. Extra groups start at 500000, so the device IDs must stay
    // below 400000 for the groups not to collide.
    quint64 id;
    QString name;
    int port;
    int channels;
};
bool writeDeviceList(const QString &path, const QList<ListedDevice> &listed, int extraGroups = 0)
{
    // Keeps the records alive until the document has been built and saved, then frees them on
    // return.
    std::vector<std::unique_ptr<QObject>> keep;
    QList<DeviceIteminfo *> devices;
    QList<kxGroupData *> groups;
    QList<kxChannelData *> channels;
    for (const ListedDevice &d : listed) {
        auto *record = new DeviceIteminfo();
        keep.emplace_back(record);
        record->m_nDevID = d.id;
        record->m_nGroupID = d.id + 100000;
        record->m_strName = d.name;
        record->m_strAddress = QStringLiteral("127.0.0.1");
        record->m_nPort = quint16(d.port);
        record->m_nChannelNum = d.channels;
        record->m_strUser = QLatin1String(kUser);
        record->m_strPassword = QLatin1String(kPassword);
        devices << record;
        auto *group = new kxGroupData();
        keep.emplace_back(group);
        group->setID(record->m_nGroupID);
        group->setParentID(1);
        group->setTreeItemName(QStringLiteral("G%1").arg(d.id));
        groups << group;
        // Lists at most four channels, although m_nChannelNum keeps the full count. A device can
        // thus state more channels than the file holds rows for.
        for (int ch = 0; ch < qMin(d.channels, 4); ++ch) {
            auto *channel = new kxChannelData();
            keep.emplace_back(channel);
            channel->setID(d.id * 10 + quint64(ch));
            channel->setGroupID(record->m_nGroupID);
            channel->setDevID(d.id);
            channel->setChNo(quint64(ch));
            channel->setTreeItemName(QStringLiteral("CH%1").arg(ch + 1));
            channels << channel;
        }
    }
    // Groups of their own, each below the one before.
    for (int i = 0; i < extraGroups; ++i) {
        auto *group = new kxGroupData();
        keep.emplace_back(group);
        group->setID(quint64(500000 + i));
        // Builds one chain: 500000 lies below the root 1, 500001 below 500000, and so on. The
        // depth of the tree equals extraGroups.
        group->setParentID(i == 0 ? 1 : quint64(500000 + i - 1));
        group->setTreeItemName(QStringLiteral("Level%1").arg(i));
        groups << group;
    }
    return KXDeviceListFile::save(path, KXDeviceListFile::exportDocument(devices, groups, channels));
}

TEST_F(DeviceTable, TheImportsCountSaysHowManyDevicesWereStored)
{
    // The wording is what is checked: the shipped English table instead of the fixture's numbered one.
    struct Language
    {
        Language() { InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml")); }
        ~Language() { UnInitXmlLanguage(); }
    } language;
    ASSERT_NO_FATAL_FAILURE(givenTable({}));
    // Lone's group is not in the file: the job stores Porch alone, and the pop-up must not say two.
    const QString list = m_folder.filePath(QStringLiteral("orphan.xml"));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Lone names group 9, but the file defines only group 2. Its row is well formed, so the fault
    // shows only when the device is matched with the groups.
    file.write("<tree><Groups ID='2' GroupName='All' ParentID='1'/>"
               "<Devices nID='11' DeviceName='Porch' IP='127.0.0.1' MediaPort='2' ChannelNum='1' GroupID='2'/>"
               "<Devices nID='12' DeviceName='Lone' IP='127.0.0.1' MediaPort='3' ChannelNum='1' GroupID='9'/>"
               "</tree>");
    file.close();
    QSignalSpy finished(m_groups.get(), &kxTreeModel::importFinished);
    // The test waits for the end of the job and for a pop-up, since either alone could leave the
    // text below still empty or premature.
    ASSERT_NO_FATAL_FAILURE(chooseImportFile(list, [&] { return !finished.isEmpty() && !lastPopupText().isEmpty(); }));
    EXPECT_EQ(lastPopupText(), QStringLiteral("Devices imported: 1"));
    EXPECT_EQ(sql(QStringLiteral("SELECT group_concat(Name, ',') FROM TDevice")), QStringLiteral("Porch"));
}

TEST_F(DeviceTable, CancelWhileTheListIsStoredLeavesTheDatabaseAndTheTreesAsTheyWere)
{
    ASSERT_NO_FATAL_FAILURE(givenTable({}));
    const QString list = m_folder.filePath(QStringLiteral("big.xml"));
    // Two devices with a group each, plus a chain of 2000 groups: 2002 groups in all, the number
    // the last check expects.
    ASSERT_TRUE(writeDeviceList(list, {{901, QStringLiteral("Porch"), 2, 1}, {902, QStringLiteral("Barn"), 3, 1}},
                                2000));
    const QString counts = QStringLiteral("SELECT (SELECT count(*) FROM TDevice) || '/' || (SELECT count(*) FROM "
                                          "TGroup) || '/' || (SELECT count(*) FROM TGroupChannel)");
    // Taken before the database thread is held, as is the number of groups in the tree.
    const QString before = sql(counts);
    const int groupsBefore = m_groups->getAllGroup().size();

    // The database thread is held, so the import is still waiting to be stored when Cancel is clicked.
    std::promise<void> release;
    // Shared because the posted function is copied, and a plain std::future can only be moved.
    std::shared_future<void> released = release.get_future().share();
    // Occupies the database thread until the promise is set. Jobs posted afterwards queue behind
    // it, which fixes the import in its storing phase without depending on timing.
    DataBaseWrap::getDbWrap()->postSqlexec([released] { released.wait(); });
    bool releasedOnce = false;
    // Setting a promise twice throws. The test calls this once and the Releaser's destructor
    // again, so the flag lets only the first call through.
    const auto releaseOnce = [&] {
        if (!releasedOnce)
            release.set_value();
        releasedOnce = true;
    };
    // Frees the database thread also when a failed ASSERT leaves the test early, before TearDown
    // runs.
    struct Releaser
    {
        std::function<void()> run;
        ~Releaser() { run(); }
    } releaser{releaseOnce};

    // Ends the wait as soon as the import is storing. importByPointer would not do here, because
    // it waits for the end of a job that is being held back.
    ASSERT_NO_FATAL_FAILURE(chooseImportFile(
        list, [&] { return m_table->importRun() && m_table->importRun()->isStoring(); }));
    KXDeviceImportRun *run = m_table->importRun();
    // Set while the database is still held, so the finished signal cannot have been sent before
    // the spy listens.
    QSignalSpy finished(run, &KXDeviceImportRun::finished);
    Dialog_Base *progress = run->dialog();
    ASSERT_NE(progress, nullptr);
    auto *cancel = progress->findChild<QPushButton *>(QStringLiteral("ImportCancel"));
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(waitUntil([&] { return cancel->isVisible() && progress->isActiveWindow(); }, kWaitMs));
    ASSERT_TRUE(clickOn(cancel));
    // The cancel must have been handled before the thread is released. Otherwise the job could be
    // stored first, and the test would depend on which came first.
    ASSERT_TRUE(waitUntil([&] { return run->isCancelled(); }, kWaitMs));
    releaseOnce();
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, kWaitMs));
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(run->dialog(), nullptr) << "the progress dialog closed";
    EXPECT_EQ(sql(counts), before);
    // The group tree in memory is compared as well as the tables, since the two are kept
    // separately.
    EXPECT_EQ(m_groups->getAllGroup().size(), groupsBefore);
    EXPECT_EQ(m_table->tableView()->model()->rowCount(), 0);

    // Nothing is left half-done: the same list imports whole afterwards.
    ASSERT_NO_FATAL_FAILURE(importByPointer(list));
    EXPECT_EQ(m_table->tableView()->model()->rowCount(), 2);
    EXPECT_EQ(m_groups->getAllGroup().size(), groupsBefore + 2002);
}

TEST_F(DeviceTable, AddedByHandEditedAndAFailedEditKeepsTheName)
{
    ASSERT_NO_FATAL_FAILURE(givenRecorder({"--devinfo", "245=04"})); // four analogue channels
    ASSERT_NO_FATAL_FAILURE(givenTable({}));
    kxdev_test::DevsimCounters counters(m_recorder->port(), QString::fromLatin1(kPassword), kUser);
    const QString port = QString::number(m_recorder->port());

    // Prepared before the click, because the form may block the test until the script has filled
    // it in and confirmed.
    WhenShown add;
    add.add([] { return shownForm() != nullptr; },
            [&] {
                typeAndConfirm(shownForm(), {{"m_pDeviceName", QStringLiteral("Cam")},
                                             {"m_pIpAddress", QStringLiteral("127.0.0.1")},
                                             {"m_pPort", port},
                                             {"m_pUserName", QLatin1String(kUser)},
                                             {"m_plinepassword", QLatin1String(kPassword)}});
            });
    ASSERT_TRUE(clickButton(2));
    ASSERT_TRUE(waitUntil([&] { return add.done() && device(QStringLiteral("Cam")); }, kWaitMs));
    // The edits below change this object in place, so the pointer serves through to the end of the
    // test.
    DeviceIteminfo *cam = device(QStringLiteral("Cam"));
    ASSERT_TRUE(waitUntil([&] { return cam->m_bOnline; }, kWaitMs)) << "the new row turns online";
    // The expected rows: NO 0 to 3 use string 1161 and NO 4 to 7 string 1162, each with its own
    // count from 1. With the numbered table the first is "0 T11611_Cam" and the fifth "4
    // T11621_Cam".
    QStringList names;
    for (int i = 1; i <= 4; ++i)
        names << QStringLiteral("%1 %2%3_Cam").arg(i - 1).arg(LoadStringFromID(1161)).arg(i);
    for (int i = 1; i <= 4; ++i)
        names << QStringLiteral("%1 %2%3_Cam").arg(i + 3).arg(LoadStringFromID(1162)).arg(i);
    // Joined on the group as well as on the device, so it counts the channels only where they
    // belong, in the device's own group.
    const QString channelsOfCam =
        QStringLiteral("SELECT group_concat(NO || ' ' || c.Name, ',') FROM (SELECT c.NO, c.Name FROM "
                       "TGroupChannel c JOIN TDevice d "
                       "ON c.DeviceID = d.ID AND c.GroupID = d.GroupID WHERE d.ID = %1 ORDER BY c.NO) c")
            .arg(cam->m_nDevID);
    EXPECT_TRUE(waitUntil([&] { return sql(channelsOfCam) == names.join(','); }, kWaitMs))
        << sql(channelsOfCam).toStdString();
    const QString groupOfCam =
        QStringLiteral("SELECT g.Name FROM TGroup g JOIN TDevice d ON g.ID = d.GroupID WHERE d.ID = %1")
            .arg(cam->m_nDevID);
    EXPECT_EQ(sql(groupOfCam), QStringLiteral("Cam"));

    // A rename: stored, the group follows, the device logs in again.
    const int loginsBefore = counters.logins();
    QSignalSpy channelTable(m_table.get(), &widget_device_table::UpdataChannelTable);
    WhenShown edit;
    edit.add([] { return shownForm() != nullptr; },
             [&] {
                 typeAndConfirm(shownForm(), {{"m_pDeviceName", QStringLiteral("Porch")}});
             });
    // Returns after the form was confirmed and the change handled, so the name, the group row and
    // the tree are compared without a wait.
    m_table->ModifyInfo(rowOf(QStringLiteral("Cam")));
    ASSERT_TRUE(edit.done());
    EXPECT_EQ(cam->m_strName, QStringLiteral("Porch"));
    EXPECT_EQ(sql(groupOfCam), QStringLiteral("Porch"));
    EXPECT_EQ(m_groups->getGroupByGrpID(cam->m_nGroupID)->itemName(), QStringLiteral("Porch"));
    ASSERT_EQ(channelTable.count(), 1);
    // The signal carries an invalid index, where a valid one would point at a single row.
    EXPECT_FALSE(channelTable.first().first().toModelIndex().isValid());
    EXPECT_TRUE(waitUntil([&] { return cam->m_bOnline && counters.logins() > loginsBefore; }, kWaitMs))
        << "logins " << loginsBefore << " then " << counters.logins();

    // The database refuses the next change: name, group and login stay.
    sql(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON TDevice BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The trigger now aborts each UPDATE on TDevice, so the confirmed form asks for a change that
    // the database cannot store.
    WhenShown refused;
    refused.add([] { return shownForm() != nullptr; },
                [&] {
                    typeAndConfirm(shownForm(), {{"m_pDeviceName", QStringLiteral("Shed")}});
                });
    m_table->ModifyInfo(rowOf(QStringLiteral("Porch")));
    ASSERT_TRUE(refused.done());
    // The name in memory must follow the database and not the form. Had the object been changed
    // before the answer, it would read "Shed" while the row still said "Porch".
    EXPECT_EQ(cam->m_strName, QStringLiteral("Porch"));
    EXPECT_EQ(sql(groupOfCam), QStringLiteral("Porch"));
    EXPECT_EQ(m_groups->getGroupByGrpID(cam->m_nGroupID)->itemName(), QStringLiteral("Porch"));
    EXPECT_EQ(channelTable.count(), 1) << "nothing to reload";
    // Checked at once: a refused change must not have logged the device out.
    EXPECT_TRUE(cam->m_bOnline);
}

TEST_F(DeviceTable, EachRowsLoginStatusReadsAsTheDeviceAnsweredInItsTipAndItsModifyDialog)
{
    // The wording is what is checked: the shipped English table instead of the fixture's numbered one.
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    // One devsim per row: one logs in, the others refuse the login the way a device does.
    struct Case
    {
        const char *name;
        std::vector<std::string> refusal;
        QString reads;
    };
    // The refusal options go to devsim, and the texts are what the operator should read. Hall has
    // no option and is the case that succeeds.
    const Case cases[] = {
        {"Hall", {}, QStringLiteral("Logged in")},
        {"Gate", {"--refuse", "12"}, QStringLiteral("Wrong user name or password")},
        {"Shed", {"--refuse", "66"}, QStringLiteral("Too many users are logged in")},
        {"Barn", {"--refuse", "14"}, QStringLiteral("The user is disabled")},
    };
    // One process per row, because the refusal is set for a whole devsim. The vector keeps them
    // running until the test ends.
    std::vector<std::unique_ptr<kxnet_test::DevsimProcess>> devices;
    for (const Case &c : cases) {
        std::vector<std::string> args{"--port",     "0",       "--user",     kUser,
                                      "--password", kPassword, "--channels", "1"};
        args.insert(args.end(), c.refusal.begin(), c.refusal.end());
        devices.push_back(std::make_unique<kxnet_test::DevsimProcess>(args));
        ASSERT_GT(devices.back()->port(), 0);
        ASSERT_EQ(addDevice(QLatin1String(c.name), 1, devices.back()->port()), 0);
    }
    ASSERT_NO_FATAL_FAILURE(givenTable({QStringLiteral("Hall")}));
    // The refused devices never come online, so givenTable cannot wait for them. Without this wait
    // the tip could be read before the device had answered.
    for (const Case &c : cases)
        ASSERT_TRUE(c.refusal.empty() ||
                    waitUntil([&] { return device(QLatin1String(c.name))->m_nConnectStatus > 2; }, kWaitMs))
            << c.name << " has its refusal";
    QTableView *view = m_table->tableView();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The pointer on the row's status icon.
        const QModelIndex icon =
            view->model()->index(rowOf(QLatin1String(c.name)), KXEquipmentModel::kColStatus);
        const QPoint at = view->viewport()->mapToGlobal(view->visualRect(icon).center());
        // Clears the tip of the row before, which would otherwise satisfy the wait below with the
        // wrong text.
        QToolTip::hideText();
        // Moves to the corner first, so that the pointer certainly enters the cell and causes the
        // movement from which Qt shows a tip.
        ASSERT_TRUE(xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0"),
                             QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        EXPECT_TRUE(waitUntil([] { return QToolTip::isVisible() && !QToolTip::text().isEmpty(); }, kWaitMs));
        EXPECT_EQ(QToolTip::text(), c.reads);
        QToolTip::hideText();

        // The modify dialog's status row, then cancel.
        QString status;
        bool shown = false;
        WhenShown modify;
        // The label is read inside the step because the form is gone once ModifyInfo returns.
        // Button 1 cancels, so the device keeps its data and no new login starts.
        modify.add([] { return shownForm() != nullptr; },
                   [&] {
                       Widget_Device_Add *form = shownForm();
                       auto *label = form->findChild<QLabel *>(QStringLiteral("m_pDevLoginStatus"));
                       status = label->text();
                       shown = label->isVisible();
                       form->findChildren<QPushButton *>(QStringLiteral("tablebtn")).value(1)->click();
                   });
        m_table->ModifyInfo(rowOf(QLatin1String(c.name)));
        ASSERT_TRUE(modify.done());
        EXPECT_TRUE(shown);
        EXPECT_EQ(status, c.reads);
    }
}

TEST_F(DeviceTable, UpgradeShowsAKeptOfferElseAsksTheDevice)
{
    const QString requests = m_folder.filePath(QStringLiteral("requests.log"));
    // Bit 25 of the control bits: the device takes the firmware information query.
    ASSERT_NO_FATAL_FAILURE(
        givenRecorder({"--devinfo", "464=00000002", "--request-log", requests.toStdString()}));
    ASSERT_EQ(addDevice(QStringLiteral("Hall"), 8, m_recorder->port()), 0);
    ASSERT_NO_FATAL_FAILURE(givenTable({QStringLiteral("Hall")}));
    DeviceIteminfo *hall = device(QStringLiteral("Hall"));
    // Counts this one request in devsim's log. A log that cannot be opened, for instance because
    // nothing has been written yet, counts as none.
    const auto queries = [&] {
        QFile log(requests);
        return log.open(QIODevice::ReadOnly)
                   ? QString::fromLatin1(log.readAll()).count(QStringLiteral("890 615 "))
                   : 0;
    };

    // An offer the automatic check kept is shown again; the device is not asked.
    const int before = queries();
    // Puts the device in the state that the automatic check leaves behind, so the test need not
    // wait for one.
    hall->m_upgrade.m_bAutoCheck = 1;
    hall->m_upgrade.m_pendingInfo = QJsonObject{{QStringLiteral("NewVersion"), QStringLiteral("2.0")}};
    m_table->upgradeDevSlot(rowOf(QStringLiteral("Hall")));
    EXPECT_TRUE(hall->m_upgrade.m_pendingInfo.isEmpty()) << "the offer was taken";
    EXPECT_EQ(shownTopLevel<WaitingDialog>(), nullptr);

    // Without one the device is asked, and the table waits for its answer.
    int whileWaiting = -1;
    WhenShown wait;
    // Waits for the dialog and for the query in the log. Closing the dialog earlier could end the
    // wait before the request had reached devsim.
    wait.add([&] { return shownTopLevel<WaitingDialog>() && queries() > before; },
             [&] {
                 whileWaiting = queries();
                 // Ends the wait in place of the device's answer, which lets upgradeDevSlot
                 // return.
                 hall->stopWaitForDialg();
             });
    m_table->upgradeDevSlot(rowOf(QStringLiteral("Hall")));
    EXPECT_TRUE(wait.done());
    // before was taken ahead of both calls, so exactly one more query shows that the first call
    // sent none and the second sent a single one.
    EXPECT_EQ(whileWaiting, before + 1) << "one query: the kept offer sent none";
}

TEST_F(DeviceTable, LanRowsOfTwoActionsAreStoredEachByAJobOfItsOwn)
{
    ASSERT_EQ(addDevice(QStringLiteral("Hall"), 1, 1), 0);
    ASSERT_NO_FATAL_FAILURE(givenTable({}));
    struct Row
    {
        const char *name;
        int port;
        int channels;
        int analog;
        int vendor;
    };
    // Both rows bear the name of the stored Hall, so each needs a free name, and the second must
    // also avoid the one given to the first. The second has no channels at all.
    const Row first[] = {{"Hall", 2, 8, 4, 0}, {"Hall", 3, 0, 0, 0}};
    const Row second[] = {{"Gate", 4, 2, 0, 3}};
    // The rows must live until the jobs are done. The chosen names are also written back into
    // them, which the test reads afterwards.
    std::vector<std::unique_ptr<KXEquipment>> keep;
    // Generic, because the two tables are arrays of different length and therefore of different
    // types.
    const auto rows = [&keep](const auto &table) {
        QList<KXEquipment *> out;
        for (const Row &r : table) {
            keep.push_back(std::make_unique<KXEquipment>());
            KXEquipment *row = keep.back().get();
            row->m_name = QLatin1String(r.name);
            row->m_ip = QStringLiteral("127.0.0.1");
            row->m_mediaPort = quint16(r.port);
            row->m_channelNum = r.channels;
            row->m_analogChannelNum = r.analog;
            row->m_protocolType = r.vendor;
            row->m_user = QLatin1String(kUser);
            row->m_password = QLatin1String(kPassword);
            out << row;
        }
        return out;
    };
    // The second action starts before the first one's answer.
    m_table->addOnlineDevice(rows(first), QPoint());
    m_table->addOnlineDevice(rows(second), QPoint());
    // Neither answer has been handled yet, so two jobs of different rows are open at once. Each
    // must later find its own devices.
    EXPECT_EQ(m_table->pendingJobs(), 2);
    ASSERT_TRUE(waitUntil([&] { return m_table->pendingJobs() == 0; }, kWaitMs));

    EXPECT_EQ(keep[0]->m_name, QStringLiteral("Hall(1)"));
    EXPECT_EQ(keep[1]->m_name, QStringLiteral("Hall(2)"));
    EXPECT_EQ(m_table->tableView()->model()->rowCount(), 4);
    const QString channels = QStringLiteral("SELECT group_concat(c.NO || ' ' || c.Name, ',') FROM "
                                            "TGroupChannel c JOIN TDevice d ON c.DeviceID = d.ID "
                                            "WHERE d.Name = '%1' AND c.GroupID = d.GroupID ORDER BY c.NO");
    struct Stored
    {
        const char *name;
        QString channels;
        const char *agreement;
    };
    // Hall(1) has 8 channels of which 4 are analogue: NO 0 to 3 take string 1161 and NO 4 to 7
    // string 1162. Hall(2) has none, so group_concat finds no row and gives an empty text. Gate
    // has no analogue channel and starts directly with string 1162.
    const Stored stored[] = {
        {"Hall(1)",
         "0 T11611_Hall(1),1 T11612_Hall(1),2 T11613_Hall(1),3 T11614_Hall(1),4 T11621_Hall(1),5 "
         "T11622_Hall(1),"
         "6 T11623_Hall(1),7 T11624_Hall(1)",
         "T584"},
        {"Hall(2)", QString(), "T584"},
        {"Gate", "0 T11621_Gate,1 T11622_Gate", "T587"},
    };
    for (const Stored &d : stored) {
        SCOPED_TRACE(d.name);
        DeviceIteminfo *listed = device(QLatin1String(d.name));
        ASSERT_NE(listed, nullptr) << "listed once its job answered";
        EXPECT_NE(listed->m_nDevID, 0u);
        EXPECT_EQ(sql(channels.arg(QLatin1String(d.name))), d.channels);
        // Reads the group's name, its parent and the protocol text in one go: the group bears the
        // device's name, lies below the root 1, and the text follows the row's vendor.
        EXPECT_EQ(sql(QStringLiteral(
                          "SELECT g.Name || ' ' || g.parentID || ' ' || d.AgreementType FROM TDevice d JOIN "
                          "TGroup g ON g.ID = d.GroupID WHERE d.Name = '%1'")
                          .arg(QLatin1String(d.name))),
                  QStringLiteral("%1 1 %2").arg(QLatin1String(d.name), QLatin1String(d.agreement)));
        const kxGroupData *group = m_groups->getGroupByGrpID(listed->m_nGroupID);
        ASSERT_NE(group, nullptr) << "in the group tree";
        EXPECT_EQ(group->itemName(), QLatin1String(d.name));
    }
}

TEST_F(DeviceTable, OnlyColumnsTwoToSixSortAndColumnsShareTheWidth)
{
    const char *addresses[] = {"10.0.0.10", "9.1.1.1", "10.0.0.9"};
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("Cam%1").arg(i);
        ASSERT_EQ(addDevice(name, 1, 1 + i), 0);
        // addDevice takes no address here, so it is set in the row, which has to happen before
        // givenTable loads it.
        sql(QStringLiteral("UPDATE TDevice SET Address = '%1' WHERE Name = '%2'")
                .arg(QLatin1String(addresses[i]), name));
    }
    ASSERT_NO_FATAL_FAILURE(givenTable({}));
    QTableView *view = m_table->tableView();
    // The table's margins are 11 pixels on each side: the view becomes 1050 wide.
    m_table->resize(1050 + 22, 400);
    // The number and name columns are 30 and 100 wide unless their titles need more in this font; the others
    // share the rest.
    const int number = view->columnWidth(1);
    const int name = view->columnWidth(2);
    // What remains after the 20 pixels of column 0 and the two measured columns, divided by nine
    // in whole pixels. With 30 and 100 that is 900 / 9 = 100 for each.
    const int shared = (1050 - 20 - number - name) / 9;
    ASSERT_TRUE(waitUntil([&] { return view->width() == 1050 && view->columnWidth(3) == shared; }))
        << view->width() << " " << view->columnWidth(3);
    const QFontMetrics metrics = view->horizontalHeader()->fontMetrics();
    for (int column : {1, 2}) {
        EXPECT_GE(view->columnWidth(column), column == 1 ? 30 : 100);
        EXPECT_GE(view->columnWidth(column),
                  metrics.horizontalAdvance(view->model()->headerData(column, Qt::Horizontal).toString()))
            << "the whole title of column " << column;
    }
    const int widths[] = {20, number, name, shared, shared, shared, shared, shared, shared, shared};
    for (int column = 0; column < 10; ++column)
        EXPECT_EQ(view->columnWidth(column), widths[column]) << "column " << column;

    // Reads the addresses from top to bottom whatever the sorting column is, so one text describes
    // the order of the rows in every case.
    const auto order = [&] {
        QStringList names;
        for (int row = 0; row < view->model()->rowCount(); ++row)
            names << view->model()->index(row, KXEquipmentModel::kColAddress).data().toString();
        return names.join(' ');
    };
    QHeaderView *header = view->horizontalHeader();
    // Clicks the middle of a section. The position is relative to the header's viewport and is
    // mapped to the screen, where the pointer works.
    const auto clickSection = [&](int section) {
        const QPoint local(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                           header->height() / 2);
        return clickAt(header->viewport()->mapToGlobal(local));
    };
    struct Click
    {
        const char *why;
        int section;
        int indicator;
        const char *addresses;
    };
    const Click clicks[] = {
        {"the address column sorts by address parts", 3, 3, "9.1.1.1 10.0.0.9 10.0.0.10"},
        {"the channel count column sorts nothing", 8, 3, "9.1.1.1 10.0.0.9 10.0.0.10"},
        {"the name column", 2, 2, "10.0.0.10 9.1.1.1 10.0.0.9"},
        {"the port column sorts nothing", 7, 2, "10.0.0.10 9.1.1.1 10.0.0.9"},
    };
    for (const Click &c : clicks) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(clickSection(c.section));
        EXPECT_TRUE(waitUntil([&] {
            return header->sortIndicatorSection() == c.indicator && order() == c.addresses;
        })) << header->sortIndicatorSection()
            << ": " << order().toStdString();
        // The model keeps the sort column itself, and it must agree with the arrow in the header.
        EXPECT_EQ(m_devices->getCurrentSortColumn(), c.indicator);
    }
}

TEST_F(DeviceTable, SettingOpensTheRegisteredDevicePageForTheDevice)
{
    ASSERT_EQ(addDevice(QStringLiteral("Hall"), 1, 1), 0);
    ASSERT_NO_FATAL_FAILURE(givenTable({}));
    QList<DeviceIteminfo *> boundTo;
    QStringList started;
    WhenShown script;
    script.add([] { return shownTopLevel<Dialog_Base>() != nullptr; },
               [&] {
                   Dialog_Base *frame = shownTopLevel<Dialog_Base>();
                   // What the page recorded is copied out here, because the page is destroyed with
                   // its frame as soon as the dialog closes.
                   if (auto *page = dynamic_cast<TestPage *>(frame->getMainWidget())) {
                       boundTo = page->webDevices;
                       started = page->webStarts;
                   }
                   frame->closeDialog();
               });
    // The counter is static and goes on across tests, so the difference is compared and not the
    // value.
    const int closedBefore = TestPage::closedAllStreams;
    m_table->RemoteSetting(rowOf(QStringLiteral("Hall")));
    EXPECT_TRUE(script.done());
    EXPECT_EQ(TestPage::closedAllStreams, closedBefore + 1) << "the page's sessions end before it goes";
    EXPECT_TRUE(livePages().isEmpty()) << "the page goes with its frame";
    EXPECT_EQ(boundTo, QList<DeviceIteminfo *>{device(QStringLiteral("Hall"))});
    const KXAppSettings *settings = KXAppSettings::instance();
    // One start, recorded as three parts joined by bars: 0, the company name and the language code
    // from the settings.
    EXPECT_EQ(started, QStringList{QStringLiteral("0|%1|%2").arg(settings->m_strCompanyName,
                                                                 settings->m_strLanguageCode)});
}

TEST_F(DeviceTable, WithoutARegisteredDevicePageSettingOpensNothing)
{
    ASSERT_EQ(addDevice(QStringLiteral("Hall"), 1, 1), 0);
    ASSERT_NO_FATAL_FAILURE(givenTable({}, false));
    int frames = 0;
    QTimer watch;
    // Looks every 5 milliseconds, also inside a nested event loop. A frame that opened and closed
    // again within RemoteSetting would be counted here, although the last check could not see it.
    QObject::connect(&watch, &QTimer::timeout, [&] { frames += shownTopLevel<Dialog_Base>() ? 1 : 0; });
    watch.start(5);
    m_table->RemoteSetting(rowOf(QStringLiteral("Hall")));
    // Gives an opening that was only queued, and a due tick of the watch, the chance to run before
    // the count is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(shownTopLevel<Dialog_Base>(), nullptr);
}

} // namespace
} // namespace kxtest
