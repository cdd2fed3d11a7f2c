#pragma once

#include <QJsonObject>
#include <QObject>

class DeviceIteminfo;

/** The firmware-upgrade state of one device entry, and the reading of the device's FTP-kind answer.
 *  All fields start zero or empty. GUI thread only. */
class kxUpgrade : public QObject
{
    Q_OBJECT
public:
    explicit kxUpgrade(QObject *parent = nullptr);
    ~kxUpgrade() override;

    /** Turns the device's answer to the FTP upgrade query (JSON text) into the FTP upgrade information
     *  object {"msgType": "getFtpUpgradeInfo", "data": {"NewFtpUpgradeFile": n}}, n being the answer's
     *  "status" as an integer, 0 when it has none that reads as one. Keeps it and returns a copy. */
    QJsonObject createData(const QString &answer);
    /** -1 when info is not FTP upgrade information (its "msgType" is not exactly "getFtpUpgradeInfo"),
     *  else its "data"."NewFtpUpgradeFile" (0 when missing). A value other than -1 and 0 offers newer
     *  firmware. */
    static int analysisData(const QJsonObject &info);

    quint8 m_nUpgradeKind = 0;     ///< 0 HTTP, 1 FTP
    quint8 m_bAutoCheck = 0;       ///< set while an answer counts as the automatic check's
    qint32 m_nFactoryType = 0;     ///< the entry's vendor type
    DeviceIteminfo *m_pItem = nullptr; ///< the entry that gets the answers; not owned
    QJsonObject m_ftpInfo;         ///< the object createData made last
    QJsonObject m_pendingInfo;     ///< an offer of the automatic check, kept until it is shown
};
