#pragma once

#include <QObject>
#include <QString>

#include <functional>

/** One of the client's own accounts (a row of TUser).
 *  m_strPassword holds the salted hash of the password (KXPasswordHash); m_strLastLoginPwd the hash the
 *  account had at its last successful login; m_strRememberedPwd the password sealed under the installation's
 *  key (KXStoredSecret), only while the account asked to remember it. */
class KXUser : public QObject
{
    Q_OBJECT
public:
    explicit KXUser(QObject *parent = nullptr);
    /** Copies every field except the check state (the copy's is 0); the parent is not copied. */
    KXUser(const KXUser &other);
    KXUser &operator=(const KXUser &other);
    ~KXUser() override;

    /** Text id of the account type's display name: 717 super user, 718 ordinary account, 719 other. */
    int typeTextId() const;
    /** The display name of the account type, through the string lookup the widget kit registers
     *  (setTextLookup); without one, the text id in decimal. */
    QString changeTypeToString() const;
    /** Registers the language string lookup. Thread: any. */
    static void setTextLookup(std::function<QString(int)> lookup);

    /** Checks name and password (as typed) against TUser; on success records the login in the row (time,
     *  count, the two flags, the hash in LastLoginPwd, the remembered password when asked and the cipher can
     *  hold it) and returns a new record owned by the caller. Returns null for a wrong name or password
     *  (not told apart) and writes nothing then. Thread: not the database thread. Blocks. */
    static KXUser *login(const QString &name, const QString &password, bool autoLogin, bool rememberPassword);

    qint64 m_nID = 0;
    quint8 m_nType = 1; ///< 0 super user, 1 ordinary account
    quint64 m_nLoginTimes = 0;
    QString m_strName;
    QString m_strPassword;
    QString m_strLastLoginTime; ///< "yyyy-MM-dd hh:mm:ss", local time; empty before the first login
    bool m_bAutoLogin = false;
    bool m_bRememberPwd = false;
    qint32 m_nPwdLength = 0;
    QString m_strLastLoginPwd;
    bool m_bDeviceOP = true;
    bool m_bGroupOP = true;
    bool m_bLogOP = true;
    bool m_bEmapOP = true;
    bool m_bLocalRecScheOP = true;
    bool m_bAlarmConfig = true;
    bool m_bGetReportOP = true;
    QString m_strRememberedPwd;
    qint32 m_nCheckState = 0; ///< Qt::CheckState of the account table's row, not stored

private:
    void copyFields(const KXUser &other);
};
