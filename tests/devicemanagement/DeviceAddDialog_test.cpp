// The add and modify dialog in-process: the login type it derives from a typed ID (both derivations, with
// and without the customer flags), its refusals (each at its field with its text), what an add hands over,
// and a modify that edits a copy: the listed device changes only when the model stores it.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "support/DeviceModelFixture.h"
#include "settings/KXAppSettings.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "devicemanagement/Widget_Device_Add.h"

namespace kxtest {
namespace {

// Each row starts from the same state, by address with type 0 and port 9000, and states what the
// ID makes of it. "sn12345", for example, ends as type 1, port 0 and no address.
TEST(DeviceLoginType, DerivedFromTheTypedId)
{
    struct Case
    {
        const char *why;
        const char *id;
        // Passed on as the last two arguments. The row with both set expects 8, the alternate
        // result, and not the 3 of the Pemra flag alone: the alternate flag wins.
        bool alternate, pemra;
        int type, port;
        bool isAddress;
    };
    // The rows pin prefix, letter case and length. "cha" plus 16 makes 19 characters and gives 4,
    // one more character gives 2. KXV has its own type up to 19 characters, while BSC and HGV hold
    // at a length of 23. The domain has both flags set and still keeps type 0, so an address is
    // recognised before the flags count.
    const Case cases[] = {
        {"an address keeps everything", "192.168.1.5", false, false, 0, 9000, true},
        {"a domain keeps everything", "cam.example.org", true, true, 0, 9000, true},
        {"sn: ID server, port 0", "sn12345", false, false, 1, 0, false},
        {"cha + 16 (19): own P2P", "cha0123456789abcdef", false, false, 4, 9000, false},
        {"CHA + 17 (20): falls through", "CHA0123456789abcdefg", false, false, 2, 9000, false},
        {"CHA + 17 with the alternate flag", "CHA0123456789abcdefg", true, true, 8, 9000, false},
        {"CHA + 17 with the Pemra flag", "CHA0123456789abcdefg", false, true, 3, 9000, false},
        {"BSC at any length", "BSC0123456789abcdefghij", false, false, 4, 9000, false},
        {"bsc in lower case is no BSC", "bsc0123", false, false, 2, 9000, false},
        {"HGV at any length", "hgv0123456789abcdefghij", false, false, 5, 9000, false},
        {"KXV shorter than 20", "kxv0123", false, false, 5, 9000, false},
        {"KXV of 20 falls through", "KXV0123456789abcdefg", false, false, 2, 9000, false},
        {"qj: ID server, port kept", "qj0001", false, false, 1, 9000, false},
        {"QJ is no qj", "QJ0001", false, false, 2, 9000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The three values are read and changed by the call, so they are set anew for each row.
        // The true and the 9000 make a change visible: an ID has to clear the first, and just the
        // "sn" row may alter the second.
        bool isAddress = true;
        int type = 0, port = 9000;
        Widget_Device_Add::deriveLoginType(isAddress, type, port, QLatin1String(c.id), c.alternate, c.pemra);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(isAddress, c.isAddress);
    }
}

// Here the length decides, and for 12 characters the fourth one. In "abcGefghijkl" it is G, within
// G to Z, which gives 2; F and a lower-case g lie outside and give 3.
TEST(DeviceLoginType, TheCustomerVariantGoesByLength)
{
    struct Case
    {
        const char *why;
        const char *id;
        int type;
    };
    const Case cases[] = {
        {"an address", "10.0.0.1", 0},
        {"20 characters", "abcdefghijklmnopqrst", 2},
        {"12 with a fourth from G to Z", "abcGefghijkl", 2},
        {"12 with a fourth Z", "abcZefghijkl", 2},
        {"12 with a fourth F", "abcFefghijkl", 3},
        {"12 with a lower-case fourth", "abcgefghijkl", 3},
        {"any other length", "abc", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        bool isAddress = true;
        int type = 0, port = 9000;
        QString spare;
        Widget_Device_Add::setPEMRAdevLoginType(isAddress, type, port, spare, QLatin1String(c.id));
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(port, 9000);
        // The flag has to agree with the type: it stays true for type 0 and is cleared for each of
        // the others.
        EXPECT_EQ(isAddress, c.type == 0);
    }
}

// Sets up one configured device for the forms to clash with or edit. Fields are filled and buttons
// clicked by direct calls, so unlike the test by hand these cases need no xdotool.
class DeviceAddDialog : public DeviceModelTest
{
protected:
    // Gate at 127.0.0.1:9001 with the P2P ID CHA-GATE, logging in by it.
    void SetUp() override
    {
        DeviceModelTest::SetUp();
        InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
        ASSERT_EQ(addDevice(QStringLiteral("Gate"), 1, 9001), 0);
        // Runs before load(), so that the model reads the P2P values with the row. Gate is the one
        // device in the table, hence no WHERE clause.
        sql(QStringLiteral("UPDATE TDevice SET P2PID = 'CHA-GATE', LoginType = 4"));
        ASSERT_NO_FATAL_FAILURE(load());
        m_devices->InitModel();
        // A pointer to the listed object itself, not a copy. The modify test depends on this to
        // see whether a dialog changes the list.
        m_gate = m_devices->getDeviceByRow(0);
        ASSERT_NE(m_gate, nullptr);
    }
    void TearDown() override
    {
        if (m_devices)
            m_devices->LogoutAllDevice();
        UnInitXmlLanguage();
        DeviceModelTest::TearDown();
    }

    // What goes into the form as UTF-8 text. loginItem is the index in the login box: 0 by
    // address, which most rows leave as it is, and 1 by P2P ID.
    struct Fields
    {
        const char *name, *address, *port, *user, *password;
        int loginItem = 0;
    };
    static QLineEdit *field(QWidget &dialog, const char *name)
    {
        return dialog.findChild<QLineEdit *>(QLatin1String(name));
    }
    // The login item is set before the address, because switching it can replace the text of the
    // address field, as AModifyEditsACopyOfTheListedDevice shows.
    static void fill(Widget_Device_Add &dialog, const Fields &f)
    {
        dialog.findChild<QComboBox *>(QStringLiteral("m_pLoginType"))->setCurrentIndex(f.loginItem);
        field(dialog, "m_pDeviceName")->setText(QString::fromUtf8(f.name));
        field(dialog, "m_pIpAddress")->setText(QString::fromUtf8(f.address));
        field(dialog, "m_pPort")->setText(QString::fromUtf8(f.port));
        field(dialog, "m_pUserName")->setText(QString::fromUtf8(f.user));
        field(dialog, "m_plinepassword")->setText(QString::fromUtf8(f.password));
    }
    static QPushButton *confirm(Widget_Device_Add &dialog)
    {
        const QList<QPushButton *> buttons = dialog.findChildren<QPushButton *>(QStringLiteral("tablebtn"));
        return buttons.isEmpty() ? nullptr : buttons.first();
    }

    DeviceIteminfo *m_gate = nullptr;
};

// Each row holds exactly one fault in an otherwise acceptable form and gets a dialog of its own,
// so that neither text nor focus carries over. A refusal has to do three things: emit no
// doneRequest, focus the field at fault and show its text.
TEST_F(DeviceAddDialog, RefusesEachFaultAtItsField)
{
    const QString tooLong(33, QLatin1Char('p'));
    struct Case
    {
        const char *why;
        Fields fields;
        // Object name of the field that must end up with the focus. The popup flag below tells
        // whether the text is looked for in a message window or in the tool tip.
        const char *focused;
        int text;
        bool popup;
    };
    // The last three rows clash with Gate in three ways: by name, by address together with port,
    // and by P2P ID, which needs login item 1. Of the others, the password of 33 characters is one
    // over the limit; the 32 accepted in AnAddHandsOverWhatWasTyped mark the other side.
    const Case cases[] = {
        {"no name", {"", "10.0.0.2", "9000", "admin", "pw"}, "m_pDeviceName", 590, false},
        {"no address", {"Yard", "", "9000", "admin", "pw"}, "m_pIpAddress", 591, false},
        {"no port", {"Yard", "10.0.0.2", "", "admin", "pw"}, "m_pPort", 592, false},
        {"no user", {"Yard", "10.0.0.2", "9000", "", "pw"}, "m_pUserName", 593, false},
        {"an apostrophe", {"Yard's", "10.0.0.2", "9000", "admin", "pw"}, "m_pDeviceName", 594, true},
        {"a control character in the name",
         {"Ya\trd", "10.0.0.2", "9000", "admin", "pw"},
         "m_pDeviceName",
         1472,
         false},
        {"port 0 by address", {"Yard", "10.0.0.2", "0", "admin", "pw"}, "m_pPort", 1362, false},
        {"a password of 33 bytes",
         {"Yard", "10.0.0.2", "9000", "admin", "ppppppppppppppppppppppppppppppppp"},
         "m_plinepassword",
         1301,
         false},
        {"a user outside Latin-1",
         {"Yard", "10.0.0.2", "9000", "\xe7\x94\xa8\xe6\x88\xb7", "pw"},
         "m_pUserName",
         1302,
         false},
        {"a password outside Latin-1",
         {"Yard", "10.0.0.2", "9000", "admin", "\xe2\x82\xac"},
         "m_plinepassword",
         1302,
         false},
        {"Gate's name", {"Gate", "10.0.0.2", "9000", "admin", "pw"}, "m_pDeviceName", 595, false},
        {"Gate's address and port", {"Yard", "127.0.0.1", "9001", "admin", "pw"}, "m_pIpAddress", 596, false},
        {"Gate's P2P ID", {"Yard", "CHA-GATE", "9000", "admin", "pw", 1}, "m_pIpAddress", 596, false},
    };
    ASSERT_EQ(tooLong.size(), 33);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Were the text not in the table, an empty tool tip would equal it and the case would pass
        // with no refusal shown.
        ASSERT_FALSE(LoadStringFromID(c.text).isEmpty()) << "an empty tool tip would show nothing";
        Widget_Device_Add dialog(nullptr, m_devices.get());
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
        fill(dialog, c.fields);
        // Dismisses the tip of the row before. Neighbouring rows can expect the same text, as with
        // 1302 or 596, and an old tip could pass for a new one.
        QToolTip::hideText();
        confirm(dialog)->click();
        EXPECT_TRUE(done.isEmpty());
        ASSERT_NE(dialog.focusWidget(), nullptr);
        // focusWidget() names the child that holds the focus within this window, even if the
        // window is not the active one, so the check does not depend on a window manager.
        EXPECT_EQ(dialog.focusWidget()->objectName(), QLatin1String(c.focused));
        EXPECT_EQ(c.popup ? lastPopupText() : QToolTip::text(), LoadStringFromID(c.text));
    }
}

// Follows one accepted click to the record that comes with doneRequest. The form is not shown,
// since click() works on a hidden button too.
TEST_F(DeviceAddDialog, AnAddHandsOverWhatWasTyped)
{
    struct Case
    {
        const char *why;
        Fields fields;
        int vendorItem;
        int loginType;
        const char *address, *p2pId;
    };
    // The second row types an address although the P2P item is chosen: what was typed decides, and
    // the record gets type 0. In the third, " CHA 0002 " becomes "CHA0002" of type 4 and goes into
    // the P2P ID, while the address stays empty. The first shows that an empty password is
    // accepted.
    const Case cases[] = {
        {"by address", {"Yard", "10.0.0.2", "9000", "admin", ""}, 0, 0, "10.0.0.2", ""},
        {"an address under the P2P item",
         {"Yard", "10.0.0.2", "9000", "admin", "pw", 1},
         3,
         0,
         "10.0.0.2",
         ""},
        {"an own P2P ID, blanks removed",
         {"Yard", " CHA 0002 ", "9000", "admin", "pw", 1},
         0,
         4,
         "",
         "CHA0002"},
        {"a password of 32 bytes",
         {"Yard", "10.0.0.3", "9000", "admin", "pppppppppppppppppppppppppppppppp"},
         0,
         0,
         "10.0.0.3",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        auto dialog = std::make_unique<Widget_Device_Add>(nullptr, m_devices.get());
        QSignalSpy done(dialog.get(), &Widget_DialogBase::doneRequest);
        fill(*dialog, c.fields);
        dialog->findChild<QComboBox *>(QStringLiteral("m_pAgreementType"))->setCurrentIndex(c.vendorItem);
        confirm(*dialog)->click();
        ASSERT_EQ(done.count(), 1);
        EXPECT_EQ(done.at(0).at(0).value<ResultType>(), ResultAccepted);
        // The receiver of the signal owns the record. Holding it here frees it at the end of each
        // round.
        std::unique_ptr<DeviceIteminfo> record(
            qobject_cast<DeviceIteminfo *>(done.at(0).at(1).value<QObject *>()));
        ASSERT_NE(record, nullptr);
        dialog.reset(); // the record handed over outlives its dialog
        EXPECT_EQ(record->m_strName, QStringLiteral("Yard"));
        EXPECT_EQ(record->m_nLoginType, c.loginType);
        EXPECT_EQ(record->m_strAddress, QLatin1String(c.address));
        EXPECT_EQ(record->m_strP2PID, QLatin1String(c.p2pId));
        EXPECT_EQ(record->m_bHasP2PID, c.loginType != 0);
        EXPECT_EQ(record->m_nFactoryType, c.vendorItem);
        // The texts of the four vendors have consecutive numbers: item 0 is 584 and item 3 is 587.
        EXPECT_EQ(record->m_strAgreementType, LoadStringFromID(584 + c.vendorItem));
        EXPECT_EQ(record->m_nPort, 9000);
        EXPECT_EQ(record->m_strPassword, QString::fromUtf8(c.fields.password));
        EXPECT_EQ(record->m_strDdnsAddr, QLatin1String(Widget_Device_Add::kDefaultDdnsAddress));
        // An add carries ID 0 until the database has given the row its own.
        EXPECT_EQ(record->m_nDevID, 0u);
    }
}

TEST_F(DeviceAddDialog, TheFormFollowsTheVendorAndTheColourScheme)
{
    struct Case
    {
        const char *why;
        bool redScheme;
        QList<int> vendors;
    };
    const Case cases[] = {
        {"every vendor", false, {0, 1, 2, 3}},
        {"the red scheme leaves the other makers out", true, {0, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // The setting is shared by the whole process and is on just while the form is built. It is
        // cleared before the first check, so a failing case cannot leave the scheme set for other
        // tests.
        KXAppSettings::instance()->setFlag(Widget_Device_Add::kRedSchemeFlag, c.redScheme);
        Widget_Device_Add dialog(nullptr, m_devices.get());
        KXAppSettings::instance()->setFlag(Widget_Device_Add::kRedSchemeFlag, false);
        auto *vendors = dialog.findChild<QComboBox *>(QStringLiteral("m_pAgreementType"));
        QList<int> shown;
        for (int i = 0; i < vendors->count(); ++i)
            shown << vendors->itemData(i).toInt();
        EXPECT_EQ(shown, c.vendors);
        auto *portLabel = dialog.findChild<QLabel *>(QStringLiteral("labPort"));
        // Looks the item up by its data, as its index depends on the scheme: vendor 3 is at index
        // 3 in the full list and at index 1 in the list {0, 3}.
        vendors->setCurrentIndex(vendors->findData(3));
        EXPECT_EQ(portLabel->text(), LoadStringFromID(598)) << "ONVIF names its port";
        vendors->setCurrentIndex(vendors->findData(0));
        EXPECT_EQ(portLabel->text(), LoadStringFromID(599));
        auto *loginItems = dialog.findChild<QComboBox *>(QStringLiteral("m_pLoginType"));
        auto *addressLabel = dialog.findChild<QLabel *>(QStringLiteral("labIp"));
        loginItems->setCurrentIndex(1);
        EXPECT_EQ(addressLabel->text(), LoadStringFromID(597));
        loginItems->setCurrentIndex(0);
        EXPECT_EQ(addressLabel->text(), LoadStringFromID(582));
        // The dialog was not shown, so isVisible() would be false for any child. isVisibleTo()
        // tells whether the label would appear together with the dialog.
        EXPECT_FALSE(dialog.findChild<QLabel *>(QStringLiteral("m_pDevLoginStatus"))->isVisibleTo(&dialog))
            << "no status row while adding";
    }
    // A modify shows the device's login status.
    m_gate->m_nConnectStatus = 7;
    Widget_Device_Add modify(m_gate, m_devices.get());
    auto *status = modify.findChild<QLabel *>(QStringLiteral("m_pDevLoginStatus"));
    EXPECT_TRUE(status->isVisibleTo(&modify));
    EXPECT_EQ(status->text(), LoadStringFromID(64));
}

TEST_F(DeviceAddDialog, AModifyEditsACopyOfTheListedDevice)
{
    // Values from before the dialogs, to show that neither the cancelled nor the accepted form
    // touches the listed device by itself.
    const QString name = m_gate->m_strName, address = m_gate->m_strAddress, password = m_gate->m_strPassword;
    {
        // A clash, then cancel: the listed device is as it was.
        Widget_Device_Add dialog(m_gate, m_devices.get());
        QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
        EXPECT_EQ(field(dialog, "m_pDeviceName")->text(), name);
        EXPECT_EQ(field(dialog, "m_pIpAddress")->text(), QStringLiteral("CHA-GATE"))
            << "the P2P item is chosen";
        // Changes name, login item and address before the cancel, so that a form writing straight
        // into the listed device would be caught by the checks after the block.
        field(dialog, "m_pDeviceName")->setText(QStringLiteral("Yard"));
        dialog.findChild<QComboBox *>(QStringLiteral("m_pLoginType"))->setCurrentIndex(0);
        EXPECT_EQ(field(dialog, "m_pIpAddress")->text(), address) << "the switch shows the stored address";
        field(dialog, "m_pIpAddress")->setText(QStringLiteral("10.9.9.9"));
        m_devices->getNewDevName(QStringLiteral("Yard"), QStringLiteral("Yard")); // reserved only: no clash
        // Joins the list while the form is open, so the clash shows only if the names are compared
        // at the click. Its ID differs from Gate's, which makes it another device and not the one
        // being edited.
        auto *other = new DeviceIteminfo(true, nullptr);
        other->m_strName = QStringLiteral("Yard");
        other->m_nDevID = 4242;
        other->m_bVirtual = true;
        m_devices->addDeviceInfo(other);
        confirm(dialog)->click();
        EXPECT_TRUE(done.isEmpty());
        EXPECT_EQ(QToolTip::text(), LoadStringFromID(595));
        dialog.Canceladd();
        // A count of one shows that the refused click before it emitted nothing.
        ASSERT_EQ(done.count(), 1);
        EXPECT_EQ(done.at(0).at(0).value<ResultType>(), ResultClosed);
    }
    EXPECT_EQ(m_gate->m_strName, name);
    EXPECT_EQ(m_gate->m_strAddress, address);

    // Accepted: a copy with the new values; the listed device changes only through the model.
    Widget_Device_Add dialog(m_gate, m_devices.get());
    QSignalSpy done(&dialog, &Widget_DialogBase::doneRequest);
    field(dialog, "m_pDeviceName")->setText(QStringLiteral("Gate2"));
    QLineEdit *secret = field(dialog, "m_plinepassword");
    secret->setFocus();
    // Puts the cursor at the end with nothing selected. An ordinary field would append the x to
    // the old password; here it has to take its place.
    secret->end(false);
    QTest::keyClick(secret, Qt::Key_X);
    EXPECT_EQ(secret->text(), QStringLiteral("x")) << "one typed character replaces the stored password";
    confirm(dialog)->click();
    ASSERT_EQ(done.count(), 1);
    auto *copy = qobject_cast<DeviceIteminfo *>(done.at(0).at(1).value<QObject *>());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, m_gate);
    EXPECT_TRUE(dialog.isNameChanged());
    // The copy keeps the ID of the device it came from, so the update reaches the row of that
    // device.
    EXPECT_EQ(copy->m_nDevID, m_gate->m_nDevID);
    EXPECT_EQ(copy->m_strName, QStringLiteral("Gate2"));
    EXPECT_EQ(copy->m_strPassword, QStringLiteral("x"));
    // Checked between the click and ModifyDeviceInfo(): at this point the new values exist in the
    // copy alone.
    EXPECT_EQ(m_gate->m_strName, name);
    EXPECT_EQ(m_gate->m_strPassword, password);
    EXPECT_TRUE(m_devices->ModifyDeviceInfo(m_devices->deviceList().indexOf(m_gate), copy));
    EXPECT_EQ(m_gate->m_strName, QStringLiteral("Gate2"));
    EXPECT_EQ(sql(QStringLiteral("SELECT Name FROM TDevice WHERE ID = %1").arg(m_gate->m_nDevID)),
              QStringLiteral("Gate2"));

    // Deleting one character of the stored password empties the field.
    Widget_Device_Add again(m_gate, m_devices.get());
    QLineEdit *again_secret = field(again, "m_plinepassword");
    again_secret->setFocus();
    again_secret->end(false);
    QTest::keyClick(again_secret, Qt::Key_Backspace);
    EXPECT_EQ(again_secret->text(), QString());
}

} // namespace
} // namespace kxtest
