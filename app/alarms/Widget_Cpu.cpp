/*
 * Shows the clock, the date and the processor load in a title bar strip driven by a single
 * one-second timer. Each tick reads cumulative counters from a /proc/stat style file, and the load
 * is worked out from the difference between the latest two good samples. When a sample cannot be
 * used, the bar keeps its last value. Hovering opens a tool tip below the strip.
 */
#include "Widget_Cpu.h"

#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include <cmath>

#include "widgets/CXmlLanguage.h"
#include "settings/KXDebugLine.h"
#include "KxCpuToolTip.h"
#include "myProgressBar1.h"

namespace {

QFont arial10()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    font.setWeight(QFont::Normal);
    return font;
}

// 100 x / total to two decimals, as the gauge has always rounded it.
double part(quint64 x, quint64 total)
{
    // Integer arithmetic cuts off after two decimals. For x = 1 and total = 3 it gives 100 / 3 =
    // 33, then remainder 1 x 100 / 3 = 33 hundredths, so 33.33. The total must not be zero.
    return double(100 * x / total) + double((100 * x) % total * 100 / total) / 100;
}

} // namespace

Widget_Cpu::Widget_Cpu(QWidget *parent)
    : QFrame(parent), m_time(new QLabel(this)), m_date(new QLabel(this)), m_caption(new QLabel(this)),
      m_bar(new myProgressBar1(this)), m_toolTip(new KxCpuToolTip(this)), m_timer(new QTimer(this))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_Cpu"));
    setWindowTitle(QStringLiteral("Form"));
    resize(220, 38);
    setMinimumSize(220, 38);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    auto *outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout_2"));
    outer->setSpacing(4);
    outer->setContentsMargins(0, 3, 3, 3);
    auto *clock = new QHBoxLayout;
    clock->setObjectName(QStringLiteral("horizontalLayout"));
    clock->setSpacing(5);
    m_time->setObjectName(QStringLiteral("m_pLbTime"));
    m_time->setMinimumSize(50, 17);
    m_time->setFont(arial10());
    m_time->setAlignment(Qt::AlignCenter);
    m_date->setObjectName(QStringLiteral("m_pLbDate"));
    m_date->setFixedSize(76, 17);
    m_date->setFont(arial10());
    m_date->setAlignment(Qt::AlignCenter);
    clock->addWidget(m_time);
    clock->addWidget(m_date);
    outer->addLayout(clock);
    m_caption->setObjectName(QStringLiteral("Cpu_label"));
    m_caption->setFont(arial10());
    m_caption->setText(LoadStringFromID(670));
    outer->addWidget(m_caption);
    outer->addSpacing(3);
    m_bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    outer->addWidget(m_bar);

    // In Qt a style sheet font wins over setFont, so these pixel sizes decide how the labels look.
    m_time->setStyleSheet(QStringLiteral("QLabel{font:10px;}"));
    m_date->setStyleSheet(QStringLiteral("QLabel{font:11px;}"));
    m_caption->setStyleSheet(QStringLiteral("QLabel{font:12px;}"));
    m_toolTip->hide();
    // Fills in the clock at once, so the labels are not empty until the first tick a second later.
    xytimerUpDate();

    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &Widget_Cpu::xytimerUpDate);
    connect(m_timer, &QTimer::timeout, this, &Widget_Cpu::cpuUpDate);
    m_timer->start();
}

Widget_Cpu::~Widget_Cpu() = default;

bool Widget_Cpu::isToolTipShow() const
{
    return !m_toolTip->isHidden();
}

QString Widget_Cpu::getStringDevType(int type)
{
    static const char *const kNames[] = {"DVR", "MVR", "INTEL", "NVR", "IPC", "Unknow", "HDVR"};
    // Both ends are checked, so a negative or too large code falls back to the same text as entry
    // 5.
    if (type < 0 || type >= int(std::size(kNames)))
        return QStringLiteral("Unknow");
    return QString::fromLatin1(kNames[type]);
}

