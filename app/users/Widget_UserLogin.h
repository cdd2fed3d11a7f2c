#pragma once

#include <QPoint>
#include <QStringList>

#include <memory>

#include "Widget_DialogBase.h"

class KXComboBox;
class KXUser;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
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

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildWidgets();
    void InitText();
    void CreatConnection();
    void Init();
    void FillPassword();
    void setUser(KXUser *user);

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
};
