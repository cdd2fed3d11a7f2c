/*
 * Shows the current login in a small tool-tip window with caption and value rows. The constructor
 * lays out the labels, and refresh() fills them from the account or the login device, depending on
 * the login type. Nothing here follows later changes, so refresh() has to be called again to
 * update the texts.
 */
#include "KxCpuToolTip.h"

#include <QFormLayout>
#include <QLabel>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXUser.h"
#include "shell/Model_ServiceLocator.h"
#include "Widget_Cpu.h"

KxCpuToolTip::KxCpuToolTip(QWidget *parent)
    : QFrame(parent, Qt::ToolTip), m_labelA(new QLabel(this)), m_labelB(new QLabel(this)),
      m_valueA(new QLabel(this)), m_valueB(new QLabel(this)), m_valueC(new QLabel(this))
{
    auto *layout = new QFormLayout(this);
    layout->setSpacing(5);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->addRow(m_labelA, m_valueA);
    layout->addRow(m_labelB, m_valueB);
    // This caption is set once here; refresh() changes only the value beside it.
    layout->addRow(new QLabel(LoadStringFromID(128), this), m_valueC);
    // The second row starts hidden; refresh() still fills it but does not show it.
    m_labelB->hide();
    m_valueB->hide();
    m_valueC->setObjectName(QStringLiteral("time"));
    m_valueC->setStyleSheet(QStringLiteral("font-size:11px;"));
}

void KxCpuToolTip::refresh()
{
    if (Model_ServiceLocator::kx_nLoginType == 0) {
        const KXUser *user = Model_ServiceLocator::getCurUser();
        m_labelA->setText(LoadStringFromID(303) + QLatin1Char(':'));
        m_labelB->setText(LoadStringFromID(671));
        m_valueA->setText(user ? user->m_strName : QString());
        // With no user the type is -1, which falls through to text 673 like any type other than 0
        // (672) and 1 (718).
        const int type = user ? user->m_nType : -1;
        m_valueB->setText(LoadStringFromID(type == 0 ? 672 : type == 1 ? 718 : 673));
        m_valueC->setText(user ? user->m_strLastLoginTime : QString());
        return;
    }
    const DeviceIteminfo *device = Model_ServiceLocator::getDevForDevLogin();
    m_labelA->setText(LoadStringFromID(65) + QLatin1Char(':'));
    m_labelB->setText(LoadStringFromID(69));
    m_valueA->setText(device ? device->m_strAddress : QString());
    m_valueB->setText(device ? Widget_Cpu::getStringDevType(device->m_nDevType) : QString());
    m_valueC->setText(device ? device->m_strLastLogin : QString());
}
