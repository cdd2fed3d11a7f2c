/*
 * Paints a flat bar in three layers: the track, the fill from the left edge and the divider lines
 * on top. The setters only store numbers and schedule a repaint; the sizes and the track colour
 * are worked out anew in each paintEvent.
 */
#include "myProgressBar1.h"

#include <QLinearGradient>
#include <QPainter>

#include "settings/KXAppSettings.h"

myProgressBar1::myProgressBar1(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("myProgressBar1"));
}

void myProgressBar1::setValue(double value)
{
    m_value = value;
    update();
}

void myProgressBar1::setRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    update();
}

void myProgressBar1::initVariables()
{
    m_minimum = 0;
    m_maximum = 100;
    m_value = 0;
    update();
}

QList<int> myProgressBar1::dividerPositions(int width)
{
    QList<int> positions;
    const int step = width / 10;
    // A width below 10 gives step 0, with which the loop would never end.
    if (width <= 0 || step <= 0)
        return positions;
    int x = 0;
    // Width 70 gives 7, 14 up to 70, ten lines; width 75 also has step 7 and ends with 70 and 77,
    // eleven lines.
    do {
        x += step;
        positions << x;
    } while (x < width);
    return positions;
}

QColor myProgressBar1::trackColour()
{
    struct Variant
    {
        int flag;
        QColor colour;
    };
    static const Variant kVariants[] = {
        {KXAppSettings::customerCrimsonStyle, QColor(190, 42, 66)},
        {KXAppSettings::customerGreenStyle, QColor(141, 217, 175)},
        {KXAppSettings::customerDarkStyle, QColor(65, 67, 69)},
    };
    if (const KXAppSettings *settings = KXAppSettings::instance()) {
        // The first flag that is set wins, so the table's order decides.
        for (const Variant &variant : kVariants) {
            if (settings->flag(variant.flag))
                return variant.colour;
        }
    }
    return QColor(80, 183, 250);
}

void myProgressBar1::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColour());
    painter.drawRect(0, 0, width(), height());

    const double span = m_maximum - m_minimum;
    // An empty range draws no fill and avoids dividing by zero. With range 0 to 100, value 25 and
    // width 70 the fill is 17.5 pixels wide.
    if (span > 0) {
        QLinearGradient gradient(0, 0, width(), 0);
        for (double stop : {0.0, 0.5, 1.0})
            gradient.setColorAt(stop, QColor(255, 210, 55));
        painter.setBrush(gradient);
        painter.drawRect(QRectF(0, 0, width() / span * m_value, height()));
    }

    QPen divider(Qt::black);
    // Width 0 is a cosmetic pen: one pixel under any scaling.
    divider.setWidth(0);
    painter.setPen(divider);
    painter.setBrush(Qt::NoBrush);
    for (int x : dividerPositions(width()))
        painter.drawLine(x, 0, x, height());
}
