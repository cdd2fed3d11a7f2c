/*
 * Edits the network settings of one device record and hands the result on for sending. The
 * constructor builds the form, loads its texts and copies the record into the fields; the check
 * box then switches the address, mask and gateway fields on or off. The button runs
 * ModifyOnlineDevInfo, which checks the address and both ports, writes the fields back into the
 * same record and emits ModifyOnlineDevRequest. The dialog does not close at that point: it waits
 * for CloseSetDevDlg, which passes the outcome on through doneRequest. With a null record the
 * fields stay empty and the button does nothing.
 */
#include "widget_device_modify_new.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolTip>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"

namespace {

constexpr int kDhcpText = 772;
constexpr int kClientPortText = 773;
constexpr int kHttpPortText = 775;
constexpr int kAddressText = 776;
constexpr int kMaskText = 779;
constexpr int kGatewayText = 774;
constexpr int kUserText = 778;
constexpr int kPasswordText = 777;
constexpr int kModifyText = 768;
constexpr int kDefaultUserText = 924;
constexpr int kPortRangeText = 1362;

// The one mode value that means fixed addresses; when the form is filled, any other value, an
// empty one included, counts as DHCP.
const QString kStatic = QStringLiteral("static");

QLabel *label(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QLineEdit *edit(const char *name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

} // namespace

widget_device_modify_new::widget_device_modify_new(QWidget *parent, DevinceInfo *record)
    : Widget_DialogBase(parent), m_record(record), m_checkBox(new QCheckBox(this)),
      m_clientPort(label("ClientPort", this)), m_httpPort(label("HTTPPort", this)),
      m_ipAddress(label("IPAddress", this)), m_subnetMask(label("SubnetMask", this)),
      m_gateWay(label("GateWay", this)), m_userName(label("UserName", this)),
      m_passWord(label("PassWord", this)), m_clientPortEdit(edit("ClientPortEdit", this)),
      m_httpPortEdit(edit("HTTPPortEdit", this)), m_ipAddressEdit(edit("IPAddressEdit", this)),
      m_subnetMaskEdit(edit("SubnetMaskEdit", this)), m_gateWayEdit(edit("GateWayEdit", this)),
      m_userNameEdit(edit("UserNameEdit", this)), m_passWordEdit(edit("PassWordEdit", this)),
      m_okButton(new QPushButton(this))
{
    setObjectName(QStringLiteral("Mydialogwidget"));
    m_checkBox->setObjectName(QStringLiteral("checkBox"));
    m_okButton->setObjectName(QStringLiteral("tablebtn"));
    setMinimumSize(330, 280);
    auto *grid = new QGridLayout;
    grid->addWidget(m_checkBox, 0, 0, 1, 2);
    const std::pair<QLabel *, QLineEdit *> rows[] = {
        {m_clientPort, m_clientPortEdit}, {m_httpPort, m_httpPortEdit}, {m_ipAddress, m_ipAddressEdit},
        {m_subnetMask, m_subnetMaskEdit}, {m_gateWay, m_gateWayEdit},   {m_userName, m_userNameEdit},
        {m_passWord, m_passWordEdit}};
    // Row 0 belongs to the check box, which spans both columns, so the seven pairs land in rows 1
    // to 7. The increment sits in the second call so that a label and its field share a row.
    int at = 1;
    for (const auto &row : rows) {
        grid->addWidget(row.first, at, 0);
        grid->addWidget(row.second, at++, 1);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    OnInitDlg();
    if (m_record) {
        const bool dhcp = m_record->networkMode != kStatic;
        m_checkBox->setChecked(dhcp);
        // Called by hand because the signal is connected only further down, and because
        // setChecked(false) on a box that is already unchecked would emit nothing.
        OnChechBoxStateChanged(dhcp ? Qt::Checked : Qt::Unchecked);
        m_clientPortEdit->setText(QString::number(m_record->mediaPort));
        m_httpPortEdit->setText(QString::number(m_record->webPort));
        m_gateWayEdit->setText(m_record->gateway);
        m_ipAddressEdit->setText(m_record->ip);
        m_subnetMaskEdit->setText(m_record->netmask);
        m_userNameEdit->setText(LoadStringFromID(kDefaultUserText));
        m_passWordEdit->clear();
        // Keeps the address the device has now, since ModifyOnlineDevInfo overwrites ip with the
        // edited one.
        m_record->originalIp = m_record->ip;
    }
    connect(m_okButton, &QPushButton::clicked, this, &widget_device_modify_new::ModifyOnlineDevInfo);
    connect(m_checkBox, &QCheckBox::stateChanged, this, &widget_device_modify_new::OnChechBoxStateChanged);
}

widget_device_modify_new::~widget_device_modify_new() = default;

void widget_device_modify_new::OnInitDlg()
{
    m_checkBox->setText(LoadStringFromID(kDhcpText));
    m_clientPort->setText(LoadStringFromID(kClientPortText));
    m_httpPort->setText(LoadStringFromID(kHttpPortText));
    m_ipAddress->setText(LoadStringFromID(kAddressText));
    m_subnetMask->setText(LoadStringFromID(kMaskText));
    m_gateWay->setText(LoadStringFromID(kGatewayText));
    m_userName->setText(LoadStringFromID(kUserText));
    m_passWord->setText(LoadStringFromID(kPasswordText));
    m_okButton->setText(LoadStringFromID(kModifyText));
    m_okButton->setDefault(true);
    m_passWordEdit->setEchoMode(QLineEdit::Password);
    // The validators only limit typing: they allow 0 and do not stop a click on the button with an
    // empty field, so portOf checks both ports again.
    m_clientPortEdit->setValidator(new QIntValidator(0, 65535, m_clientPortEdit));
    m_httpPortEdit->setValidator(new QIntValidator(0, 65535, m_httpPortEdit));
}

void widget_device_modify_new::CloseSetDevDlg(ResultType result, QObject *object)
{
    emit doneRequest(result, object);
}

quint16 widget_device_modify_new::portOf(const QString &text)
{
    bool ok = false;
    // Empty or non-numeric text leaves ok false and gives 0, and so does a number out of range: "
    // 8080 " gives 8080, while "0" and "70000" both give 0. Callers can therefore take 0 as
    // "refused".
    const uint port = text.trimmed().toUInt(&ok);
    return ok && port >= 1 && port <= 65535 ? quint16(port) : 0;
}

void widget_device_modify_new::refuse(QLineEdit *field, int textId)
{
    field->setFocus();
    QToolTip::showText(field->mapToGlobal(QPoint(0, 0)), LoadStringFromID(textId), field);
}

void widget_device_modify_new::ModifyOnlineDevInfo()
{
    if (!m_record)
        return;
    m_record->networkMode = m_checkBox->isChecked() ? QStringLiteral("dhcp") : kStatic;
    static const QRegularExpression address(
        QStringLiteral("\\A(?:\\b(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|["
                       "01]?[0-9][0-9]?)\\b)\\z"));
    if (!address.match(m_ipAddressEdit->text()).hasMatch())
        return;
    // A port past 16 bits would reach the device wrapped; the device would then answer on another port.
    const quint16 mediaPort = portOf(m_clientPortEdit->text());
    const quint16 webPort = portOf(m_httpPortEdit->text());
    // The media port is tested first, so when both ports are bad only its field gets the focus and
    // the tooltip.
    if (!mediaPort) {
        refuse(m_clientPortEdit, kPortRangeText);
        return;
    }
    if (!webPort) {
        refuse(m_httpPortEdit, kPortRangeText);
        return;
    }
    // Address, ports, account, gateway and mask are written only after the checks have passed, so
    // a refused entry leaves those values of the record as they were.
    m_record->ip = m_ipAddressEdit->text();
    m_record->webPort = webPort;
    m_record->mediaPort = mediaPort;
    m_record->user = m_userNameEdit->text();
    m_record->password = m_passWordEdit->text();
    m_record->gateway = m_gateWayEdit->text();
    m_record->netmask = m_subnetMaskEdit->text();
    emit ModifyOnlineDevRequest(m_record);
}

void widget_device_modify_new::OnChechBoxStateChanged(int state)
{
    // Only the three address fields depend on the mode; the ports and the account stay editable
    // under DHCP too.
    const bool enabled = state == Qt::Unchecked;
    m_ipAddressEdit->setEnabled(enabled);
    m_subnetMaskEdit->setEnabled(enabled);
    m_gateWayEdit->setEnabled(enabled);
}
