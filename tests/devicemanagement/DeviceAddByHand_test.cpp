// Adding devsim (8 channels, 4 analogue) by hand through the add dialog, typed with xdotool on an X server
// of the test's own, stored through the device services (sqlite3 reads the rows), logged in; then edited
// through the modify dialog: a rename logs in again, and an update the database refuses (a trigger) keeps
// the old name and the running login.
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <memory>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "support/DeviceModelFixture.h"
#include "widgets/Dialog_Base.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "devices/KXEquipmentTable.h"
#include "settings/KXEventTypes.h"
#include "settings/QDataBaseEvent.h"
#include "devicemanagement/Widget_Device_Add.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"
#include "support/DevsimProcess.h"
#include "support/Xdotool.h"

namespace kxtest {
namespace {

// Upper bound in milliseconds handed to each waitUntil here. The clicks, keys, database jobs and
// logins end at their own time, so the test polls for their effect instead of sleeping.
constexpr int kWaitMs = 30000;
constexpr quint64 kRootGroup = 1;
// The one password for both sides: devsim is started with it and the dialog gets it typed. If the
// two differed, the row could not turn online.
constexpr const char *kPassword = "s3cret";

// The answer of the batch add.
class BatchAnswer : public QObject
{
public:
    // Kept apart from success, so that a wait can end on a refusal too and the caller can tell a
    // refused job from one that has not answered yet.
    bool answered = false;
    bool success = false;

protected:
    // Qt delivers posted events of user-defined types here while events are processed, so the
    // waiting side has to keep the event loop turning. Another event class gives a null cast and
    // is ignored, as is the answer of another database operation.
    void customEvent(QEvent *event) override
    {
        auto *answer = dynamic_cast<QDataBaseEvent *>(event);
        if (answer && answer->m_nOperation == KXDbOpBatchAdd) {
            answered = true;
            success = answer->m_bSuccess;
        }
    }
};

class DeviceAddByHand : public DeviceModelTest
{
protected:
    void SetUp() override
    {
        // The base comes first, then the program's texts, the simulator and the model.
        // TypedDeviceIsStoredLoggedInAndRenamed compares popups, tool tips and channel names with
        // these texts.
        DeviceModelTest::SetUp();
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        ASSERT_TRUE(m_logDir.isValid());
        m_requestLog = m_logDir.filePath(QStringLiteral("requests.log"));
        // Port 0 is a request for a free port, so parallel runs do not collide. The number in use
        // is read back with port() and typed into the dialog later.
        m_devsim = std::make_unique<kxnet_test::DevsimProcess>(std::vector<std::string>{
            "--port", "0", "--user", "admin", "--password", kPassword, "--channels", "8", "--devinfo",
            "245=04", "--request-log", m_requestLog.toStdString()});
        ASSERT_NE(m_devsim->port(), 0);
        // An ASSERT inside load() ends just load(); the wrapper ends SetUp as well, before
        // InitModel() touches a model that was not filled.
        ASSERT_NO_FATAL_FAILURE(load());
        m_devices->InitModel();
    }

    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, when the model may not exist. The logout comes
        // while devsim still runs, since the process object goes with the fixture, after TearDown.
        if (m_devices)
            m_devices->LogoutAllDevice();
        UnInitXmlLanguage();
        DeviceModelTest::TearDown();
    }

