/*
 * Stateless conversions between device values and what the channel settings show: colour limits,
 * name length, label positions, time patterns, light levels and slider jumps. Each function
 * depends on its arguments and fixed constants alone.
 */
#include "KXChannelSettingRules.h"

namespace KXChannelSettingRules {

int colourMaximum(int vendorType, int deviceType, int chroma, int formMaximum)
{
    // Decides before the device type is looked at; chroma counts only for device type 1.
    if (vendorType == 1)
        return 63;
    switch (deviceType) {
    case 0:
        return 63;
    case 1:
        return chroma == 1 ? 255 : chroma == 0 ? 63 : 100;
    case 3:
    case 4:
    case 6:
        return 255;
    default:
        return formMaximum;
    }
}

QByteArray cutUtf8(const QString &text, int maxBytes)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes)
        return bytes;
    // This indexes the first byte that is cut off. For "aé" (61 C3 A9) and a limit of 2 it is A9,
    // a continuation byte, so the end moves to C3 and only "a" remains.
    int end = maxBytes;
    // Back off over continuation bytes to the lead byte of the character that does not fit whole.
    while (end > 0 && (uchar(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return bytes;
}

QPoint toPicture(QPoint device, QSize picture)
{
    // Multiplying before the integer division keeps precision that dividing first would lose.
    return QPoint(quint16(picture.width() * device.x() / kDeviceWidth),
                  quint16(picture.height() * device.y() / kDeviceHeight));
}

QPoint toDevice(QPoint shown, QSize picture)
{
    if (picture.width() <= 0 || picture.height() <= 0)
        return QPoint();
    return QPoint(quint16(shown.x() * kDeviceWidth / picture.width()),
                  quint16(shown.y() * kDeviceHeight / picture.height()));
}

QString timeLabelPattern(int dateFormat, int timeFormat)
{
    static const char *const kDates[] = {"MM-dd-yyyy", "yyyy-MM-dd", "dd-MM-yyyy"};
    static const char *const kTimes[] = {" HH:mm:ss", " hh:mm:ss AP"};
    if (dateFormat < 0 || dateFormat > 2 || timeFormat < 0 || timeFormat > 1)
        return QString();
    return QLatin1String(kDates[dateFormat]) + QLatin1String(kTimes[timeFormat]);
}

int lightLevelIndex(int floodLightValue)
{
    // 34 to 66 gives 1, 67 to 100 gives 2, anything else 0.
    if (floodLightValue < 34 || floodLightValue > 100)
        return 0;
    return floodLightValue <= 66 ? 1 : 2;
}

int lightLevelValue(int index)
{
    static const int kValues[] = {40, 70, 90};
    return index >= 0 && index < 3 ? kValues[index] : 10;
}

QPoint clampLabel(QPoint point, QSize widget, QSize label)
{
    QPoint p(qMax(0, point.x()), qMax(0, point.y()));
    // The far edge is applied last and wins: a label 120 wide in a widget 100 wide lands at x =
    // -20.
    if (p.x() > widget.width() - label.width())
        p.setX(widget.width() - label.width());
    if (p.y() > widget.height() - label.height())
        p.setY(widget.height() - label.height());
    return p;
}

int jumpValue(int minimum, int maximum, int x, int width)
{
    if (width <= 0)
        return minimum;
    // The fraction is cut off: range 0 to 255, x 50 and width 100 give 127.5, returned as 127.
    return int(minimum + double(x) / double(width) * double(maximum - minimum));
}

} // namespace KXChannelSettingRules