std::optional<KXCpuTicks> Widget_Cpu::readTicks(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The "cpu" line is the first of the file; reading a bounded line keeps a wrong file cheap.
    const QList<QByteArray> fields = file.readLine(4096).simplified().split(' ');
    // At least the label and four counters are needed. The exact match also rejects per-core lines
    // such as "cpu0".
    if (fields.size() < 5 || fields.at(0) != "cpu")
        return std::nullopt;
    // Columns the line does not have stay zero, while one that is not a number rejects the whole
    // sample. Later guest columns are not read, as Linux already includes them in user and nice.
    quint64 values[8] = {};
    for (int i = 0; i < 8 && i + 1 < fields.size(); ++i) {
        bool ok = false;
        values[i] = fields.at(i + 1).toULongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    // user nice system idle iowait irq softirq steal
    KXCpuTicks ticks;
    ticks.user = values[0];
    ticks.nice = values[1];
    ticks.system = values[2] + values[5] + values[6] + values[7];
    // Waiting for the disk counts as idle, so heavy disk traffic alone does not raise the load.
    ticks.idle = values[3] + values[4];
    return ticks;
}

std::optional<quint64> Widget_Cpu::loadBetween(const KXCpuTicks &previous, const KXCpuTicks &current)
{
    const quint64 busyNow = current.user + current.nice;
    const quint64 busyBefore = previous.user + previous.nice;
    // The counters are unsigned, so a backward step would wrap round to a huge difference in the
    // subtractions below.
    if (busyNow < busyBefore || current.system < previous.system || current.idle < previous.idle)
        return std::nullopt;
    const quint64 busy = busyNow - busyBefore;
    const quint64 sys = current.system - previous.system;
    const quint64 idle = current.idle - previous.idle;
    const quint64 total = busy + sys + idle;
    if (total == 0)
        return std::nullopt;
    // Adding 0.5 before floor rounds to the nearest percent. Differences of 30 busy, 10 system and
    // 60 idle total 100 and give 40; 1, 1 and 1 give 33.33 + 33.33, which becomes 67.
    return quint64(std::floor(part(busy, total) + part(sys, total) + 0.5));
}

void Widget_Cpu::xytimerUpDate()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_time->setText(now.toString(QStringLiteral("hh:mm:ss")));
    m_date->setText(now.toString(QStringLiteral("yyyy-MM-dd")));
}

void Widget_Cpu::cpuUpDate()
{
    // Moved before reading: after a failed read m_current still holds the last good sample, so the
    // next good one is measured across the gap.
    m_previous = m_current;
    const std::optional<KXCpuTicks> ticks = readTicks(m_statPath);
    if (!ticks) {
        KXDebugLine() << "Error in host_statistics()";
        return;
    }
    m_current = *ticks;
    // On the first tick the previous sample is all zeros, so the result is the average since the
    // counters began, not the load of the last second.
    const std::optional<quint64> load = loadBetween(m_previous, m_current);
    if (!load)
        return;
    m_lastLoad = *load;
    if (*load > 100)
        return;
    m_bar->setValue(double(*load));
}

void Widget_Cpu::enterEvent(QEvent *event)
{
    // Refreshed first, because the height used for the geometry below is read from the tool tip
    // afterwards.
    m_toolTip->refresh();
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    // Starts 5 pixels above the strip's lower edge, so the two overlap and leave no gap.
    m_toolTip->setGeometry(origin.x() - 5, origin.y() + height() - 5, width() + 5, m_toolTip->height());
    m_toolTip->show();
    QFrame::enterEvent(event);
}

void Widget_Cpu::leaveEvent(QEvent *event)
{
    m_toolTip->hide();
    QFrame::leaveEvent(event);
}

KXCpuGaugeMaker cpuGaugeMaker()
{
    // The two functions let the title bar create the gauge and ask about its tool tip through
    // plain QWidget pointers. The second answers false for null or for any widget that is not a
    // Widget_Cpu.
    return {[](QWidget *titleBar) -> QWidget * { return new Widget_Cpu(titleBar); },
            [](QWidget *gauge) {
                auto *cpu = qobject_cast<Widget_Cpu *>(gauge);
                return cpu && cpu->isToolTipShow();
            }};
}
