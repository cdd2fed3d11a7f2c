/*
 * Keeps the single dialog maker in a function-local static: empty until registration, replaced by
 * each later one.
 */
#include "KXDeviceUpdateDialog.h"

namespace {
KXDeviceUpdateDialogMaker &slot()
{
    static KXDeviceUpdateDialogMaker maker;
    return maker;
}
} // namespace

void registerDeviceUpdateDialogMaker(KXDeviceUpdateDialogMaker maker)
{
    slot() = std::move(maker);
}

const KXDeviceUpdateDialogMaker &deviceUpdateDialogMaker()
{
    return slot();
}
