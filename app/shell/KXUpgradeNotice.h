#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class DeviceIteminfo;
class SSToolButton;
struct KXDeviceUpdateRequest;

/** The title bar's upgrade button in device-login mode: lights up when the device's automatic check
 *  offers newer firmware, and on a click shows the kept offer or asks the device again. Answers come from
 *  the device entry's two signals; dialogs open through the firmware dialog maker that device management
 *  registers. GUI thread only. */
class KXUpgradeNotice : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kNormalPicture = "home/Header/Upgrade";
    static constexpr const char *kOfferPicture = "home/Header/Upgrade_on";

    /** Takes over button (shown or hidden by the rule of isButtonShown) for device; neither is owned. */
    KXUpgradeNotice(SSToolButton *button, DeviceIteminfo *device, QObject *parent);

    /** The button is shown for a device with a capability object that is not an IP camera and offers
     *  firmware upgrade over HTTP or FTP. */
    static bool isButtonShown(const DeviceIteminfo *device);
    /** The button's current picture name. */
    QString picture() const { return m_picture; }

public slots:
    void updateDevice();
    void recvUpdateInfo(const QJsonObject &info);
    void recvFtpUpdateInfo(const QJsonObject &info);

private:
    bool ignored() const;
    void setPicture(const char *name);
    /** Shows request; an offer gets the device's confirm/cancel and its progress. */
    void showDialog(KXDeviceUpdateRequest &request) const;

    QPointer<SSToolButton> m_button;
    QPointer<DeviceIteminfo> m_device;
    QString m_picture;
};