    // Clicks into a field of the dialog on screen, waits for its focus and types text.
    static void typeInto(QLineEdit *field, const QString &text, bool replace = false)
    {
        ASSERT_TRUE(clickOn(field));
        // xdotool sends keys to whatever has the focus on the X server. Typing before the focus
        // has moved would put the text into the previous field.
        ASSERT_TRUE(waitUntil([field] { return field->hasFocus(); }, kWaitMs))
            << field->objectName().toStdString();
        if (replace) {
            ASSERT_TRUE(
                xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")}));
        }
        // True at once for a plain append. For a replacement it waits until the deletion has
        // arrived, since a length taken earlier would count characters that are about to go.
        ASSERT_TRUE(waitUntil([field, replace] { return !replace || field->text().isEmpty(); }, kWaitMs));
        const QString before = field->text();
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text}));
        // xdotool can return before Qt has handled the keys. Typing "Porch" into an empty field
        // therefore waits for 0 + 5 characters before the next step may click elsewhere.
        ASSERT_TRUE(waitUntil([&] { return field->text().size() >= before.size() + text.size(); }, kWaitMs))
            << field->objectName().toStdString() << ": " << field->text().toStdString();
    }
    static QLineEdit *field(QWidget *dialog, const char *name)
    {
        return dialog->findChild<QLineEdit *>(QLatin1String(name));
    }
    // Takes the first button of that object name. value(0) yields null for an empty list, where
    // operator[] would be out of range.
    static QPushButton *confirm(QWidget *dialog)
    {
        return dialog->findChildren<QPushButton *>(QStringLiteral("tablebtn")).value(0);
    }

    // Stores a new device with its group in one batch job and lists it once the database has answered.
    void store(DeviceIteminfo *device)
    {
        auto *group = new kxGroupData;
        group->setTreeItemName(device->m_strName);
        group->setParentID(kRootGroup);
        QMap<unsigned int, kxDeviceInfos> pending;
        pending.insert(1, kxDeviceInfos{device, group, {}});
        // The database job gets the address of this local object, so the function has to stay in
        // the wait below until the answer has come in.
        BatchAnswer answer;
        KXEquipmentTable().addDevices(pending, &answer);
        ASSERT_TRUE(waitUntil([&answer] { return answer.answered; }, kWaitMs));
        ASSERT_TRUE(answer.success);
        // The batch job writes the new row's ID back into the device object. The later queries
        // find the rows by it.
        ASSERT_NE(device->m_nDevID, 0u);
        // Model and database are brought in line in two steps, the group before the device that
        // refers to it. No login is requested here: after this the test just waits for the row to
        // turn online.
        ASSERT_TRUE(m_groups->addGroup(group, false));
        m_devices->addDeviceInfo(device);
    }

    // Finds the row by pointer identity and reads the online role of the status column, as a view
    // would. A device that is not listed gives row -1 and counts as offline. The const_cast serves
    // the lookup in a list of non-const pointers.
    bool online(const DeviceIteminfo *device) const
    {
        const int row = m_devices->deviceList().indexOf(const_cast<DeviceIteminfo *>(device));
        return row >= 0 && m_devices->index(row, KXEquipmentModel::kColStatus)
                               .data(KXEquipmentModel::kRoleOnline)
                               .toBool();
    }
    // Counts line ends, one per logged request. A log that cannot be opened counts as 0, so
    // callers compare two readings rather than rely on one.
    int requestLines() const
    {
        QFile log(m_requestLog);
        return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : 0;
    }

    // Declared before m_devsim and so destroyed after it: the folder with the request log stays
    // until the process object is gone.
    QTemporaryDir m_logDir;
    QString m_requestLog;
    std::unique_ptr<kxnet_test::DevsimProcess> m_devsim;
};

