#pragma once

#include <QWidget>

class QTabWidget;
class kxLocalRecManger;
class localrecordscheduleWidget;

/** The local record page: the recording tab and the record plan editor. GUI thread only. */
class kxLocalRecordSchedule : public QWidget
{
    Q_OBJECT
public:
    /** On the program's models and stores. */
    explicit kxLocalRecordSchedule(QWidget *parent = nullptr);
    /** With the given tabs, which the page takes as its children. */
    kxLocalRecordSchedule(kxLocalRecManger *records, localrecordscheduleWidget *plans,
                          QWidget *parent = nullptr);
    ~kxLocalRecordSchedule() override;

    kxLocalRecManger *recordsTab() const { return m_records; }
    localrecordscheduleWidget *plansTab() const { return m_plans; }

private:
    QTabWidget *m_tabs = nullptr;
    kxLocalRecManger *m_records;
    localrecordscheduleWidget *m_plans;
};
