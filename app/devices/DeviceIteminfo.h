#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "DevRemoteRights.h"
#include "devicesdk/DeviceSdk.h"
#include "kxUpgrade.h"

class KXDevParamWrap;
class QDevDataEvent;
class QTimer;
class QWidget;
class WaitingDialog;
class devBase;
class kxChannelData;

/** Run-time record of one configured device: its stored row (table TDevice), its device object and
 *  capability wrapper, its login and connection state, its channel counts and its upgrade notices.
 *  User name and password are kept in plain text here and stored enciphered by the device table.
 *  The login mode (account or device login) is the settings' (KXAppSettings::loginType). The group tree,
 *  the real-device tree and the devices model are the ones KXItemSources hands over, the alarm list is
 *  the alarms subsystem's (KXAlarms): what is not there is not told. Thread: GUI thread only; SDK threads
 * reach the entry through posted events. */
class DeviceIteminfo : public QObject
{
    Q_OBJECT
public:
    /** createConnections: wire the capability wrapper and the entry's own signals now (CreateConnection);
     *  entries that only hold a stored row pass false. */
    explicit DeviceIteminfo(bool createConnections = false, QObject *parent = nullptr);
    /** Unregisters from the parameter worker and ends a waiting dialog. Does not log out (owners call
     *  logout first); a device object still there is destroyed without telling anyone. */
    ~DeviceIteminfo() override;

    /** The factory default password of the customer variant of feature flag 2. Used only to notice that
     *  an administrator still has it; never sent. */
    static constexpr const char *kPemraDefaultPassword = "61825394";
    static constexpr int kIpCameraType = 4;
    static constexpr int kWaitLimitMs = 30000;
    static constexpr int kStatusQueryDelayMs = 3000;

    /** The P2P kind words by login type (index 0 "ip"); variant words not chosen yet are empty, and a
     *  login of such a type is refused (the SDK does not know an empty kind). */
    static const QStringList &p2pWords();
    /** The OEM kind words; the login request always sends the first ("default"). */
    static const QStringList &oemWords();

    int m_nCheckState = 0;
    int m_nLoginType = 0;           ///< LoginType: index into p2pWords(); 0 by address
    int m_nFactoryType = 0;         ///< FactoryType: vendor type, 0 own devices, 3 ONVIF
    int m_nIDType = 0;              ///< IDType, stored only
    int m_nDevType = 0;             ///< device type the device object answers after a login: 4 an IP camera
    int m_nLinkState = 0;           ///< pushed to channel items: 0 connected, 1 logged out, 2 failed or lost
    int m_nConnectStatus = 0;       ///< last connection status code, 0 to 14
    int m_nMainStreamLimit = 0;     ///< main streams that may be previewed at once
    bool m_bHasP2PID = false;       ///< set whenever m_strP2PID is not empty
    bool m_bOnline = false;         ///< logged in
    bool m_bEncode = true;          ///< encode
    bool m_bVirtual = false;        ///< IsVirtualDevice: never logs in
    bool m_bQueryInfo = false;      ///< the next successful login runs the device-information query
    bool m_bLoggedInBefore = false; ///< a login succeeded once; later failures count as second logins
    bool m_bLimitMainStream = false;
    bool m_bOfflinePublished = true; ///< the trees already show the device offline
    bool m_bSupportFaceOP = false;   ///< SupportFaceOP
    bool m_bSupportPicPlayBack = false;
    bool m_bAnalogKnown = false; ///< m_nAnalogChNum was learnt from a login of this run
    quint64 m_nDevID = 0;        ///< ID, given by the database
    quint64 m_nGroupID = 0;      ///< GroupID: the group that holds the device's channels
    int m_nChannelNum = 0;       ///< ChannelNum
    int m_nAnalogChNum = 0;      ///< analog channels learnt at the last login (the first channels)
    quint16 m_nPort = 0;         ///< Port: media port
    QString m_strName;           ///< Name
    QString m_strAddress;        ///< Address: IP address or domain
    QString m_strEquipmentType;  ///< EquipmentType
    QString m_strAgreementType;  ///< AgreementType
    QString m_strUser;           ///< User, plain
    QString m_strPassword;       ///< Password, plain
    QString m_strDeviceID;       ///< DeviceID
    QString m_strDdnsAddr;       ///< DDNS server sent with ID logins
    QString m_strP2PID;          ///< P2PID
    QString m_strLastLogin;      ///< "yyyy-MM-dd hh:mm:ss" of the last successful login