// One device passes through all stages, each building on the one before: two refusals, the stored
// add, the login, a rename the database refuses and the same rename stored.
TEST_F(DeviceAddByHand, TypedDeviceIsStoredLoggedInAndRenamed)
{
    // ---- add: a password the cipher cannot hold and a name with an apostrophe are refused first --------
    for (int text : {594, 1301, 17})
        ASSERT_FALSE(LoadStringFromID(text).isEmpty()) << text;
    // A null device opens the form for an add. Dialog_Base is the frame around it, so the fields
    // are searched in getMainWidget() and the result is taken from the frame.
    Dialog_Base frame(new Widget_Device_Add(nullptr, m_devices.get()), LoadStringFromID(511));
    QWidget *content = frame.getMainWidget();
    QSignalSpy finished(&frame, &QDialog::finished);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    ASSERT_NO_FATAL_FAILURE(typeInto(field(content, "m_pDeviceName"), QStringLiteral("Po'rch")));
    ASSERT_NO_FATAL_FAILURE(typeInto(field(content, "m_pIpAddress"), QStringLiteral("127.0.0.1")));
    ASSERT_NO_FATAL_FAILURE(typeInto(field(content, "m_pPort"), QString::number(m_devsim->port())));
    ASSERT_NO_FATAL_FAILURE(typeInto(field(content, "m_pUserName"), QStringLiteral("admin")));
    // 33 characters, one more than can be stored. With the apostrophe in the name the form now
    // holds two faults, and the first message shows which check runs first.
    ASSERT_NO_FATAL_FAILURE(typeInto(field(content, "m_plinepassword"), QString(33, QLatin1Char('p'))));
    ASSERT_TRUE(clickOn(confirm(content)));
    ASSERT_TRUE(waitUntil([&] { return lastPopupText() == LoadStringFromID(594); }, kWaitMs))
        << "the apostrophe is refused first";
    // Corrects the name alone. The other fields keep their text, so the next click gets past the
    // name check and stops at the password.
    ASSERT_NO_FATAL_FAILURE(typeInto(field(content, "m_pDeviceName"), QStringLiteral("Porch"), true));
    ASSERT_TRUE(clickOn(confirm(content)));
    ASSERT_TRUE(waitUntil([&] { return field(content, "m_plinepassword")->hasFocus(); }, kWaitMs));
    EXPECT_EQ(QToolTip::text(), LoadStringFromID(1301)) << "33 bytes cannot be stored";
    EXPECT_TRUE(finished.isEmpty());
    ASSERT_NO_FATAL_FAILURE(typeInto(field(content, "m_plinepassword"), QLatin1String(kPassword), true));
    ASSERT_TRUE(clickOn(confirm(content)));
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, kWaitMs));
    ASSERT_EQ(finished.at(0).at(0).toInt(), int(ResultAccepted));
    auto *device = qobject_cast<DeviceIteminfo *>(frame.resultObject);
    ASSERT_NE(device, nullptr);
    ASSERT_NO_FATAL_FAILURE(store(device));
    const quint64 id = device->m_nDevID;

    // ---- stored, logged in, its channels named by kind and number --------------------------------------
    EXPECT_EQ(sql(QStringLiteral("SELECT Name || ' ' || Address || ' ' || Port FROM TDevice WHERE ID = %1")
                      .arg(id)),
              QStringLiteral("Porch 127.0.0.1 %1").arg(m_devsim->port()));
    // Reaches the group through the device's own GroupID, so it proves the link between the two
    // rows and not just that a group "Porch" exists.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT Name FROM TGroup WHERE ID = (SELECT GroupID FROM TDevice WHERE ID = %1)")
                .arg(id)),
        QStringLiteral("Porch"));
    ASSERT_TRUE(waitUntil([&] { return online(device); }, kWaitMs)) << "the row turns online";
    // Eight expected names in channel order: text 1161 with 1 to 4, then text 1162 with 1 to 4
    // again, each followed by "_Porch". The numbering starts anew for the second kind.
    QStringList channels;
    for (int ch = 1; ch <= 4; ++ch)
        channels << LoadStringFromID(1161) + QString::number(ch) + QStringLiteral("_Porch");
    for (int ch = 1; ch <= 4; ++ch)
        channels << LoadStringFromID(1162) + QString::number(ch) + QStringLiteral("_Porch");
    const QString channelRows =
        QStringLiteral(
            "SELECT group_concat(Name, '|') FROM (SELECT Name FROM TGroupChannel WHERE DeviceID = %1 "
            "ORDER BY NO)")
            .arg(id);
    // The channel rows may be written after the row has turned online, so they get a wait of their
    // own.
    ASSERT_TRUE(waitUntil([&] { return sql(channelRows) == channels.join(QLatin1Char('|')); }, kWaitMs))
        << sql(channelRows).toStdString();

    // ---- a rename the database refuses: the old name, the same login ------------------------------------
    const int row = m_devices->deviceList().indexOf(device);
    // Kept as a bare address for comparison: the same pointer after the refused rename means that
    // the login was not replaced.
    const void *session = device->m_pDev;
    // RAISE(ABORT) undoes the statement that fired the trigger. Without a WHEN clause it hits each
    // update of a TDevice row, whichever column changes.
    sql(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON TDevice BEGIN SELECT RAISE(ABORT, 'no'); END"));
    {
        Widget_Device_Add modify(device, m_devices.get());
        modify.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&modify));
        QSignalSpy done(&modify, &Widget_DialogBase::doneRequest);
        ASSERT_NO_FATAL_FAILURE(typeInto(field(&modify, "m_pDeviceName"), QStringLiteral("Barn"), true));
        ASSERT_TRUE(clickOn(confirm(&modify)));
        ASSERT_TRUE(waitUntil([&] { return !done.isEmpty(); }, kWaitMs));
        EXPECT_FALSE(m_devices->ModifyDeviceInfo(row, modify.record()));
    }
    EXPECT_EQ(lastPopupText(), LoadStringFromID(17));
    EXPECT_EQ(device->m_strName, QStringLiteral("Porch"));
    EXPECT_EQ(device->m_pDev, session) << "the running login stays";
    EXPECT_TRUE(online(device));
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TDevice WHERE ID = %1").arg(id)), QStringLiteral("Porch"));

    // ---- the rename stored: the group follows and the device logs in again --------------------------------
    sql(QStringLiteral("DROP TRIGGER refuse"));
    // The baseline for the last check: lines beyond this number were logged after the second
    // rename began.
    const int linesBefore = requestLines();
    {
        Widget_Device_Add modify(device, m_devices.get());
        modify.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&modify));
        QSignalSpy done(&modify, &Widget_DialogBase::doneRequest);
        ASSERT_NO_FATAL_FAILURE(typeInto(field(&modify, "m_pDeviceName"), QStringLiteral("Barn"), true));
        ASSERT_TRUE(clickOn(confirm(&modify)));
        ASSERT_TRUE(waitUntil([&] { return !done.isEmpty(); }, kWaitMs));
        ASSERT_TRUE(modify.isNameChanged());
        ASSERT_TRUE(m_devices->ModifyDeviceInfo(row, modify.record()));
        // What the device table does after a rename: the device's own group takes the name.
        kxGroupData *group = m_groups->getGroupByGrpID(device->m_nGroupID);
        ASSERT_NE(group, nullptr);
        // ModifyDeviceInfo() has already put "Barn" into the listed device, so the group takes its
        // name from there and not from the dialog.
        group->setTreeItemName(device->m_strName);
        ASSERT_TRUE(m_groups->modGroup(group));
    }
    // Read straight after the rename without a wait, because the new login would turn the row
    // online again.
    EXPECT_FALSE(online(device)) << "logged out for the new login";
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TDevice WHERE ID = %1").arg(id)), QStringLiteral("Barn"));
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TGroup WHERE ID = %1").arg(device->m_nGroupID)),
              QStringLiteral("Barn"));
    ASSERT_TRUE(waitUntil([&] { return online(device); }, kWaitMs)) << "the new login";
    ASSERT_TRUE(waitUntil([&] { return requestLines() > linesBefore; }, kWaitMs))
        << "devsim serves the new session";
}

} // namespace
} // namespace kxtest
