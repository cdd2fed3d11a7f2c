/*
 * Collects urgent alarms behind a clickable bar and lists them on request. makeUrgentAlarmDialog
 * gives the alarm service a callback that shows the bar and adds the entry. The bar's signals lead
 * to closeDialog or openAlarmlist; both hide the bar, and the next alarm shows it again.
 */
#include "Dialog_Alarm.h"

#include <QGridLayout>
#include <QPointer>

#include "AlarmListDialog.h"
#include "widgets/CXmlLanguage.h"
#include "Dialog_AlarmBar.h"
#include "widgets/Dialog_Base.h"
#include "KXAlarmService.h"
#include "shell/Model_ServiceLocator.h"

Dialog_Alarm::Dialog_Alarm(const QString &title, QWidget *parent)
    : QWidget(parent), m_pTitleBar(new Dialog_AlarmBar(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Dialog_Alarm"));
    setWindowTitle(QStringLiteral("Form"));
    resize(252, 32);
    setMinimumSize(252, 32);
    setMaximumSize(252, 32);
    auto *layout = new QGridLayout(this);
    layout->setObjectName(QStringLiteral("gridLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
    m_pTitleBar->setObjectName(QStringLiteral("m_pTitleBar"));
    m_pTitleBar->setFrameShape(QFrame::StyledPanel);
    m_pTitleBar->setFrameShadow(QFrame::Raised);
    layout->addWidget(m_pTitleBar, 0, 0);
    connect(m_pTitleBar, &Dialog_AlarmBar::closeRequest, this, &Dialog_Alarm::closeDialog);
    connect(m_pTitleBar, &Dialog_AlarmBar::ViewAlarm, this, &Dialog_Alarm::openAlarmlist);
    m_pTitleBar->setTitle(title);
}

void Dialog_Alarm::inSertAlarmList(const EagerAlarm &alarm)
{
    for (int i = 0; i < m_pending.size(); ++i) {
        // The list keeps at most one entry per device and kind, so the search can stop at the
        // first match. A repeated alarm moves to the end: with A, B pending, a new A gives B, A.
        if (m_pending.at(i).devName == alarm.devName && m_pending.at(i).alarmKind == alarm.alarmKind) {
            m_pending.removeAt(i);
            break;
        }
    }
    m_pending.append(alarm);
}

void Dialog_Alarm::closeDialog()
{
    m_pending.clear();
    hide();
}

void Dialog_Alarm::openAlarmlist()
{
    hide();
    const int shown = m_pending.size();
    auto *list = new AlarmListDialog;
    list->toRowItems(m_pending);
    auto *frame = new Dialog_Base(list, LoadStringFromID(1), nullptr, true, 1);
    frame->activateWindow();
    frame->raise();
    // exec runs an event loop in which alarms can arrive and this widget can be destroyed, so the
    // guard is tested before m_pending is touched. A result other than ResultClosed leaves the
    // entries pending.
    QPointer<Dialog_Alarm> self(this);
    const int result = frame->exec();
    delete frame;
    if (self && result == ResultClosed)
        m_pending.erase(m_pending.begin(), m_pending.begin() + qMin(shown, m_pending.size()));
}

QWidget *makeUrgentAlarmDialog(QWidget *window)
{
    if (Model_ServiceLocator::kx_nLoginType != 0)
        return nullptr;
    auto *dialog = new Dialog_Alarm(LoadStringFromID(60), window);
    // The callback handed to the service may outlive the dialog; the guard then makes it do
    // nothing.
    QPointer<Dialog_Alarm> guard(dialog);
    KXAlarmService::instance().setUrgentAlarmList([guard](const EagerAlarm &alarm) {
        if (!guard)
            return;
        guard->show();
        guard->raise();
        guard->inSertAlarmList(alarm);
    });
    return dialog;
}
