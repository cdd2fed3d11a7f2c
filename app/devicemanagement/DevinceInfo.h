#pragma once

#include <QMetaType>
#include <QString>

/** One device found by a LAN search, and the network change that is sent for it. The search tab owns
 *  these; the network settings dialog edits one in place. */
struct DevinceInfo
{
    QString ip;
    QString originalIp; ///< the address before the network settings dialog changed it
    QString p2pId;
    QString mac;
    QString dns1;
    QString dns2;
    QString version;
    QString name;
    QString netmask;
    QString gateway;
    QString user;     ///< entered for the network change; never logged
    QString password; ///< entered for the network change; never logged
    QString networkMode;
    quint16 mediaPort = 0;
    quint16 webPort = 0;
    quint16 protocolType = 0; ///< vendor type of the protocol choice when the result arrived
    qint32 channelNum = 0;
    qint32 analogChannelNum = 0;
    quint64 deviceType = 0;
};
using DEV_INFO_S = DevinceInfo;
Q_DECLARE_METATYPE(DevinceInfo *)
