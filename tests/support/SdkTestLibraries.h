// The SDK layers started for a test binary as the program starts them, with the player's GUI-thread tasks
// run on the Qt event loop. Header only: each test binary includes it in its main.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <kxnet.h>
#include <kxonvif.h>
#include <kxplay.h>

#include "devicesdk/DeviceSdk.h"

namespace kxtest {

/** Starts the network client, the player (4 decoder threads) and the ONVIF client with its dispatch adapter
 *  for the lifetime of the object; create it after the QApplication. */
class SdkTestLibraries
{
public:
    SdkTestLibraries()
    {
        KXNetInit();
        KXPlayInitPlayLib(4, 0, nullptr);
        KXOnvifInit();
        kxdevicesdk::installOnvifAdapter();
        KXPlaySetGuiDispatcher(&dispatchToGui, nullptr);
    }
    ~SdkTestLibraries()
    {
        KXPlayDeinitPlayLib();
        KXNetRelease();
        kxdevicesdk::releaseOnvifAdapter();
        KXPlaySetGuiDispatcher(nullptr, nullptr);
    }
    SdkTestLibraries(const SdkTestLibraries &) = delete;
    SdkTestLibraries &operator=(const SdkTestLibraries &) = delete;

private:
    static void dispatchToGui(KXPlayGuiTask task, void *argument, void *)
    {
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [task, argument] { task(argument); }, Qt::QueuedConnection);
    }
};

} // namespace kxtest
