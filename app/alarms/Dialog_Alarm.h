#pragma once

#include <QList>
#include <QWidget>

#include "devices/EagerAlarm.h"

class Dialog_AlarmBar;

/** The urgent alarm dialog: the red bar above the alarm dock holding the pending urgent alarms (address
 *  conflicts, disk reports). Clicking the bar lists them; its close button discards them. GUI thread only. */
class Dialog_Alarm : public QWidget
{
    Q_OBJECT
public:
    Dialog_Alarm(const QString &title, QWidget *parent = nullptr);

    /** Replaces the pending entry of the same device and kind, or appends; the bar is not shown here. */
    void inSertAlarmList(const EagerAlarm &alarm);
    const QList<EagerAlarm> &pending() const { return m_pending; }
    Dialog_AlarmBar *bar() const { return m_pTitleBar; }

public slots:
    /** Discards every pending entry and hides the bar. */
    void closeDialog();
    /** Shows the pending entries in a modal list window; closing it with its close control drops those it
     *  showed. */
    void openAlarmlist();

private:
    QList<EagerAlarm> m_pending;
    Dialog_AlarmBar *m_pTitleBar;
};

/** Makes the urgent alarm dialog of the main window (account login only; null otherwise) and routes the
 *  alarms subsystem's urgent entries to it, showing the bar. */
QWidget *makeUrgentAlarmDialog(QWidget *window);
