/*
 * Copies account records, names their type and logs them in. login lets KXUserTable find the
 * matching row, updates a copy of it and writes that back through modifyUser. changeTypeToString
 * asks one lookup shared by the whole process, which setTextLookup installs; a mutex guards both
 * uses.
 */
#include "KXUser.h"

#include <QDateTime>
#include <QMutex>

#include <memory>

#include "KXStoredSecret.h"
#include "KXUserTable.h"

namespace {
QBasicMutex g_lookupMutex;
std::function<QString(int)> *g_lookup = nullptr;
} // namespace

KXUser::KXUser(QObject *parent) : QObject(parent) {}

KXUser::KXUser(const KXUser &other) : QObject(nullptr)
{
    copyFields(other);
}

KXUser &KXUser::operator=(const KXUser &other)
{
    if (this != &other)
        copyFields(other);
    return *this;
}

KXUser::~KXUser() = default;

// Serves both the copy constructor and the assignment, so a new member missing here is lost in
// either. m_nCheckState is left out: an assignment keeps the target's own.
void KXUser::copyFields(const KXUser &other)
{
    m_nID = other.m_nID;
    m_nType = other.m_nType;
    m_nLoginTimes = other.m_nLoginTimes;
    m_strName = other.m_strName;
    m_strPassword = other.m_strPassword;
    m_strLastLoginTime = other.m_strLastLoginTime;
    m_bAutoLogin = other.m_bAutoLogin;
    m_bRememberPwd = other.m_bRememberPwd;
    m_nPwdLength = other.m_nPwdLength;
    m_strLastLoginPwd = other.m_strLastLoginPwd;
    m_bDeviceOP = other.m_bDeviceOP;
    m_bGroupOP = other.m_bGroupOP;
    m_bLogOP = other.m_bLogOP;
    m_bEmapOP = other.m_bEmapOP;
    m_bLocalRecScheOP = other.m_bLocalRecScheOP;
    m_bAlarmConfig = other.m_bAlarmConfig;
    m_bGetReportOP = other.m_bGetReportOP;
    m_strRememberedPwd = other.m_strRememberedPwd;
}

int KXUser::typeTextId() const
{
    switch (m_nType) {
    case 0:
        return 717;
    case 1:
        return 718;
    default:
        return 719;
    }
}

QString KXUser::changeTypeToString() const
{
    // Held while the lookup itself runs. The mutex is not recursive, so a lookup that calls back
    // into changeTypeToString or setTextLookup would deadlock.
    QMutexLocker lock(&g_lookupMutex);
    if (g_lookup && *g_lookup)
        return (*g_lookup)(typeTextId());
    return QString::number(typeTextId());
}

void KXUser::setTextLookup(std::function<QString(int)> lookup)
{
    QMutexLocker lock(&g_lookupMutex);
    if (!g_lookup)
        g_lookup = new std::function<QString(int)>();
    *g_lookup = std::move(lookup);
}

KXUser *KXUser::login(const QString &name, const QString &password, bool autoLogin, bool rememberPassword)
{
    KXUserTable table;
    std::unique_ptr<KXUser> found(table.getUser(name, password));
    if (!found)
        return nullptr;
    auto *user = new KXUser(*found);
    user->m_strLastLoginTime = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    user->m_nLoginTimes += 1;
    user->m_bAutoLogin = autoLogin;
    // Both are hashes, so KXUserTable::checkPwd holds for this record until m_strPassword changes.
    user->m_strLastLoginPwd = user->m_strPassword;
    // A password the stored-password cipher cannot hold is simply not remembered.
    user->m_strRememberedPwd = rememberPassword ? KXStoredSecret::seal(password) : QString();
    // Follows the sealing result: a password that gave no sealed text leaves the flag off too.
    user->m_bRememberPwd = rememberPassword && !user->m_strRememberedPwd.isEmpty();
    table.modifyUser(*user);
    return user;
}
