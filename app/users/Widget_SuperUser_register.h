#pragma once

#include <QString>

#include "widgets/Widget_DialogBase.h"

class KXXPComboBox;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class Widget_CipherStrength;

/** First-run registration of the super user: the password twice on the first page, two security questions
 *  with their answers on the second. The password leaves the dialog only as its salted hash; the answers
 *  are stored here as hashes, and only after every field was checked. Ends its frame with 1 once the
 *  answers are stored. GUI thread only. */
class Widget_SuperUser_register : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit Widget_SuperUser_register(QWidget *parent = nullptr);

    /** The password's stored form (salted hash); empty until Next succeeded. */
    QString getPassword() const { return m_password; }
    bool getLoginStatus() const;
    int getPwdLehgth() const { return m_passwordLength; }

public slots:
    void onBtnNextClicked();
    void onBtnFinishClicked();

private:
    QStackedWidget *m_stack = nullptr;
    QLineEdit *m_pEdtPwd = nullptr;
    QLineEdit *m_pEdtPwdConfirm = nullptr;
    Widget_CipherStrength *m_strength = nullptr;
    QCheckBox *m_pChkLoginLater = nullptr;
    QLabel *m_pLabSta1 = nullptr;
    QPushButton *m_pBtnNext = nullptr;
    KXXPComboBox *m_pComQ1 = nullptr;
    KXXPComboBox *m_pComQ2 = nullptr;
    QLineEdit *m_pEdtAnswer1 = nullptr;
    QLineEdit *m_pEdtAnswer2 = nullptr;
    QLabel *m_pLabSta2 = nullptr;
    QPushButton *m_pBtnFinish = nullptr;
    QString m_password;
    int m_passwordLength = 0;
};

/** The heading row of a registration or reset page: the information picture and a caption. */
QWidget *kxSecurityHeading(QWidget *parent, const char *pictureName, const char *textName, int textId,
                           int topMargin, int bottomMargin);
