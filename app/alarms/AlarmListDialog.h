#pragma once

#include <QList>

#include "devices/EagerAlarm.h"
#include "widgets/Widget_DialogBase.h"

class QStandardItemModel;
class QTableView;

/** The list window of pending urgent alarms: number, kind, device, time and detail per row. */
class AlarmListDialog : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit AlarmListDialog(QWidget *parent = nullptr);

    /** Inserts one row per entry, numbered from 1. */
    void toRowItems(const QList<EagerAlarm> &alarms);
    void setColumnWidth();
    QTableView *table() const { return m_pAlarm; }
    QStandardItemModel *model() const { return m_model; }

private:
    void Init();

    QStandardItemModel *m_model;
    QTableView *m_pAlarm;
};
