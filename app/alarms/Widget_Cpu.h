#pragma once

#include <QFrame>
#include <QString>

#include <optional>

#include "KXAlarmsHooks.h"

class KxCpuToolTip;
class QLabel;
class QTimer;
class myProgressBar1;

/** Cumulative processor ticks of the host, folded into four states. */
struct KXCpuTicks
{
    quint64 user = 0;
    quint64 system = 0; ///< system, irq, softirq and steal
    quint64 idle = 0;   ///< idle and iowait
    quint64 nice = 0;
};

/** The title bar's host load gauge: clock, date, caption and the processor load bar, refreshed every
 *  second; hovering shows who is logged in. GUI thread only. */
class Widget_Cpu : public QFrame
{
    Q_OBJECT
public:
    explicit Widget_Cpu(QWidget *parent = nullptr);
    ~Widget_Cpu() override;

    /** True while the tool tip shows. */
    bool isToolTipShow() const;
    /** The name of a device type code ("DVR", "NVR", "IPC", ...; "Unknow" for codes it does not know). */
    static QString getStringDevType(int type);

    /** Reads the "cpu" line of a file in the form of /proc/stat; nullopt when there is none. */
    static std::optional<KXCpuTicks> readTicks(const QString &path);
    /** The load in percent between two samples, rounded; nullopt when no tick passed or a counter went
     *  backwards. */
    static std::optional<quint64> loadBetween(const KXCpuTicks &previous, const KXCpuTicks &current);

    /** Reads the statistics from path instead of /proc/stat (tests). */
    void setStatPath(const QString &path) { m_statPath = path; }
    quint64 lastLoad() const { return m_lastLoad; }
    myProgressBar1 *bar() const { return m_bar; }
    KxCpuToolTip *toolTip() const { return m_toolTip; }

public slots:
    /** Shows the current local time and date. */
    void xytimerUpDate();
    /** Takes a statistics sample and shows the load since the previous one. */
    void cpuUpDate();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QLabel *m_time;
    QLabel *m_date;
    QLabel *m_caption;
    myProgressBar1 *m_bar;
    KxCpuToolTip *m_toolTip;
    QTimer *m_timer;
    QString m_statPath = QStringLiteral("/proc/stat");
    quint64 m_lastLoad = 0;
    KXCpuTicks m_current;
    KXCpuTicks m_previous;
};

/** The shell's title bar's load gauge. */
KXCpuGaugeMaker cpuGaugeMaker();
