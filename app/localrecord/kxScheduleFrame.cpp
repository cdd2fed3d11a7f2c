#include "kxScheduleFrame.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int kCells = KXLocalRecordStrategy::kCellsPerDay;
constexpr int kDays = KXLocalRecordStrategy::kDays;
} // namespace

kxScheduleFrame::kxScheduleFrame(QWidget *parent)
    : QFrame(parent), m_dayLabels{QStringLiteral("Sun."), QStringLiteral("Mon."), QStringLiteral("Tue."),
                                  QStringLiteral("Wed."), QStringLiteral("Thu"),  QStringLiteral("Fri."),
                                  QStringLiteral("Sat.")}
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kScaleMargin, kScaleMargin, 0, 0);
    m_board = new kxScheduleBoard(3, this);
    m_board->setObjectName(QStringLiteral("ScheduleBoard"));
    layout->addWidget(m_board);
    connect(m_board, &kxScheduleBoard::ChangeSchedule, this, &kxScheduleFrame::ChangeScheduleReq);
}

void kxScheduleFrame::setData(const quint8 *plan)
{
    m_board->setData(plan, nullptr);
}

quint8 *kxScheduleFrame::getData()
{
    return m_board->getDataPointer();
}

void kxScheduleFrame::SetRecordType(int type)
{
    m_board->SetRecType(type == LocalScheduleAlarm ? LocalScheduleAlarm : LocalScheduleNormal);
}

void kxScheduleFrame::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(m_labelColour);
    const float columnWidth = float(width() - 31) / kCells;
    const float rowHeight = float(height() - 31) / kDays;
    for (int i = 0; i <= kCells; ++i) {
        const int x = int(i * columnWidth + kScaleMargin);
        if (i % 4 != 0) {
            painter.drawLine(x, 25, x, kScaleMargin);
            continue;
        }
        painter.drawLine(x, 20, x, kScaleMargin);
        if (i < kCells)
            painter.drawText(QPoint(x - 4, 15), QString::number(i / 2));
    }
    for (int r = 1; r <= kDays; ++r) {
        const int y = int(r * rowHeight + kScaleMargin);
        painter.drawText(QPoint(0, y - 5), m_dayLabels.at(r - 1));
        painter.drawLine(0, y, kScaleMargin, y);
    }
}
