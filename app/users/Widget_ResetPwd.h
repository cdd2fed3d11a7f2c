#pragma once

#include <QList>

#include "KXUserPwdTable.h"
#include "widgets/Widget_DialogBase.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class Widget_CipherStrength;

/** Resets the super user's password after the two security answers matched their stored hashes. Without
 *  two stored answers of known questions the reset is refused with a message. Ends its frame with 1 once
 *  the new password is stored, -1 on Cancel; a failed write keeps the page open with a message.
 *  GUI thread only. */
class Widget_ResetPwd : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_ResetPwd(QWidget *parent = nullptr);

    /** Whether the stored answers allow a reset. */
    bool canReset() const { return m_canReset; }

public slots:
    void onBtnNextClicked();
    void onBtnCancelClicked();
    void onBtnFinishClicked();

private:
    QList<SecurityAnswer> m_answers;
    bool m_canReset = false;
    QStackedWidget *m_stack = nullptr;
    QLineEdit *m_pEdtQ1 = nullptr;
    QLineEdit *m_pEdtQ2 = nullptr;
    QLineEdit *m_pEdtAnswer1 = nullptr;
    QLineEdit *m_pEdtAnswer2 = nullptr;
    QLabel *m_Labsta1 = nullptr;
    QPushButton *m_pBtnCancel = nullptr;
    QPushButton *m_pBtnNext = nullptr;
    QLineEdit *m_pEdtPwd = nullptr;
    QLineEdit *m_pEdtPwdConfirm = nullptr;
    Widget_CipherStrength *m_strength = nullptr;
    QLabel *m_Labsta2 = nullptr;
    QPushButton *m_pBtnFinish = nullptr;
};
