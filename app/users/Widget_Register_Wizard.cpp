/*
 * Paints the registration progress line by hand: rows of dots, two step icons and two captions,
 * placed from the current widget size and coloured from two settings flags and m_step. The pen
 * carries the progress: it starts in the accent colour and turns pale once drawing has passed the
 * icon of the current step, so the drawing order matters.
 */
#include "Widget_Register_Wizard.h"

#include <QPainter>
#include <QPixmap>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettings.h"
#include "widgets/ResFun.h"

namespace {

void drawDots(QPainter &painter, int count, int fromX, double y)
{
    for (int i = 0; i < count; ++i)
        painter.drawPoint(QPointF(fromX + 6 * i, y));
}

QPixmap icon(const char *name)
{
    return QPixmap(ResFun::GetPngResUrlByName(QString::fromLatin1(name), true));
}

} // namespace

void Widget_Register_Wizard::paintEvent(QPaintEvent *)
{
    const KXAppSettings *settings = KXAppSettings::instance();
    // Flag 66 wins over flag 80. Flag 80 alone changes the dots and background but not the
    // captions, which look at green only.
    const bool green = settings->flag(66);
    QColor accent(94, 165, 210), background(213, 230, 239);
    if (green) {
        accent = QColor(0, 180, 80);
        background = QColor(211, 229, 218);
    } else if (settings->flag(80)) {
        accent = QColor(0, 180, 80);
        background = QColor(129, 130, 132);
    }
    const int w = width(), h = height();
    QPainter painter(this);
    painter.fillRect(rect(), background);
    const double lineY = 0.44 * h;
    // The width left beside the two 44-pixel icons is shared 140:272:140 among three rows, at 6
    // pixels a dot. Width 640 gives 23 and 45 dots; at 88 or less no dots are drawn.
    const int shortRow = (140 * w - 12320) / 3312;
    const int longRow = (272 * w - 23936) / 3312;
    const int x1 = (140 * w) / 640, x2 = (460 * w) / 640, iconY = (28 * h) / 100;
    QPen pen(accent, 2);
    painter.setPen(pen);
    drawDots(painter, shortRow, 4, lineY);
    // The initial step of -1 skips both icons and the long row.
    if (m_step == 0 || m_step == 1) {
        const bool first = m_step == 0;
        painter.drawPixmap(QRect(x1, iconY, 44, 32), icon(first ? "login/ongoing" : "login/finished"));
        if (first)
            painter.setPen(QPen(QColor(243, 246, 247), 2));
        drawDots(painter, longRow, x1 + 48, lineY);
        painter.drawPixmap(QRect(x2, iconY, 44, 32), icon(first ? "login/unfinished" : "login/ongoing"));
        if (!first)
            painter.setPen(QPen(QColor(243, 246, 247), 2));
    }
    drawDots(painter, shortRow, x2 + 48, lineY);

    QFont font = painter.font();
    font.setWeight(75);
    painter.setFont(font);
    const QColor caption = green ? QColor(0, 180, 80) : QColor(59, 146, 201);
    const int top = (60 * h) / 100, height = (40 * h) / 100;
    painter.setPen(caption);
    painter.drawText(QRect(0, top, w / 2, height), Qt::AlignCenter, LoadStringFromID(944));
    painter.setPen(m_step == 0 ? (green ? QColor(122, 153, 135) : QColor(159, 195, 214)) : caption);
    painter.drawText(QRect(w / 2 + 1, top, w / 2, height), Qt::AlignCenter, LoadStringFromID(945));
}
