/*
 * Builds the device form, fills it from a listed device when there is one, and turns the typed
 * fields into a device record. The constructor decides between adding and modifying, and either
 * way the form works on a record of its own. Confirming runs checkInput, which checks the typed
 * values, writes them into that record and then asks the equipment list for clashes; only a pass
 * ends the dialog with the record. The login type is not taken from the combo box alone but
 * derived from the typed ID. Who deletes the record depends on the mode and on whether an add was
 * accepted.
 */
#include "Widget_Device_Add.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>

#include <algorithm>
#include <iterator>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettings.h"
#include "KXDeviceEntryCheck.h"
#include "KXDeviceRecordFields.h"
#include "KXEquipmentModel.h"
#include "widgets/KXXPComboBox.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/ResFun.h"

namespace {

enum Text : int
{
    kCancelText = 28,
    kModifyText = 140,
    kAddressItemText = 788,
    kP2PItemText = 580,
    kNameLabelText = 581,
    kAddressLabelText = 582,
    kLoginLabelText = 583,
    kProtocolLabelText = 588,
    kPasswordLabelText = 589,
    kApostropheText = 594,
    kNameTakenText = 595,
    kAddressTakenText = 596,
    kP2PLabelText = 597,
    kOnvifPortLabelText = 598,
    kPortLabelText = 599,
    kAddressOrIdLabelText = 769,
    kStatusLabelText = 770,
    kAddText = 767,
    kUserLabelText = 809,
};

// The vendor types and their names; the two other makers' are left out for the red scheme.
struct Vendor
{
    int type;
    int textId;
    bool otherMaker;
};
// The order here is the order in the combo box. The type travels as item data, because positions
// shift when entries are left out.
constexpr Vendor kVendors[] = {{0, 584, false}, {1, 585, true}, {2, 586, true}, {3, 587, false}};
constexpr int kOnvifVendor = 3;

constexpr int kFieldHeight = 35;
constexpr QSize kFormSize(400, 430);
constexpr QSize kButtonSize(75, 25);
// Exclusive limit: IDs of up to 19 characters count as short in deriveLoginType.
constexpr int kIdLengthLimit = 20;
constexpr int kPemraP2PLength = 20;
constexpr int kPemraShortLength = 12;

// A flag reads as false while there is no settings instance.
bool settingsFlag(int number)
{
    const KXAppSettings *settings = KXAppSettings::instance();
    return settings && settings->flag(number);
}

QString resPng(const char *name)
{
    return ResFun::GetPngResUrlByName(QLatin1String(name), true);
}

} // namespace

Widget_Device_Add::Widget_Device_Add(QObject *device, const KXEquipmentModel *devices, QWidget *parent)
    : Widget_DialogBase(device, parent), m_devices(devices)
{
    // The cast gives null for a null device and for an object of another class; both mean add
    // mode.
    const auto *listed = qobject_cast<const DeviceIteminfo *>(device);
    m_modifyMode = listed ? 1 : 0;
    // Created without a parent, so no QObject tree deletes it; the destructor does, unless the
    // record was handed over.
    m_record = new DeviceIteminfo(!listed, nullptr);
    if (listed) {
        kxCopyEditableFields(*listed, *m_record);
        m_record->m_nConnectStatus = listed->m_nConnectStatus;
        m_listedName = listed->m_strName;
        m_listedPassword = listed->m_strPassword;
    }
    // Needs m_modifyMode, which picks the button text and the visible rows, and creates the
    // widgets that fillFromRecord writes to.
    buildForm();
    if (listed)
        fillFromRecord(*listed);
    // Connected last, so filling the fields does not run the switches.
    connect(m_pAddDevice, &QPushButton::clicked, this, &Widget_Device_Add::addDevice);
    connect(m_pCancel, &QPushButton::clicked, this, &Widget_Device_Add::Canceladd);
    connect(m_pLoginType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Widget_Device_Add::ModifyLoginType);
    connect(m_pAgreementType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Widget_Device_Add::ModifyAgreementType);
}

Widget_Device_Add::~Widget_Device_Add()
{
    // The flag is set in addDevice for an accepted add, whose receiver then owns the record. After
    // a cancel, a refusal or a modify the record is still the dialog's.
    if (!m_handedOver)
        delete m_record;
}

