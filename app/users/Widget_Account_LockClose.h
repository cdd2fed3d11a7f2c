#pragma once

#include "widgets/Widget_DialogBase.h"

class QLabel;
class QLineEdit;
class QPushButton;

/** The question a locked client asks before it closes from its window: the password that unlocks the lock
 *  bar (Widget_Account_Lock::unlocks). Shown inside a Dialog_Base: the right password ends the frame with
 *  ResultConfirmed, Cancel with ResultClosed; a wrong one says so and keeps the question. GUI thread only. */
class Widget_Account_LockClose : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_Account_LockClose(QWidget *parent = nullptr);

    /** Asks over window; true once the unlocking password was given. While one question is open, a further
     *  request brings it to the front and answers false. */
    static bool confirmClose(QWidget *window);

protected:
    /** Return and Enter check the password. */
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void onOkClicked();

    QLabel *m_pLabMsg = nullptr;
    QLineEdit *m_pEdtPassword = nullptr;
    QLabel *m_pLabWrong = nullptr;
    QPushButton *m_pBtnOk = nullptr;
    QPushButton *m_pBtnCancel = nullptr;
};
