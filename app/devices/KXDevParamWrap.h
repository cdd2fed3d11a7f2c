#pragma once

/** What the shell asks of a device's capability wrapper, filled by the device model from the device's
 *  login answer. The device model implements it; a device entry holds one once the device has logged in.
 *  Thread: GUI thread. */
class KXDevParamWrap
{
public:
    virtual ~KXDevParamWrap() = default;

    /** An IP camera (device type 4). */
    virtual bool isIPCDevice() const = 0;
    /** A wireless, battery device. */
    virtual bool isWirelessDev() const = 0;
    /** Firmware upgrade offered over HTTP. */
    virtual bool isSupportHttpUpgrade() const = 0;
    /** Firmware upgrade offered over FTP. */
    virtual bool isSupportFtpUpgrade() const = 0;
    /** For an IP camera whether it has an SD card; true for other devices. */
    virtual bool isIPCSupportSDCard() const = 0;
    virtual bool isSupportIOAlarm() const = 0;
    virtual bool isSupportPir() const = 0;
};