    /** The device object: created by login, destroyed by logout; null otherwise. Owned. */
    devBase *m_pDev = nullptr;
    /** The capability wrapper, a child made by CreateConnection; null before. */
    KXDevParamWrap *m_pParamWrap = nullptr;
    QJsonObject m_jsonLoginRsp; ///< the login answer of the device object
    QJsonObject m_jsonFaceLink; ///< the last face-link status message
    /** The face parameter channel is open: it comes up after the login, and face requests sent before it are lost. */
    bool faceLinkUp() const;
    kx_session_handle m_pFaceAlarmSession = nullptr;
    kx_session_handle m_pFaceParamSession = nullptr;
    /** Talk to the device; opened by the live view, closed by it or by logout. */
    kx_session_handle m_pTalkSession = nullptr;
    /** The device's own channel items in device-login mode (children of the entry). */
    QList<kxChannelData *> m_lstChannels;
    /** Face groups by group id ("Name", "Id", "Policy", ...), added faces by name, and whether the group
     *  configuration has arrived: all filled by the face service. */
    QMap<qint64, QJsonObject> m_mapFaceGroups;
    QMultiMap<QString, qint64> m_mapAddedFaces; ///< several faces may share a name
    bool m_bFaceGroupCfg = false;
    /** Set while the device is open in the face page (by that page); device deletion asks first. */
    bool m_bOpenFaceIDOP = false;
    int m_nUpgradeState = 0; ///< 0 not checked, 1 new firmware offered, 2 checked
    int m_nRelayMode = 0;    ///< 1 after the status "relay mode", 0 after logout
    /** The firmware-upgrade record; the kept offer of an automatic check is its m_pendingInfo. */
    kxUpgrade m_upgrade;

    /** Wires the entry once (a second call does nothing): the capability wrapper and its signals, and in
     *  account mode FtpUpgradeData to recvFtpUpgradeInfo. */
    void CreateConnection();

    /** Starts a login: nothing when online, virtual or already connecting. queryInfo runs the device
     *  query after the next success; id replaces the stored P2P ID of an ID login when not empty. The
     *  statuses arrive as events. */
    void login(bool queryInfo, const QString &id = QString());
    /** The login request of login(_, id): the credentials, the address or P2P ID, the media port and
     *  the kind words. It holds the password in clear: never log it. */
    QJsonObject loginRequest(const QString &id) const;
    /** Stops the device's sessions (upgrade query, face, talk), tells the cells and windows
     *  (DevLogout(id, -1)), destroys the device object and shows the device offline. Clears the online
     *  mark so that the next login logs in again. */
    void logout();
    /** An administrator that still has the factory default password (feature flags 2, 79, 81). */
    bool IsDefaultPwd() const;
    bool isP2pLogin() const { return m_nLoginType >= 2 && m_nLoginType <= 5; }
    bool isIPCDevice() const { return m_nDevType == kIpCameraType; }
    bool isSupportVideoZoom() const { return m_nFactoryType == 0 || m_nFactoryType == 3; }
    /** True after a final refusal: codes 5, 6, 8, 9, 11, 12. */
    bool isNeedCloseAutoLogin() const;
    /** Resets the device's connection after a change of the P2P network; nothing without a device object. */
    void resetP2PNet();
    /** With inOut true on entry, tells the cells of channel chNo first; then answers through inOut
     *  whether the device still had streams. Nothing without a device object. */
    void delChannel(quint64 chNo, bool &inOut);
    bool sendFaceParam(const char *data, int length);

    /** What the account logged in with may do, by the stored login answer (all zero before a login). */
    DevRemoteRights getDevRemoteRights() const;

