#pragma once

#include <QJsonObject>
#include <QObject>

class DeviceIteminfo;
class KXDevParamWrap;
class devBase;

/** The firmware-upgrade state of one device entry, and the reading of the device's FTP-kind answer.
 *  All fields start zero or empty. GUI thread only. */
class kxUpgrade : public QObject
{
    Q_OBJECT
public:
    explicit kxUpgrade(QObject *parent = nullptr);
    ~kxUpgrade() override;

    static constexpr int kHttpKind = 0;
    static constexpr int kFtpKind = 1;
    /** The firmware information query of the FTP kind: a remote test of this number. */
    static constexpr int kFtpInfoTest = 626;
    /** The firmware information query of the HTTP kind: this simple command and sub-command. */
    static constexpr int kHttpInfoCommand = 890;
    static constexpr int kHttpInfoSubCommand = 615;

    /** The upgrade kind a device offers by its capabilities: kHttpKind, kFtpKind, or -1 for none (and
     *  without capabilities). */
    static int kindOf(const KXDevParamWrap *capabilities);
    /** Sends the firmware information query of kind to the device object's device, through the qt_* dispatch:
     *  HTTP, simple command 890/615, answered with the device's reports; FTP, remote test 626 with "{}",
     *  replacing a running one, whose answer text is posted to receiver as KXEvRemoteTest (a QDevDataEvent
     *  with the test number first). Keeps kind as m_nUpgradeKind.
     *  Returns whether the query was sent: false without a device object, a device handle or a known kind. */
    bool upgradeDev(devBase *device, int kind, QObject *receiver);
    /** The check after a login: sets the automatic-check flag, then sends the query as upgradeDev does.
     *  Returns whether it was sent. */
    bool autoCheckFtpUpgrade(devBase *device, int kind, QObject *receiver);
    /** Forgets the running FTP query: an answer that still comes is dropped. */
    void closeSession();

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

private:
    void *m_session = nullptr; ///< the running FTP query's registration; null when none
};
