/*
 * Asks a device whether it offers newer firmware and reads the answer of the FTP kind. upgradeDev
 * sends either a simple command (HTTP) or a remote test (FTP). For the latter it registers a Query
 * whose address travels through the SDK to onQueryAnswer, which posts the answer to the receiver.
 * createData then turns that text into the information object that analysisData reads. The set of
 * registered queries is shared by all objects and guarded by one mutex, because closing a query
 * and answering it may meet.
 */
#include "kxUpgrade.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <limits>
#include <mutex>
#include <set>

#include "devicesdk/DeviceSdk.h"
#include "settings/KXDebugLog.h"
#include "KXDevParamWrap.h"
#include "settings/KXEventTypes.h"
#include "settings/QDevDataEvent.h"
#include "devBase.h"

namespace {

const QString kFtpInfoType = QStringLiteral("getFtpUpgradeInfo");

// A running FTP query: the wrapper's callback gets its address, and posts only while it is registered,
// so no answer reaches a receiver whose query was closed.
struct Query
{
    QObject *receiver;
};
std::mutex s_queryMutex;
std::set<Query *> s_queries;

void onQueryAnswer(int test, const char *json, void *user)
{
    // The lock is held until the event is posted, so closeSession cannot delete the query between
    // the lookup and the use of its receiver. The pointer is only compared with the set before
    // that; it is not followed unless it is found.
    std::lock_guard<std::mutex> lock(s_queryMutex);
    auto *query = static_cast<Query *>(user);
    if (s_queries.count(query))
        QCoreApplication::postEvent(query->receiver,
                                    new QDevDataEvent(KXEvRemoteTest, test, 0, json, nullptr));
}

} // namespace

kxUpgrade::kxUpgrade(QObject *parent) : QObject(parent) {}

kxUpgrade::~kxUpgrade()
{
    closeSession();
}

int kxUpgrade::kindOf(const KXDevParamWrap *capabilities)
{
    if (!capabilities)
        return -1;
    // HTTP is asked first, so a device that supports both kinds is treated as HTTP.
    if (capabilities->isSupportHttpUpgrade())
        return kHttpKind;
    return capabilities->isSupportFtpUpgrade() ? kFtpKind : -1;
}

bool kxUpgrade::autoCheckFtpUpgrade(devBase *device, int kind, QObject *receiver)
{
    m_bAutoCheck = 1;
    return upgradeDev(device, kind, receiver);
}

bool kxUpgrade::upgradeDev(devBase *deviceObject, int kind, QObject *receiver)
{
    const kx_device_handle device = deviceObject ? deviceObject->deviceHandle() : nullptr;
    // Checked before anything is changed: a refused call leaves the stored kind and a running FTP
    // query as they were.
    if (!device || (kind != kHttpKind && kind != kFtpKind))
        return false;
    m_nUpgradeKind = quint8(kind);
    const VendorType vendor = deviceObject->vendorType();
    if (kind == kHttpKind) {
        simple_command_param command{};
        command.main_type = kHttpInfoCommand;
        command.sub_type = kHttpInfoSubCommand;
        const int result = qt_send_simple_command(vendor, device, &command);
        if (result != KX_OK)
            KXDebugLog::warn("firmware information query not sent (%d)", result);
        return result == KX_OK;
    }
    closeSession();
    auto *query = new Query{receiver};
    {
        // Registered before the test is sent, since an answer may come before qt_remote_test
        // returns and would be dropped if the set did not hold the query yet. The lock ends with
        // this block; holding it across the call would deadlock if the callback ran on this same
        // thread.
        std::lock_guard<std::mutex> lock(s_queryMutex);
        s_queries.insert(query);
    }
    m_session = query;
    const int result = qt_remote_test(vendor, device, kFtpInfoTest, "{}", &onQueryAnswer, query);
    if (result != KX_OK) {
        KXDebugLog::warn("firmware information query not sent (%d)", result);
        // A query that was not sent is unregistered and freed at once.
        closeSession();
    }
    return result == KX_OK;
}

void kxUpgrade::closeSession()
{
    if (!m_session)
        return;
    auto *query = static_cast<Query *>(m_session);
    m_session = nullptr;
    std::lock_guard<std::mutex> lock(s_queryMutex);
    // Erased and deleted under one lock, so a callback either finishes its post before this or no
    // longer finds the query.
    s_queries.erase(query);
    delete query;
}

QJsonObject kxUpgrade::createData(const QString &answer)
{
    int status = 0;
    // Text that is not a JSON object gives an empty object here, so the status stays 0.
    const QJsonValue value = QJsonDocument::fromJson(answer.toUtf8()).object().value(QStringLiteral("status"));
    // Only a whole number in the 32-bit range counts; anything else offers nothing.
    if (value.isDouble()) {
        const double number = value.toDouble();
        // The round trip through an integer rejects fractions: 1.5 becomes 1, differs and leaves
        // 0, while 1.0 gives 1. A whole number such as 3000000000 passes that test but exceeds the
        // 32-bit maximum, so it leaves 0 as well.
        if (number == static_cast<double>(static_cast<qint64>(number)) &&
            number >= std::numeric_limits<qint32>::min() && number <= std::numeric_limits<qint32>::max())
            status = static_cast<int>(number);
    }
    m_ftpInfo = QJsonObject{{QStringLiteral("msgType"), kFtpInfoType},
                            {QStringLiteral("data"), QJsonObject{{QStringLiteral("NewFtpUpgradeFile"), status}}}};
    return m_ftpInfo;
}

int kxUpgrade::analysisData(const QJsonObject &info)
{
    const QJsonValue type = info.value(QStringLiteral("msgType"));
    if (!type.isString() || type.toString() != kFtpInfoType)
        return -1;
    // A "data" that is no object reads as an empty one, so it ends in 0 just as a missing number
    // does.
    return info.value(QStringLiteral("data")).toObject().value(QStringLiteral("NewFtpUpgradeFile")).toInt(0);
}
