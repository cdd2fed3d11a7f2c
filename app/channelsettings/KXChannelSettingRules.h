#pragma once

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>

/** The rules of the channel settings dialog that need no window: colour ranges, the device's
 * on-screen-display coordinates, name fields, time label formats and the recorders' light levels. */
namespace KXChannelSettingRules {

/** The device's coordinate space of the on-screen display. */
constexpr int kDeviceWidth = 704;
constexpr int kDeviceHeight = 576;
/** The long channel name the device takes when its NewNameFlag holds this value. */
constexpr int kLongNameFlag = 165;
/** Bytes of the name fields, their zero byte included. */
constexpr int kShortNameBytes = 40;
constexpr int kLongNameBytes = 128;

/** The colour sliders' maximum for a device (vendor type, device type) whose Chroma just read is chroma;
 *  formMaximum where the device keeps the form's range. */
int colourMaximum(int vendorType, int deviceType, int chroma, int formMaximum);

/** The UTF-8 of text cut to at most maxBytes bytes at the end of its last whole character. */
QByteArray cutUtf8(const QString &text, int maxBytes);

/** A device position (704 x 576 space) in a picture of size picture, and back; integer arithmetic, truncated
 *  toward zero, kept in 16 bits. */
QPoint toPicture(QPoint device, QSize picture);
QPoint toDevice(QPoint shown, QSize picture);

/** The Qt date-time pattern of the time label; empty for a date format outside 0-2 or a time format outside
 *  0-1. */
QString timeLabelPattern(int dateFormat, int timeFormat);

/** The recorders' light level list index of a flood light value (0 below 34, 1 to 66, 2 to 100, else 0). */
int lightLevelIndex(int floodLightValue);
/** The flood light value of a level list index: 40, 70 or 90; 10 for no item. */
int lightLevelValue(int index);

/** The top-left point of a label of size label clamped into a widget of size widget: negatives first to 0,
 *  then past the right or bottom edge back to it (so a label larger than the widget ends negative). */
QPoint clampLabel(QPoint point, QSize widget, QSize label);

/** The slider value a left press at x of a slider width pixels wide jumps to. */
int jumpValue(int minimum, int maximum, int x, int width);

} // namespace KXChannelSettingRules
