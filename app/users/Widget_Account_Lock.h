#pragma once

#include <QPoint>

#include "KXUsersHooks.h"
#include "widgets/Widget_DialogBase.h"

class QLabel;
class QLineEdit;
class QPushButton;

/** The bar that takes the place of a window's title bar while the client is locked: only the password of
 *  the logged-in account (account login) or the one the device-login device was logged in with (device
 *  login) unlocks it. Dragging the bar moves its window. GUI thread only. */
class Widget_Account_Lock : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_Account_Lock(QWidget *parent = nullptr);

    void ClearPwd();
    /** For windows that unlock with the main window: only the picture stays. */
    void ShowPicOnly();
    void setDefaultFouce();

    /** Whether a password unlocks the bar now: the logged-in account's (account login) or the device-login
     *  device's; without one (no account logged in) the lock is not offered. */
    static bool hasKey();
    /** Whether typed is that password now. */
    static bool unlocks(const QString &typed);
    /** The hook that makes every window's header carry this bar, and a close of a locked client ask for its
     *  password (Widget_Account_LockClose). */
    static KXLockBarMaker lockBarMaker();

public slots:
    /** Checks the typed password: UnlockApp when right, the tool tip 936 at the field when not. */
    void login();

signals:
    void UnlockApp();
    void moveWindowRequest(QPoint delta);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_pLabPic = nullptr;
    QLabel *m_pLabPassword = nullptr;
    QLineEdit *m_pEdtPassword = nullptr;
    QPushButton *m_pBtnLogin = nullptr;
    QPoint m_lastPos;
    QPoint m_curPos;
    bool m_dragging = false;
};
