/*
 * Turns the calls a log recorder receives into short texts in its entries list, in call order, so
 * that a test can compare texts instead of objects.
 */
#include "support/LogRecorder.h"

#include "devices/DeviceIteminfo.h"
#include "devices/kxItemData.h"

namespace kxdev_test {

// DelGroupOperation for a group named Hall adds DelGroup:Hall.
void LogRecorder::note(const char *writer, const kxItemData *item)
{
    entries << QStringLiteral("%1:%2").arg(QLatin1String(writer),
                                           item ? item->itemName() : QStringLiteral("-"));
}

void LogRecorder::DelDeviceOperation(DeviceIteminfo *device)
{
    entries << QStringLiteral("DelDevice:%1").arg(device ? device->m_strName : QStringLiteral("-"));
}

} // namespace kxdev_test