void Widget_Device_Add::buildForm()
{
    setObjectName(QStringLiteral("Mydialogwidget"));
    resize(kFormSize);
    setMinimumSize(kFormSize);
    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(12);
    grid->setContentsMargins(0, 0, 0, 0);

    auto label = [this](const char *name, int textId) {
        auto *l = new QLabel(LoadStringFromID(textId), this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setMinimumHeight(kFieldHeight);
        return e;
    };
    m_pDeviceName = edit("m_pDeviceName");
    m_pLoginType = new KXXPComboBox(this);
    m_pLoginType->setObjectName(QStringLiteral("m_pLoginType"));
    m_pLoginType->setMinimumHeight(kFieldHeight);
    m_pLoginType->addItem(LoadStringFromID(kAddressItemText));
    m_pLoginType->addItem(LoadStringFromID(kP2PItemText));
    m_pIpAddress = edit("m_pIpAddress");
    m_pAgreementType = new QComboBox(this);
    m_pAgreementType->setObjectName(QStringLiteral("m_pAgreementType"));
    m_pAgreementType->setMinimumHeight(kFieldHeight);
    const bool redScheme = settingsFlag(kRedSchemeFlag);
    // With the red scheme only types 0 and 3 remain, so type 3 sits at index 1 instead of 3. Code
    // that needs the vendor must therefore read the item data and not the index.
    for (const Vendor &vendor : kVendors) {
        if (!(redScheme && vendor.otherMaker))
            m_pAgreementType->addItem(LoadStringFromID(vendor.textId), vendor.type);
    }
    m_pPort = edit("m_pPort");
    // The range matches the quint16 to which checkInput narrows the port.
    m_pPort->setValidator(new QIntValidator(0, 65535, m_pPort));
    m_pUserName = edit("m_pUserName");
    m_plinepassword = edit("m_plinepassword");
    m_plinepassword->setEchoMode(QLineEdit::Password);
    m_showPassword =
        m_plinepassword->addAction(QIcon(resPng("login/Invisible")), QLineEdit::TrailingPosition);
    m_pDevLoginStatus = new QLabel(this);
    m_pDevLoginStatus->setObjectName(QStringLiteral("m_pDevLoginStatus"));
    m_pDevLoginStatus->setWordWrap(true);
    // These three labels are kept as members because their text or visibility changes later; the
    // other labels are set once.
    m_labIp = label("labIp", kAddressOrIdLabelText);
    m_labPort = label("labPort", kPortLabelText);
    m_labLoginStatus = label("labLoginStatus", kStatusLabelText);

    grid->addWidget(label("labDevice", kNameLabelText), 0, 0);
    grid->addWidget(m_pDeviceName, 0, 1);
    grid->addWidget(label("labLogin", kLoginLabelText), 1, 0);
    grid->addWidget(m_pLoginType, 1, 1);
    grid->addWidget(m_labIp, 2, 0);
    grid->addWidget(m_pIpAddress, 2, 1);
    grid->addWidget(label("labAgreenment", kProtocolLabelText), 3, 0);
    grid->addWidget(m_pAgreementType, 3, 1);
    grid->addWidget(m_labPort, 4, 0);
    grid->addWidget(m_pPort, 4, 1);
    grid->addWidget(label("labUser", kUserLabelText), 5, 0);
    grid->addWidget(m_pUserName, 5, 1);
    grid->addWidget(label("labPwd", kPasswordLabelText), 6, 0);
    grid->addWidget(m_plinepassword, 6, 1);
    grid->addWidget(m_labLoginStatus, 7, 0);
    grid->addWidget(m_pDevLoginStatus, 7, 1);

    m_pAddDevice = new QPushButton(LoadStringFromID(m_modifyMode ? kModifyText : kAddText), this);
    m_pCancel = new QPushButton(LoadStringFromID(kCancelText), this);
    // Both buttons carry the same object name, so a lookup by name cannot tell them apart.
    for (QPushButton *button : {m_pAddDevice, m_pCancel}) {
        button->setObjectName(QStringLiteral("tablebtn"));
        button->setMinimumSize(kButtonSize);
    }
    auto *buttons = new QHBoxLayout();
    buttons->addWidget(m_pAddDevice);
    buttons->addStretch(1);
    buttons->addWidget(m_pCancel);
    grid->addLayout(buttons, 8, 0, 1, 2);

    setTabOrder(m_pDeviceName, m_pLoginType);
    setTabOrder(m_pLoginType, m_pIpAddress);
    setTabOrder(m_pIpAddress, m_pAgreementType);
    setTabOrder(m_pAgreementType, m_pPort);
    setTabOrder(m_pPort, m_pUserName);
    setTabOrder(m_pUserName, m_plinepassword);
    setTabOrder(m_plinepassword, m_pAddDevice);
    setTabOrder(m_pAddDevice, m_pCancel);

    // textEdited fires for the user's edits only. The setText calls in fillFromRecord and in
    // OnDevicePwdEdit itself do not run the slot again.
    connect(m_plinepassword, &QLineEdit::textEdited, this, &Widget_Device_Add::OnDevicePwdEdit);
    connect(m_plinepassword, &QLineEdit::cursorPositionChanged, this,
            [this](int, int position) { m_cursorPos = position; });
    connect(m_showPassword, &QAction::triggered, this, &Widget_Device_Add::ShowpassWord);

    // In add mode there is no stored password to replace, so the field counts as edited and the
    // show action is there at once. In modify mode the action stays hidden until the first edit,
    // which keeps the stored password from being revealed.
    m_pwdEdited = !m_modifyMode;
    m_showPassword->setVisible(!m_modifyMode);
    m_labLoginStatus->setVisible(m_modifyMode);
    m_pDevLoginStatus->setVisible(m_modifyMode);
    m_pDeviceName->setFocus();
}

// Sets the two changing labels itself, because the combo box switches are not connected yet when
// this runs.
void Widget_Device_Add::fillFromRecord(const DeviceIteminfo &listed)
{
    m_pDeviceName->setText(listed.m_strName);
    // Every login type other than by address uses the device ID, so one field shows either the ID
    // or the address.
    const bool byId = listed.m_nLoginType != kLoginByAddress;
    m_pLoginType->setCurrentIndex(byId ? 1 : 0);
    m_pIpAddress->setText(byId ? listed.m_strP2PID : listed.m_strAddress);
    m_labIp->setText(LoadStringFromID(byId ? kP2PLabelText : kAddressLabelText));
    // findData gives -1 when the red scheme has left out the device's vendor, and the combo box
    // then shows no selection.
    m_pAgreementType->setCurrentIndex(m_pAgreementType->findData(listed.m_nFactoryType));
    m_labPort->setText(
        LoadStringFromID(listed.m_nFactoryType == kOnvifVendor ? kOnvifPortLabelText : kPortLabelText));
    m_pPort->setText(QString::number(listed.m_nPort));
    m_pUserName->setText(listed.m_strUser);
    m_plinepassword->setText(listed.m_strPassword);
    m_pDevLoginStatus->setText(LoadStringFromID(loginStatusTextId(listed.m_nConnectStatus)));
}

void Widget_Device_Add::setDefaultFouce()
{
    m_pDeviceName->setFocus();
}

// Codes 1 to 14 index the table, so 3 gives text 63. Zero, negative codes and codes from 15 up
// give the first entry, 66.
int Widget_Device_Add::loginStatusTextId(int code)
{
    static constexpr int kTexts[] = {66, 68, 67, 63, 301, 305, 316, 64, 290, 304, 95, 126, 92, 172, 174};
    return code >= 1 && code < int(std::size(kTexts)) ? kTexts[code] : kTexts[0];
}

// The fixed false result lets checkInput report a clash and fail in a single return statement.
bool Widget_Device_Add::refuse(QLineEdit *field, int textId)
{
    field->setFocus();
    QToolTip::showText(field->mapToGlobal(QPoint(0, 0)), LoadStringFromID(textId), field);
    return false;
}

// Works in two stages. The typed values are checked before the record is touched, but the clash
// queries read the record and so run after it is filled. A refused clash therefore leaves typed
// values in the dialog's record, while the listed device stays as it was.
bool Widget_Device_Add::checkInput()
{
    const QString name = m_pDeviceName->text();
    if (name != (m_modifyMode ? m_listedName : m_record->m_strName))
        m_nameChanged = true;
    // Spaces are dropped here, so the checks, the derivation and the record all see the same
    // compact text.
    const QString address = m_pIpAddress->text().remove(QLatin1Char(' '));
    int loginType = kLoginByAddress;
    if (m_pLoginType->currentIndex() == 1) {
        bool isAddress = true;
        int port = 0;
        QString spare;
        setDeviceLoginType(isAddress, loginType, port, spare, address);
    }
    const QString portText = m_pPort->text();
    // An empty port is passed as -1, so the check can tell it from a typed 0.
    const KXDeviceEntryCheck::Entry entry{name,
                                          address,
                                          loginType,
                                          portText.isEmpty() ? -1 : qint64(portText.toUInt()),
                                          m_record->m_nChannelNum,
                                          m_pUserName->text(),
                                          m_plinepassword->text()};
    if (const KXDeviceEntryCheck::Refusal refusal =
            KXDeviceEntryCheck::check(entry, KXDeviceEntryCheck::Source::Typed)) {
        // An apostrophe in the name is reported through the message helper, when there is one; the
        // other refusals appear as a tooltip at their field.
        if (refusal.textId == kApostropheText) {
            if (Model_MsgHelper *msg = Msg())
                msg->setMsg(LoadStringFromID(kApostropheText), 0, true);
            m_pDeviceName->setFocus();
            return false;
        }
        // Indexed by the numeric value of refusal.field, so the order must follow that
        // enumeration. Values 0, 1 and 4 all lead to the name field.
        QLineEdit *const fields[] = {m_pDeviceName, m_pDeviceName, m_pIpAddress,   m_pPort,
                                     m_pDeviceName, m_pUserName,   m_plinepassword};
        QLineEdit *field = fields[int(refusal.field)];
        field->setFocus();
        QToolTip::showText(field->mapToGlobal(QPoint(0, 0)), KXDeviceEntryCheck::text(refusal), field);
        return false;
    }

    DeviceIteminfo &record = *m_record;
    // Without a selected vendor the index is -1, and the record gets type 0 and an empty protocol
    // name.
    const int vendorIndex = m_pAgreementType->currentIndex();
    record.m_nFactoryType = vendorIndex >= 0 ? m_pAgreementType->itemData(vendorIndex).toInt() : 0;
    record.m_strAgreementType = vendorIndex >= 0 ? m_pAgreementType->itemText(vendorIndex) : QString();
    record.m_strDdnsAddr = QLatin1String(kDefaultDdnsAddress);
    record.m_nCheckState = Qt::Unchecked;
    record.m_strName = name;
    record.m_nLoginType = loginType;
    record.m_strEquipmentType.clear();
    record.m_nPort = quint16(m_pPort->text().toUInt());
    record.m_strUser = m_pUserName->text();
    record.m_strPassword = m_plinepassword->text();
    record.m_bOnline = false;
    // Only the field of the derived kind is written; the other one keeps the value it had in the
    // record.
    if (loginType != kLoginByAddress) {
        record.m_strP2PID = address;
        record.m_bHasP2PID = true;
    } else {
        record.m_strAddress = address;
        record.m_bHasP2PID = false;
    }

    // The ID goes along with each clash query, so that a modified device can be told from the
    // others. A new device passes -1.
    const qint64 id = m_modifyMode ? qint64(record.m_nDevID) : -1;
    if (m_devices && m_devices->checkDevice(id, record.m_strName))
        return refuse(m_pDeviceName, kNameTakenText);
    // An address is looked up together with its port, a P2P ID on its own.
    if (m_devices && !record.m_strAddress.isEmpty() &&
        m_devices->checkDevice(id, record.m_strAddress, record.m_nPort))
        return refuse(m_pIpAddress, kAddressTakenText);
    if (m_devices && record.m_bHasP2PID && m_devices->checkP2PID(id, record.m_strP2PID))
        return refuse(m_pIpAddress, kAddressTakenText);
    return true;
}

void Widget_Device_Add::addDevice()
{
    if (!checkInput())
        return;
    // An add hands its record over; a modify's copy stays the dialog's (the opener reads it before the frame
    // goes).
    m_handedOver = !m_modifyMode;
    // Emitted last, because a directly connected receiver runs inside this call and ownership must
    // be settled by then.
    emit doneRequest(ResultAccepted, m_record);
}

void Widget_Device_Add::Canceladd()
{
    // No record goes out, and m_handedOver stays false, so the destructor deletes the unused one.
    emit doneRequest(ResultClosed, nullptr);
}

// In modify mode a switch also reloads the listed device's address or ID and drops what was typed.
// In add mode the typed text stays and only the label changes.
void Widget_Device_Add::ModifyLoginType(int index)
{
    m_labIp->setText(LoadStringFromID(index == 0 ? kAddressLabelText : kP2PLabelText));
    if (m_modifyMode) {
        const auto *listed = qobject_cast<const DeviceIteminfo *>(contextObject());
        if (listed)
            m_pIpAddress->setText(index == 0 ? listed->m_strAddress : listed->m_strP2PID);
    }
}

void Widget_Device_Add::ModifyAgreementType(int index)
{
    // With no selection the item data is invalid and converts to 0, which gives the ordinary port
    // label.
    const bool onvif = m_pAgreementType->itemData(index).toInt() == kOnvifVendor;
    m_labPort->setText(LoadStringFromID(onvif ? kOnvifPortLabelText : kPortLabelText));
}

void Widget_Device_Add::OnDevicePwdEdit(const QString &text)
{
    // The stored password is never shown nor edited in part: the first edit replaces it.
    if (!m_pwdEdited) {
        m_pwdEdited = true;
        // A shorter text means the first edit deleted something, so the rest of the stored
        // password goes too.
        if (text.size() < m_listedPassword.size())
            m_plinepassword->clear();
        else if (text.size() > m_listedPassword.size()) {
            // The cursor position from before the key: where the typed character went in.
            const int at = m_cursorPos >= 0 && m_cursorPos < text.size() ? m_cursorPos : int(text.size()) - 1;
            // Keeps just the typed character. With four stored characters and the cursor at the
            // end, typing x gives five characters, position 4 is taken, and the field then holds x
            // alone.
            m_plinepassword->setText(text.mid(at, 1));
        }
    }
    m_showPassword->setVisible(true);
}

// Toggles between hidden and plain text; the icon shows the state now in force. Other echo modes
// are left alone.
void Widget_Device_Add::ShowpassWord()
{
    if (m_plinepassword->echoMode() == QLineEdit::Password) {
        m_plinepassword->setEchoMode(QLineEdit::Normal);
        m_showPassword->setIcon(QIcon(resPng("login/Visible")));
    } else if (m_plinepassword->echoMode() == QLineEdit::Normal) {
        m_plinepassword->setEchoMode(QLineEdit::Password);
        m_showPassword->setIcon(QIcon(resPng("login/Invisible")));
    }
}

// The first matching branch wins, so the order matters: known prefixes come before the two
// customer flags, and alternateP2P comes before pemra. For example, cha123 gives kLoginOwnP2P,
// while a CHA ID of 20 or more characters falls through to the flags. The prefixes sn, BSC and qj
// are case-sensitive; CHA, KXV and HGV are not. An empty ID has no dot and ends in the flag
// branches as well.
void Widget_Device_Add::deriveLoginType(bool &isAddress, int &loginType, int &port, const QString &id,
                                        bool alternateP2P, bool pemra)
{
    // An address leaves all three outputs as the caller set them, so callers must initialise them.
    if (id.contains(QLatin1Char('.')))
        return;
    isAddress = false;
    const bool shortId = id.size() < kIdLengthLimit;
    if (id.startsWith(QLatin1String("sn"))) {
        loginType = kLoginByIdServer;
        // Only the sn prefix resets the port; the qj prefix gives the same login type but leaves
        // the port alone.
        port = 0;
    } else if ((id.startsWith(QLatin1String("CHA"), Qt::CaseInsensitive) && shortId) ||
               id.startsWith(QLatin1String("BSC"))) {
        loginType = kLoginOwnP2P;
    } else if ((id.startsWith(QLatin1String("KXV"), Qt::CaseInsensitive) && shortId) ||
               id.startsWith(QLatin1String("HGV"), Qt::CaseInsensitive)) {
        loginType = kLoginSecondP2P;
    } else if (id.startsWith(QLatin1String("qj"))) {
        loginType = kLoginByIdServer;
    } else if (alternateP2P) {
        loginType = kLoginAlternateP2P;
    } else if (pemra) {
        loginType = kLoginPemraP2P;
    } else {
        loginType = kLoginP2P;
    }
}

void Widget_Device_Add::setDeviceLoginType(bool &isAddress, int &loginType, int &port, QString &spare,
                                           QString id)
{
    Q_UNUSED(spare);
    // Reads both flags on each call, while deriveLoginType itself depends on its arguments only.
    deriveLoginType(isAddress, loginType, port, id, settingsFlag(kAlternateP2PFlag),
                    settingsFlag(KXAppSettings::customerPemra));
}

// Decides by length, not by prefix: 20 characters give kLoginP2P, 12 are decided by the fourth
// character, and other lengths, zero included, give kLoginSecondP2P. As in deriveLoginType, a dot
// leaves the outputs unchanged.
void Widget_Device_Add::setPEMRAdevLoginType(bool &isAddress, int &loginType, int &port, QString &spare,
                                             QString id)
{
    Q_UNUSED(port);
    Q_UNUSED(spare);
    if (id.contains(QLatin1Char('.')))
        return;
    isAddress = false;
    if (id.size() == kPemraP2PLength) {
        loginType = kLoginP2P;
    } else if (id.size() == kPemraShortLength) {
        // Position 3 exists because the length is 12 here. Capital G to Z gives kLoginP2P, so
        // ABCH12345678 does; digits, A to F and lower-case letters give kLoginPemraP2P, as in
        // ABC012345678.
        const QChar fourth = id.at(3);
        loginType = fourth >= QLatin1Char('G') && fourth <= QLatin1Char('Z') ? kLoginP2P : kLoginPemraP2P;
    } else {
        loginType = kLoginSecondP2P;
    }
}
