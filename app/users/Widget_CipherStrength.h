#pragma once

#include <QString>
#include <QWidget>

/** The password-strength meter: three bars, grey, red (weak), yellow (medium) or green (strong). GUI thread.
 */
class Widget_CipherStrength : public QWidget
{
    Q_OBJECT
public:
    explicit Widget_CipherStrength(QWidget *parent = nullptr);

    void InitPasswordStrength();
    /** 1 weak, 2 medium, 3 strong, anything else empty. */
    void SetPasswordLevel(unsigned char level);
    void HideStrengthLab() {}

    /** The level of a password: 0 empty, 1 weak (under 8 characters, or one class), 2 medium (two classes),
     *  3 strong (three or four of capitals, small letters, digits, other characters). */
    static int levelOf(const QString &password);
    /** The style sheet of each bar, left to right, for tests. */
    QString barStyle(int bar) const;

public slots:
    void onPasswordEditTextChange(const QString &text);

private:
    QWidget *m_bars[3] = {};
    QString m_weak, m_medium, m_strong, m_empty;
};
