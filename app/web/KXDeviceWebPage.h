#pragma once

#include <QString>

class DeviceIteminfo;

/** What the shell asks of the page that shows a device's own configuration pages (page kind
 *  KXPage::RemoteSetting). The web page implements it; the shell finds it on the page with dynamic_cast.
 *  Thread: GUI thread. */
class KXDeviceWebPage
{
public:
    virtual ~KXDeviceWebPage() = default;

    /** Binds the page to a device (not owned). */
    virtual void setDev(DeviceIteminfo *device) = 0;
    /** Loads the device's web start page once; ignored when already started or without a device. */
    virtual void startPage(int page, QString companyName, QString language) = 0;
    /** Closes the page's JSON request handle on the device. */
    virtual void closeJsonHandle() = 0;
    /** Stops the device sessions the page opened (remote test, upgrade, live picture). */
    virtual void CloseAllStream() = 0;
};