    /** Channel state: 2 online, 6 asleep, -1 offline or unknown, other values lost. */
    int getChState(int ch) const;
    /** Device-login mode: the own channel items of channel ch, or all for -1. */
    void getChsForDev(QList<kxChannelData *> &out, int ch) const;
    kxChannelData *getDevRemoteChannel(int index) const;
    /** Adapts the channels to a new total count; a count of 0 or less is no information and changes
     *  nothing. */
    void updateGroupChannels(int count);
    /** Device-login mode: brings the own channel items of channel ch (-1 all) up to date as the group
     *  tree does for its items, then tells the live view to open the channels once connected. */
    void updateChannelsStates(int ch, int flagsOnly, bool byChannelState);
    /** The record state of channel ch by the capability wrapper; -1 when unknown. */
    int recordState(int ch) const;
    /** Gives a channel item of this device its state: by the channel's own state with byChannelState,
     *  else the link state. flagsOnly changes only the online flag and the record state. */
    void pushChannelState(kxChannelData *channel, bool byChannelState, int flagsOnly) const;

    /** Manual firmware check: clears the automatic flag, sends the query and, when it went out, waits
     *  (modal) for the answer or the time-out. The argument is not used. */
    void upgradeDev(bool fromDeviceTable);
    /** Shows the kept offer of the automatic check; false when there is none. */
    bool ishasUpgrade();
    /** Tells the device to upgrade: true the FTP offer (320), false the HTTP offer (361). */
    void upgradeDevice(bool confirm);
    void recvUpgradeInfo(QJsonObject info);

    /** The default name of channel ch ("Channel n" or "IP channel n" by the analogue count). */
    QString defaultChannelName(int ch) const;
    /** The name of a group-tree channel item the entry makes: "<default name>_<device name>". */
    QString groupChannelName(int ch) const;

    static int Sortline;
    /** Set once any device that supports face alarms has logged in. */
    static bool b_supportFaceAlarm;
    static bool AscendingtoData(const DeviceIteminfo *a, const DeviceIteminfo *b);
    static bool DescendingtoData(const DeviceIteminfo *a, const DeviceIteminfo *b);

public slots:
    void queryDevStatusReq();
    void addHddAlarm(QJsonObject Data);
    void startWaitForDialg(QWidget *pParent);
    void stopWaitForDialg();
    void recvFtpUpgradeInfo(QJsonObject info);
    void queryDevInfo();

signals:
    void updateChannelNumAndDevType(DeviceIteminfo *entry, bool changed);
    void sendConnectStatus(int status, bool secondLogin, int type);
    void webConnectstatus(int status);
    /** A binary report of the device; data is borrowed until the emission returns. */
    void AlarmRptSgl(quint16 type, void *data, unsigned length);
    void openPreviewForDevLogin(int ch);
    void DevLogout(quint64 devId, int ch);
    /** An HTTP-kind firmware answer ("OldVersion", "NewVersion", "model", "message"); device-login mode. */
    void upgradeByDevLogin(QJsonObject info);
    void updateProcessBar(QJsonObject progress);
    void updateFloodLightBtnStatus(QJsonObject status);
    /** An FTP-kind firmware answer. */
    void FtpUpgradeData(QJsonObject info);
    void devLoginCancel(void *device);
    /** logout has ended the device's connection (or the login that was running). */
    void loggedOut();
    void faceLinkStatus(QJsonObject status);
    /** A face or web message of the device; event is borrowed until the emission returns. */
    void faceWebParam(QDevDataEvent *event);
    void supportFaceAlarm();

protected:
    void customEvent(QEvent *event) override;

private:
    void onConnectStatus(const QString &text);
    /** Feature flag 2: the registry drops its other device-login entry once this handler has returned. */
    void discardOtherDevLogin();
    void onLoggedIn();
    void onConnectionFailed(const QString &text);
    void onDeviceInfo(const QByteArray &text);
    void onFaceMessage(QDevDataEvent *event);
    void onFaceAlarm(QDevDataEvent *event);
    void renameDefaultChannels(int oldAnalogCount);
    void publishOffline();
    void isConflict(const QString &p2pId, bool &changed);
    void showUpgradeDialog(bool ftp, bool info, const QStringList &labels, const QString &infoText);
    void postSimple(int command, int subCommand);

    bool m_bCreateConnections = false; ///< CreateConnection has run
    QPointer<WaitingDialog> m_pWaitDlg;
    QTimer *m_pWaitTimer = nullptr;
    QTimer *m_pStatusTimer = nullptr;
};
