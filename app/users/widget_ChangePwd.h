#pragma once

#include <QString>

#include "widgets/Widget_DialogBase.h"

class QLabel;
class QLineEdit;
class QPushButton;

/** The login dialog's page for replacing a device's factory default password: asks for the new password
 *  twice and hands it over by changePwd; the login dialog writes it to the device. Both fields are masked.
 *  The password is kept in memory only. GUI thread only. */
class widget_ChangePwd : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit widget_ChangePwd(QWidget *parent = nullptr);

    /** The last password accepted by OK; empty before. */
    QString newPassword() const { return m_strNewPwd; }

public slots:
    void onBtnOKClicked();
    void onBtnCancelClicked();

signals:
    /** The new password as typed, or an empty text when the operator cancels. */
    void changePwd(QString str);

private:
    QLabel *m_pLabModPwd = nullptr;
    QLabel *m_pLabWizard = nullptr;
    QLabel *m_pLabNewPwd = nullptr;
    QLineEdit *m_pEdtNewPwd = nullptr;
    QLabel *m_pLabConPwd = nullptr;
    QLineEdit *m_pEdtConPwd = nullptr;
    QLabel *m_pLabTip = nullptr;
    QPushButton *m_pBtnOK = nullptr;
    QPushButton *m_pBtnCancel = nullptr;
    QString m_strNewPwd;
};
