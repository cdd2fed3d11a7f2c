#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include "kxUpgrade.h"

class KXDevParamWrap;
class KXDeviceLink;

/** Run-time record of one configured device.
 *  Holds the device's stored row (table TDevice); user name and password are kept in plain text here and
 *  stored enciphered by the device table. */
class DeviceIteminfo : public QObject
{
    Q_OBJECT
public:
    /** createConnections: whether the entry wires up its device signals (no effect on the stored row). */
    explicit DeviceIteminfo(bool createConnections = false, QObject *parent = nullptr);
    ~DeviceIteminfo() override;

    int m_nCheckState = 0;
    int m_nLoginType = 0;          ///< LoginType: 0 by address, other values by P2P ID
    int m_nFactoryType = 0;        ///< FactoryType: vendor type, 0 own devices, 3 ONVIF
    int m_nIDType = 0;             ///< IDType, stored only
    bool m_bHasP2PID = false;      ///< set whenever m_strP2PID is not empty
    bool m_bEncode = true;         ///< encode
    bool m_bVirtual = false;       ///< IsVirtualDevice
    bool m_bSupportFaceOP = false; ///< SupportFaceOP
    quint64 m_nDevID = 0;          ///< ID, given by the database
    quint64 m_nGroupID = 0;        ///< GroupID: the group that holds the device's channels
    int m_nChannelNum = 0;         ///< ChannelNum
    int m_nAnalogChNum = 0;        ///< analog channels of the device (the first channels)
    int m_nDevType = 0;            ///< device type: 4 an IP camera
    quint16 m_nPort = 0;           ///< Port: media port
    QString m_strName;             ///< Name
    QString m_strAddress;          ///< Address: IP address or domain
    QString m_strEquipmentType;    ///< EquipmentType
    QString m_strAgreementType;    ///< AgreementType
    QString m_strUser;             ///< User, plain
    QString m_strPassword;         ///< Password, plain
    QString m_strDeviceID;         ///< DeviceID
    QString m_strP2PID;            ///< P2PID

    static constexpr int kIpCameraType = 4;
    /** An IP camera (device type 4). */
    bool isIPCDevice() const { return m_nDevType == kIpCameraType; }
    /** The check for newer firmware on request: clears the automatic-check flag and sends the firmware
     *  information query of the kind the capabilities offer through the device object's handle; the FTP
     *  kind's answer comes back through FtpUpgradeData, the HTTP kind's with the device's reports (the
     *  capability wrapper's). Without a device object, a handle or capabilities nothing is sent. The
     *  argument is not used. */
    void upgradeDev(bool fromDeviceTable);

    /** The capability wrapper, set by the device model after the first login; null before. Not owned. */
    KXDevParamWrap *m_pDevParam = nullptr;
    /** The firmware-upgrade record; its kept answer is written by the title bar. */
    kxUpgrade m_upgrade;
    /** The device object, set by the device layer while it exists; null otherwise. Not owned. */
    KXDeviceLink *m_pLink = nullptr;
    /** Resets the device's connection after a change of the P2P network; nothing without a device object. */
    void resetP2PNet();

signals:
    /** An HTTP-kind firmware answer ("OldVersion", "NewVersion", "model", "message"); device-login mode. */
    void upgradeByDevLogin(QJsonObject info);
    /** An FTP-kind firmware answer. */
    void FtpUpgradeData(QJsonObject info);

protected:
    /** The answer of the FTP firmware information query (KXEvRemoteTest, test 626) becomes FtpUpgradeData. */
    void customEvent(QEvent *event) override;

    bool m_bCreateConnections = false;
};
