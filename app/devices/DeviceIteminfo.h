#pragma once

#include <QObject>
#include <QString>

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

    /** The capability wrapper, set by the device model after the first login; null before. Not owned. */
    KXDevParamWrap *m_pDevParam = nullptr;
    /** The device object, set by the device layer while it exists; null otherwise. Not owned. */
    KXDeviceLink *m_pLink = nullptr;
    /** Resets the device's connection after a change of the P2P network; nothing without a device object. */
    void resetP2PNet();

protected:
    bool m_bCreateConnections = false;
};
