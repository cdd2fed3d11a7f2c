// The login dialog's forced change of a device's factory default password: the device's accounts are read,
// the first one gets the new password, and the operator logs in again with it. The accounts carry passwords:
// they stay in memory and are never written to the log.
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXDebugLine.h"
#include "settings/KXEventTypes.h"
#include "shell/Model_ServiceLocator.h"
#include "settings/QDevDataEvent.h"
#include "Widget_UserLogin.h"
#include "devices/devBase.h"
#include "widget_ChangePwd.h"

namespace {

constexpr int kUserAccountsPage = 505;
constexpr int kQueryType = 1000;
constexpr int kSetType = 2000;

QString pageRequest(int type)
{
    const QJsonObject request{{QStringLiteral("data"), QString()},
                              {QStringLiteral("type"), type},
                              {QStringLiteral("message"), kUserAccountsPage}};
    return QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
}

// The login slot while it still holds the device object the change was started for.
DeviceIteminfo *slotHolding(void *device)
{
    DeviceIteminfo *slot = Model_ServiceLocator::getDevForDevLogin();
    return slot && device && slot->m_pDev == device ? slot : nullptr;
}

} // namespace

void Widget_UserLogin::OnDevLoginCancel(void *b)
{
    if (!b)
        return;
    m_pBtnDeviceLogin->setText(LoadStringFromID(973));
    m_pLoginTimer->stop();
    m_pDotTimer->stop();
    setDeviceFieldsEnabled(true);
    m_pChangePwdDevice = b;
    static_cast<devBase *>(b)->queryParam(pageRequest(kQueryType), kUserAccountsPage, this);
}

void Widget_UserLogin::customEvent(QEvent *event)
{
    const int type = int(event->type());
    if (type != KXEvParamQuery && type != KXEvParamSet) {
        Widget_DialogBase::customEvent(event);
        return;
    }
    auto *answer = static_cast<QDevDataEvent *>(event);
    if (answer->m_nParam1 != kUserAccountsPage)
        return;
    if (type == KXEvParamQuery)
        onDevUsersAnswer(answer->m_nParam2, answer->m_pData);
    else
        onDevUsersSet(answer->m_nParam2);
}

void Widget_UserLogin::onDevUsersAnswer(int result, const char *answer)
{
    if (!Model_ServiceLocator::getDevForDevLogin())
        return;
    const QJsonDocument users = QJsonDocument::fromJson(QByteArray(answer ? answer : ""));
    if (!users.isArray() || users.array().isEmpty()) {
        // Without the accounts there is nothing to put the new password into: the login ends here.
        KXDebugLine() << "get user config error! result" << result;
        if (DeviceIteminfo *slot = slotHolding(m_pChangePwdDevice))
            slot->logout();
        return;
    }
    m_devUsers = users.array();
    m_stack->setCurrentWidget(m_pChangePwd);
    m_LBtnAcountLogin->setEnabled(false);
    m_LBtnDeviceLogin->setEnabled(false);
}

void Widget_UserLogin::recieveChangepwd(QString pwd)
{
    DeviceIteminfo *slot = Model_ServiceLocator::getDevForDevLogin();
    if (pwd.isEmpty()) {
        // Back on the device page the operator may also choose the account login again.
        m_stack->setCurrentIndex(1);
        m_LBtnAcountLogin->setEnabled(true);
        m_LBtnDeviceLogin->setEnabled(true);
        if (slot && slot->m_pDev)
            slot->logout();
        m_devUsers = QJsonArray();
        return;
    }
    // The change goes only to the device object it was asked for; a logged-out slot has none.
    DeviceIteminfo *holder = slotHolding(m_pChangePwdDevice);
    if (!holder || m_devUsers.isEmpty()) {
        KXDebugLine() << "set user pwd error!";
        return;
    }
    // The device writes only passwords marked changed, and the first account's only with the one logged in.
    QJsonObject first = m_devUsers.at(0).toObject();
    first.insert(QStringLiteral("CheckCurPsw"), holder->m_strPassword);
    first.insert(QStringLiteral("bChangedPsw"), 1);
    holder->m_strPassword = pwd;
    if (holder->m_jsonLoginRsp.value(QStringLiteral("c32PasswordFlag")).toInt() == 1) {
        first.insert(QStringLiteral("c32Password"), pwd);
    } else {
        first.insert(QStringLiteral("Password"), pwd);
        first.insert(QStringLiteral("Password2"), pwd);
    }
    m_devUsers.replace(0, first);
    holder->m_pDev->setParam(pageRequest(kSetType),
                             QString::fromUtf8(QJsonDocument(m_devUsers).toJson(QJsonDocument::Compact)),
                             kUserAccountsPage, this);
}

void Widget_UserLogin::onDevUsersSet(int result)
{
    if (result != 0) {
        KXDebugLine() << "set user pwd error!";
        return;
    }
    m_devUsers = QJsonArray();
    m_stack->setCurrentIndex(1);
    m_LBtnAcountLogin->setEnabled(true);
    m_LBtnDeviceLogin->setEnabled(true);
    if (DeviceIteminfo *slot = Model_ServiceLocator::getDevForDevLogin()) {
        if (slot->m_pDev)
            slot->logout();
    }
}
