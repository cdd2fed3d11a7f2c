#pragma once

#include <QJsonArray>
#include <QPoint>
#include <QStringList>

#include <memory>

#include "widgets/Widget_DialogBase.h"

class KXComboBox;
class KXDevForCMSLogins;
class KXUser;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QStackedWidget;
class QTimer;
class SSToolButton;

/** The login dialog's content, account road: a remembered or typed account name, its password (refilled
 *  only from the remembered stored-password form while "remember" was ticked), the two login flags and the
 *  forgot-password link for the super user. Ends its frame with 1 after a successful login, -1 from the
 *  close button. GUI thread only. */
class Widget_UserLogin : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** switchUser: opened from the running client to change the account. */
    Widget_UserLogin(QWidget *parent, bool switchUser);
    ~Widget_UserLogin() override;

    void setDefaultFouce();
    /** With true shows the device page (when one exists); false does nothing. */
    void lastLoginByDevice(bool byDevice);
    bool IsAutoLogin() const;
    QStackedWidget *GetStackWidget() const { return m_stack; }
    /** The P2P device ID of the running device login, from a remembered login or the exchange; else empty. */
    QString realP2PID() const { return m_strRealP2PID; }

public slots:
    void loginResponse();
    void AccountloginResponse();
    void cancelResponse();
    void openUrl(const QString &url);
    void ShowpassWord();
    void OnAccountNameChange(const QString &name);
    void OnAccountPwdEdit(const QString &text);
    void OnPwdReset(ResultType result, QObject *object);
    void OnUserComboxIndexChange(int index);
    void removeItemRspForUser(qint64 id);

    // Device page: one device logged in to directly, by address or P2P device ID.
    void DeviceloginResponse();
    void OnLoginTypeChange();
    void OnDevComboxIndexChange(int index);
    void removeItemRspForDev(qint64 id);
    void OnTimeOut();
    void OnLoginTimeOut(bool bCancel);
    void recvDevConnectStatus(int status, bool secondLogin, int Logintype);
    // Forced change of a device's factory default password (Widget_UserLoginChangePwd.cpp).
    void OnDevLoginCancel(void *b);
    void recieveChangepwd(QString pwd);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void buildWidgets();
    void InitText();
    void CreatConnection();
    void Init();
    void FillPassword();
    void setUser(KXUser *user);

    // Device page (Widget_UserLoginDevice.cpp).
    QWidget *buildDevicePage();
    void connectDevicePage();
    void initDevicePage();
    /** Starts a device-login slot: its statuses come to recvDevConnectStatus. */
    void startDevLogin(class DeviceIteminfo *slot, const QString &id);
    /** Asks the exchange service for the real P2P ID of a short one; the answer may start the login. */
    void getRealP2PID(const QString &id);
    void onExchangeFinished(QNetworkReply *reply);
    void setDeviceFieldsEnabled(bool enabled);
    void rememberDevLogin(int loginType);
    void onDevUsersAnswer(int result, const char *answer);
    void onDevUsersSet(int result);

    QPoint m_dragPos;
    bool m_bDragging = false;
    QAction *m_pAccountPwdAction = nullptr;
    std::unique_ptr<KXUser> m_ownUser; ///< the account m_pUser points at when the dialog read it itself
    KXUser *m_pUser = nullptr;
    bool m_bPwdEdited = false;
    bool m_bPwdReset = false;
    int m_nPwdCursor = -1;
    bool m_bSwitchUser = false;
    QStringList m_userNames;

    QStackedWidget *m_stack = nullptr;
    QPushButton *m_LBtnAcountLogin = nullptr;
    QPushButton *m_LBtnDeviceLogin = nullptr;
    SSToolButton *m_pBtnClose = nullptr;
    KXComboBox *m_EdtAccountName = nullptr;
    QLineEdit *m_EdtAccountPwd = nullptr;
    QLabel *m_pLabTips = nullptr;
    QCheckBox *m_pChkRememberPwd = nullptr;
    QCheckBox *m_pChkAutoLogin = nullptr;
    QPushButton *m_pBtnAccountLogin = nullptr;
    QLabel *m_LabForgotPwd = nullptr;

    KXComboBox *m_EdtDeviceIP = nullptr;
    QLineEdit *m_EdtDevicePort = nullptr;
    QLineEdit *m_EdtDeviceName = nullptr;
    QLineEdit *m_EdtDevicePwd = nullptr;
    QAction *m_pDevicePwdAction = nullptr;
    QCheckBox *m_pChkRemeber = nullptr;
    QLabel *m_pLabDevTips = nullptr;
    QPushButton *m_pBtnDeviceLogin = nullptr;
    QTimer *m_pDotTimer = nullptr;
    QTimer *m_pLoginTimer = nullptr;
    quint32 m_nDevRemembered = 0;
    int m_nDotCount = 0;
    QJsonArray m_devUsers; ///< the device's accounts with their passwords: memory only, never logged
    class widget_ChangePwd *m_pChangePwd = nullptr;
    QString m_strRealP2PID;
    void *m_pChangePwdDevice = nullptr;
    QNetworkAccessManager *m_pNetManager = nullptr;
    KXDevForCMSLogins *m_pDevLogins = nullptr;
};
