/*
 * Asks for a login and passes it on in one of two ways, depending on whether LoginDevice was
 * called before the dialog is shown. With a row set, the button fills that row and reports
 * acceptance without a result; with none, it reports a new pair that the caller spreads over its
 * rows.
 */
#include "Widget_Device_Online_Add.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "KXEquipment.h"
#include "KXTextPair.h"

namespace {
constexpr int kUserText = 785;
constexpr int kPasswordText = 786;
constexpr int kAddText = 767;
constexpr int kMinEditWidth = 175;
} // namespace

Widget_Device_Online_Add::Widget_Device_Online_Add(QWidget *parent)
    : Widget_DialogBase(parent), m_userEdit(new QLineEdit(this)), m_passwordEdit(new QLineEdit(this)),
      m_addButton(new QPushButton(LoadStringFromID(kAddText), this))
{
    setObjectName(QStringLiteral("Mydialogwidget"));
    auto *userLabel = new QLabel(LoadStringFromID(kUserText), this);
    userLabel->setObjectName(QStringLiteral("label_user"));
    auto *passwordLabel = new QLabel(LoadStringFromID(kPasswordText), this);
    passwordLabel->setObjectName(QStringLiteral("label_passwd"));
    m_userEdit->setObjectName(QStringLiteral("lineEdit_user"));
    m_passwordEdit->setObjectName(QStringLiteral("lineEdit_passwd"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_userEdit->setMinimumWidth(kMinEditWidth);
    m_passwordEdit->setMinimumWidth(kMinEditWidth);
    m_addButton->setObjectName(QStringLiteral("tablebtn"));
    auto *grid = new QGridLayout;
    grid->addWidget(userLabel, 0, 0);
    grid->addWidget(m_userEdit, 0, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_passwordEdit, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_addButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    connect(m_addButton, &QPushButton::clicked, this, &Widget_Device_Online_Add::onAddClicked);
}

Widget_Device_Online_Add::~Widget_Device_Online_Add() = default;

// Only the pointer is stored, so the row must live until the dialog is done. A null row has the
// same effect as no call.
void Widget_Device_Online_Add::LoginDevice(KXEquipment *row)
{
    m_row = row;
}

// With an empty user name no signal is sent, so the dialog stays open for another try.
void Widget_Device_Online_Add::onAddClicked()
{
    const QString user = m_userEdit->text();
    if (user.isEmpty())
        return;
    if (m_row) {
        m_row->m_user = user;
        m_row->m_password = m_passwordEdit->text();
        m_row->m_loginType = 0;
        // No result object is needed, because the row already holds the login.
        emit doneRequest(ResultAccepted, nullptr);
        return;
    }
    // The receiver has to free the pair; OnBtnAddDeviceClicked does so after copying the login
    // into the ticked rows.
    emit doneRequest(ResultAccepted, new KXTextPair(user, m_passwordEdit->text()));
}
