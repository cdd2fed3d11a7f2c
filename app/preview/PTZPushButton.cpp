/*
 * Draws one slice of a picture as a disc and turns mouse presses and releases on it into command
 * codes. Both handlers ask zoneAt what lies under the pointer, swap the slice shown and pass the
 * code to emitCode, which sends the signal. The code in m_pressedCode links a press to its
 * release.
 */
#include "PTZPushButton.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

#include <cmath>

#include "settings/KXDebugLog.h"

namespace {

// Sines of the sector limits (0.375 and 1.125 radian): the horizontal and diagonal sectors are 43 degrees
// wide, the vertical ones 51.
constexpr double kLowSine = 0.36627252908604757;
constexpr double kHighSine = 0.9022675940990952;
constexpr double kCentreRadiusSquared = 400.0;

// The auto-scan toggle is one for the whole program: a second disc (the fisheye window's) continues it.
bool s_autoScanStart = true;

} // namespace

PTZPushButton::PTZPushButton(QWidget *parent)
    : QWidget(parent), m_styleTemplate(QStringLiteral("QWidget{border-image:url(%1) %2;}"))
{}

void PTZPushButton::setBorderImage(const QString &path, const int &size)
{
    const QImage image(path);
    m_imagePath = path;
    KXDebugLog::write("height = %d width = %d", image.height(), image.width());
    if (size <= 0)
        return;
    // Each entry holds the margins around one square. A 1500 x 150 picture with size 150 gives ten
    // slices, the fourth being "0 900 0 450". A picture that fails to load has no rows, so no
    // slice is added.
    const int rows = image.height() / size;
    const int columns = image.width() / size;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c)
            m_slices << QStringLiteral("%1 %2 %3 %4")
                            .arg(size * r)
                            .arg(image.width() - size * (c + 1))
                            .arg(image.height() - size * (r + 1))
                            .arg(size * c);
    }
    showSlice(0);
}

int PTZPushButton::zoneAt(double w, double h, double x, double y)
{
    const double cx = 0.5 * w;
    const double cy = 0.5 * h;
    const double dx = std::fabs(x - cx);
    const double dy = std::fabs(y - cy);
    const double d = dx * dx + dy * dy;
    if (d < kCentreRadiusSquared)
        return kAutoScan;
    // On a 150 x 150 disc the ring lies between radius 50 and 75. The point (135, 75) has d = 3600
    // and m = 0, which gives 3, while (110, 75) is only 35 pixels out and gives no zone.
    if (!(d > (cx - 25) * (cy - 25) && d < 0.25 * w * h))
        return kNoZone;
    const double m = dy / std::sqrt(d);
    const bool up = y<cy, down = y> cy, left = x<cx, right = x> cx;
    const bool diagonal = kLowSine < m && m < kHighSine;
    if (right && m < kLowSine)
        return 3;
    if (up && right && diagonal)
        return 2;
    if (up && m > kHighSine)
        return 1;
    if (up && left && diagonal)
        return 9;
    if (left && m < kLowSine)
        return 8;
    if (down && left && diagonal)
        return 7;
    if (down && m > kHighSine)
        return 6;
    if (!(m > kLowSine))
        return kNoZone;
    if (down && right && m < kHighSine)
        return 4;
    return kNoZone;
}

void PTZPushButton::showSlice(int index)
{
    if (index < 0 || index >= m_slices.size())
        return;
    m_shown = index;
    setStyleSheet(m_styleTemplate.arg(m_imagePath, m_slices.at(index)));
}

void PTZPushButton::emitCode(int code, bool pressed)
{
    emit posPtzCurise(code, pressed);
    // The flip comes after the signal, so a centre press sends the old value and the next one the
    // opposite. A direction's start and stop flip it twice, which leaves it as it was.
    s_autoScanStart = !s_autoScanStart;
}

void PTZPushButton::mousePressEvent(QMouseEvent *event)
{
    const int code = zoneAt(width(), height(), event->localPos().x(), event->localPos().y());
    if (code == kNoZone)
        return;
    showSlice(code);
    // The centre is not recorded, because its release sends no stop.
    m_pressedCode = code == kAutoScan ? kNoZone : code;
    emitCode(code, code == kAutoScan ? s_autoScanStart : true);
}

void PTZPushButton::mouseReleaseEvent(QMouseEvent *event)
{
    const int code = zoneAt(width(), height(), event->localPos().x(), event->localPos().y());
    const int started = m_pressedCode;
    m_pressedCode = kNoZone;
    if (code == kNoZone) {
        // A release off the zones still ends the movement its press started; else the camera keeps going.
        showSlice(0);
        if (started != kNoZone)
            emitCode(started, false);
        return;
    }
    showSlice(0);
    if (code == kAutoScan)
        return;
    emitCode(code, false);
}

void PTZPushButton::paintEvent(QPaintEvent *event)
{
    // A plain QWidget subclass with its own paintEvent shows its style sheet's border image only
    // if it draws PE_Widget itself.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    QWidget::paintEvent(event);
}
