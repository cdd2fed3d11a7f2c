/*
 * Fetches a device's own log and turns its entries into KXLogBaseClass records, by one of two ways
 * that OnSearchLog picks per device. The JSON way registers a SearchContext, gathers parsed chunks
 * in it on the SDK thread and posts them to this object with the final chunk; customEvent then
 * checks the search number, closes the query and delivers. The block way sends one parameter
 * query, and customEvent parses its single answer. The registry and each context have their own
 * mutex, and the callback touches no member of the search object.
 */
#include "KXRemoteLogObj.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <kxcommon/TimeScale.h>
#include <kxwrapper.h>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXDevParamWrap.h"
#include "settings/KXEventTypes.h"
#include "KXLogRecords.h"
#include "settings/QDevDataEvent.h"
#include "devices/devBase.h"
#include "devices/kxDevWrap.h"

namespace {

// Sent as the message number of the block request and compared in customEvent to pick out its
// answer.
constexpr int kDevlogMessage = 160608;
constexpr int kOperationCount = 113;
// Operation code n has the text id 357 + n, so the 113 codes 0 to 112 use the ids 357 to 469.
constexpr int kFirstOperationText = 357;

// One JSON-way search as the SDK thread sees it: where its records go and the operation texts it needs.
struct SearchContext
{
    // Guards results and over. The owner, operations and deviceName are filled in before the
    // context is registered and only read afterwards, so they need no lock.
    std::mutex lock;
    QObject *owner = nullptr; ///< the search object; valid while the context is registered
    QStringList operations;
    QString deviceName;
    QList<KXLogBaseClass *> results; ///< owned until handed to an event
    // Set with the final chunk, so that a repeated "SendOver" cannot post a second answer for the
    // same search.
    bool over = false;
    int inFlight = 0; ///< callbacks running for this search (counted under the registry lock)
};

struct Registry
{
    std::mutex lock;
    // Notified whenever a callback ends; unregisterSearch waits on it for inFlight to reach 0.
    std::condition_variable idle;
    std::map<quint64, std::shared_ptr<SearchContext>> searches;
    // Raised before use, so the first search gets 1 and 0 stays free to mean "no search" in
    // m_nSearch.
    quint64 next = 0;
};

Registry &registry()
{
    static Registry r;
    return r;
}

quint64 registerSearch(const std::shared_ptr<SearchContext> &context)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    const quint64 id = ++r.next;
    r.searches[id] = context;
    return id;
}

// Removes the search and waits until no callback of it runs; returns the context (null when unknown).
std::shared_ptr<SearchContext> unregisterSearch(quint64 id)
{
    Registry &r = registry();
    // A unique_lock, because the wait below has to release the mutex: a callback needs it to lower
    // inFlight.
    std::unique_lock<std::mutex> guard(r.lock);
    auto it = r.searches.find(id);
    if (it == r.searches.end())
        return nullptr;
    std::shared_ptr<SearchContext> context = it->second;
    // Erased before the wait: no new callback can find the search any more, so inFlight can only
    // fall. Never call this from inside a callback of the same search, as it would wait for its
    // own count to drop.
    r.searches.erase(it);
    r.idle.wait(guard, [&] { return context->inFlight == 0; });
    return context;
}

int intOf(const QJsonObject &object, const char *key)
{
    // A missing key or a value that is not a number reads as 0.
    return object.value(QLatin1String(key)).toInt();
}

QJsonObject timeObject(const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return QJsonObject{{QStringLiteral("year"), d.year()},     {QStringLiteral("month"), d.month()},
                       {QStringLiteral("day"), d.day()},       {QStringLiteral("hour"), t.hour()},
                       {QStringLiteral("minute"), t.minute()}, {QStringLiteral("second"), t.second()}};
}

QString operationText(const QJsonObject &entry, const QStringList &operations)
{
    const QJsonValue value = entry.value(QStringLiteral("Operation"));
    // A missing code becomes -1 and, like any code beyond the list, gives an empty text instead of
    // an index out of range.
    const int operation = value.toInt(-1);
    return operation >= 0 && operation < operations.size() ? operations.at(operation) : QString();
}

QString channelOf(const QJsonObject &holder)
{
    // ChnID counts from 0 and the name from 1: ChnID 3 becomes "CH4", and a missing ChnID "CH1".
    return QStringLiteral("CH%1").arg(intOf(holder, "ChnID") + 1);
}

// typeName and channelName of an entry; chHolder holds ChnID for device log kind 2.
void typeAndChannel(KXLogBaseClass *log, int kind, const QJsonObject &chHolder, const QJsonObject &subInfo)
{
    // Indexed by kind, and not in ascending order: kind 0 takes text 474, kind 2 takes 472. A kind
    // outside 0 to 7, or an unknown IntelligentType, leaves typeName empty, which the two parsers
    // take as the sign to drop the entry.
    static const int kTexts[] = {474, 475, 472, 476, 477, 478, 479};
    if (kind >= 0 && kind <= 6) {
        log->typeName = LoadStringFromID(kTexts[kind]);
        if (kind == 2)
            log->channelName = channelOf(chHolder);
        return;
    }
    if (kind == 7) {
        const int intelligent = intOf(subInfo, "IntelligentType");
        if (intelligent == 0)
            log->typeName = LoadStringFromID(1008);
        else if (intelligent == 1)
            log->typeName = LoadStringFromID(1005);
        log->channelName = channelOf(subInfo);
    }
}

// Device log kind 7 of the JSON way: the span of the event and what it found.
void intelligent(KXLogBaseClass *log, const QJsonObject &subInfo)
{
    const QJsonObject info = subInfo.value(QStringLiteral("IntelligentInfo")).toObject();
    const QJsonObject from = info.value(QStringLiteral("StartTime")).toObject();
    const QJsonObject to = info.value(QStringLiteral("EndTime")).toObject();
    // The year arrives without its century here, so 24 prints as 2024; the other kinds print the
    // year as received. Of the end only the time of day is shown, as in "[2024-05-01]
    // 08:00:00-08:00:10".
    log->happenTime = QString::asprintf("[%04d-%02d-%02d] %02d:%02d:%02d-%02d:%02d:%02d",
                                        intOf(from, "year") + 2000, intOf(from, "month"), intOf(from, "day"),
                                        intOf(from, "hour"), intOf(from, "minute"), intOf(from, "second"),
                                        intOf(to, "hour"), intOf(to, "minute"), intOf(to, "second"));
    switch (intOf(subInfo, "IntelligentType")) {
    case 0:
        // The stranger flag is tested first, so a name sent along with it is ignored. Otherwise a
        // known group is added to the name, as in "Name [Group]".
        if (intOf(info, "bStranger") != 0)
            log->details = LoadStringFromID(1009);
        else if (info.contains(QStringLiteral("GroupName")))
            log->details = QStringLiteral("%1 [%2]").arg(info.value(QStringLiteral("FaceName")).toString(),
                                                         info.value(QStringLiteral("GroupName")).toString());
        else
            log->details = info.value(QStringLiteral("FaceName")).toString();
        break;
    case 1:
        // Type 1 selects text 1006; every other value, a missing one included, selects 1007.
        log->details = LoadStringFromID(intOf(info, "type") == 1 ? 1006 : 1007);
        break;
    default:
        break;
    }
}

} // namespace

KXRemoteLogObj::KXRemoteLogObj(QObject *receiver) : QObject(receiver), m_pReceiver(receiver)
{
    // Loaded once here and copied into each context, so the callback can look operations up
    // without reaching into this object.
    for (int i = 0; i < kOperationCount; ++i)
        m_operations << LoadStringFromID(kFirstOperationText + i);
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &KXRemoteLogObj::onTimeout);
}

KXRemoteLogObj::~KXRemoteLogObj()
{
    // Waits for a running callback to finish. An answer already posted to this object is discarded
    // by Qt when the object is destroyed.
    stopQuery();
    // An answer of the parameter worker still in flight must not reach this object.
    if (m_bAskedWorker)
        if (kxDevWrap *worker = kxDevWrap::getDevWrap())
            worker->RemoveWebRemoteMap(this);
}

bool KXRemoteLogObj::OnSearchLog(const QDateTime &start, const QDateTime &end, int deviceLogKind,
                                 DeviceIteminfo *device)
{
    // One search at a time: the old query ends before the new one starts, and its late answers are dropped.
    stopQuery();
    m_bWaitingBlock = false;
    // Replaced only after stopQuery, which needs the previous device to stop the query handle that
    // belongs to it.
    m_pDevice = device;
    // When a search returns false the receiver gets no event for it, so the caller must not wait
    // for one.
    if (!device || !device->m_pDev)
        return false;
    // A device without a parameter wrapper cannot report the capability and is asked the block
    // way.
    if (device->m_pParamWrap && device->m_pParamWrap->isSupportJsonQueryRemoteLog())
        return SearchLogByAsyn(start, end, deviceLogKind);
    return SearchLogByBlock(start, end, deviceLogKind);
}

QByteArray KXRemoteLogObj::asyncRequest(const QDateTime &start, const QDateTime &end, int deviceLogKind)
{
    // Each time sits one level deeper, under its own "time" key; the entries of the answer nest
    // their time the same way, as ParseLogJsonObj shows.
    const QJsonObject data{
        {QStringLiteral("StartTime"), QJsonObject{{QStringLiteral("time"), timeObject(start)}}},
        {QStringLiteral("EndTime"), QJsonObject{{QStringLiteral("time"), timeObject(end)}}},
        {QStringLiteral("MainType"), deviceLogKind},
        {QStringLiteral("SubType"), 0}};
    const QJsonObject request{{QStringLiteral("msgType"), QStringLiteral("LOG_getlogInfo")},
                              {QStringLiteral("data"), data}};
    return QJsonDocument(request).toJson(QJsonDocument::Indented);
}

QString KXRemoteLogObj::blockRequest(const QDateTime &start, const QDateTime &end, int deviceLogKind)
{
    QJsonObject inner;
    const QDateTime times[2] = {start, end};
    // Both times share one flat object and differ by a suffix: "year1" to "second1" hold the
    // start, "year2" to "second2" the end.
    for (int i = 0; i < 2; ++i) {
        const QString n = QString::number(i + 1);
        const QDate d = times[i].date();
        const QTime t = times[i].time();
        inner.insert(QStringLiteral("year") + n, d.year());
        inner.insert(QStringLiteral("month") + n, d.month());
        inner.insert(QStringLiteral("day") + n, d.day());
        inner.insert(QStringLiteral("hour") + n, t.hour());
        inner.insert(QStringLiteral("minute") + n, t.minute());
        inner.insert(QStringLiteral("second") + n, t.second());
    }
    inner.insert(QStringLiteral("MainType"), deviceLogKind);
    inner.insert(QStringLiteral("SubType"), 0);
    // The inner request travels as a JSON text inside the outer JSON, not as a nested object, so
    // "data" must stay a string.
    const QJsonObject outer{
        {QStringLiteral("data"), QString::fromUtf8(QJsonDocument(inner).toJson(QJsonDocument::Indented))},
        {QStringLiteral("type"), 900},
        {QStringLiteral("message"), kDevlogMessage}};
    return QString::fromUtf8(QJsonDocument(outer).toJson(QJsonDocument::Indented));
}

bool KXRemoteLogObj::SearchLogByAsyn(const QDateTime &start, const QDateTime &end, int deviceLogKind)
{
    auto context = std::make_shared<SearchContext>();
    context->owner = this;
    context->operations = m_operations;
    context->deviceName = m_pDevice->m_strName;
    // Registered before the query starts, with the context complete: a chunk may arrive on the SDK
    // thread before startAsyncQueryJson returns, and one with an unknown number is dropped.
    const quint64 id = registerSearch(context);
    const QByteArray request = asyncRequest(start, end, deviceLogKind);
    async_query_json_param param{};
    param.payload = request.constData();
    param.payload_length = uint32_t(request.size());
    param.callback = &KXRemoteLogObj::LogDataCallBack;
    // The number itself is carried in the pointer value and cast back in the callback; it must
    // never be dereferenced.
    param.user = reinterpret_cast<void *>(uintptr_t(id));
    m_hQuery = m_pDevice->m_pDev->startAsyncQueryJson(&param);
    if (!m_hQuery) {
        unregisterSearch(id);
        return false;
    }
    // Setting the number this late is enough, because the posted answer is handled on this thread,
    // once control is back in the event loop.
    m_nSearch = id;
    // The span covers the whole search: a chunk that arrives does not restart the timer.
    m_timeout.start(int(kxcommon::scaledMs(kTimeoutMs)));
    return true;
}

bool KXRemoteLogObj::SearchLogByBlock(const QDateTime &start, const QDateTime &end, int deviceLogKind)
{
    // Set before the query goes out, since customEvent ignores a parameter answer while this flag
    // is false.
    m_bWaitingBlock = true;
    // Stays set for the life of the object, so the destructor knows that the worker may still hold
    // a mapping to it.
    m_bAskedWorker = true;
    m_pDevice->m_pDev->queryParam(blockRequest(start, end, deviceLogKind), kDevlogMessage, this);
    return true;
}

void KXRemoteLogObj::stopQuery()
{
    m_timeout.stop();
    // With no JSON search running there is no context or handle to release.
    if (!m_nSearch)
        return;
    // Clearing m_nSearch makes customEvent reject an answer that is already in the queue. The
    // context goes before the SDK query is stopped, so chunks that still come find no search and
    // return at once.
    std::shared_ptr<SearchContext> context = unregisterSearch(std::exchange(m_nSearch, 0));
    // m_pDevice is a QPointer and turns null when the device is deleted; the handle is then just
    // forgotten.
    if (m_hQuery && m_pDevice && m_pDevice->m_pDev)
        m_pDevice->m_pDev->stopAsyncJson(m_hQuery);
    m_hQuery = nullptr;
    if (context) {
        std::lock_guard<std::mutex> guard(context->lock);
        // Records not yet handed to an event still belong to the context and are freed here.
        qDeleteAll(std::exchange(context->results, {}));
    }
}

void KXRemoteLogObj::onTimeout()
{
    // No final chunk came: end the query and show what did arrive.
    const quint64 id = std::exchange(m_nSearch, 0);
    std::shared_ptr<SearchContext> context = unregisterSearch(id);
    if (m_hQuery && m_pDevice && m_pDevice->m_pDev)
        m_pDevice->m_pDev->stopAsyncJson(m_hQuery);
    m_hQuery = nullptr;
    QList<KXLogBaseClass *> logs;
    if (context) {
        std::lock_guard<std::mutex> guard(context->lock);
        // Takes the records over from the context, so deliver becomes responsible for them.
        logs = std::exchange(context->results, {});
    }
    // An empty list is delivered as well, which tells the receiver that the search has ended.
    deliver(logs, false);
}

void KXRemoteLogObj::LogDataCallBack(const void *data, uint32_t length, void *user, uint32_t)
{
    const quint64 id = quint64(reinterpret_cast<uintptr_t>(user));
    std::shared_ptr<SearchContext> context;
    {
        Registry &r = registry();
        // The lookup and the raised count share one lock. Were they apart, unregisterSearch could
        // see a count of 0 between them and let the owner be destroyed while this callback goes on
        // to use it.
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.searches.find(id);
        if (it == r.searches.end())
            return;
        context = it->second;
        ++context->inFlight;
    }
    // A null or empty chunk skips the parsing but still reaches the decrement at the end. Do not
    // return early from here on: a count left raised would block unregisterSearch for good.
    if (data && length > 0) {
        // The chunk as text up to its first zero byte.
        const QByteArray bytes(static_cast<const char *>(data), int(length));
        const int zero = bytes.indexOf('\0');
        const QJsonDocument doc = QJsonDocument::fromJson(zero < 0 ? bytes : bytes.left(zero));
        if (doc.isObject()) {
            const QJsonObject body = doc.object().value(QStringLiteral("data")).toObject();
            // Parsed into a local list first, so the context lock is held only for the append and
            // the hand-over.
            QList<KXLogBaseClass *> records;
            for (const QJsonValue &entry : body.value(QStringLiteral("logInfo")).toArray())
                if (KXLogBaseClass *log =
                        ParseLogJsonObj(entry.toObject(), context->operations, context->deviceName))
                    records << log;
            std::lock_guard<std::mutex> guard(context->lock);
            context->results += records;
            // Only the final chunk posts, and it takes the records of all chunks so far; it does
            // so even if there are none. The owner is still alive here, because its destructor
            // waits for inFlight to fall.
            if (!context->over && body.value(QStringLiteral("SendOver")).toInt() == 1) {
                context->over = true;
                QCoreApplication::postEvent(context->owner,
                                            new QlogEvent(QEvent::Type(KXEvLogEntries),
                                                          std::exchange(context->results, {}),
                                                          reinterpret_cast<void *>(uintptr_t(id))));
            }
        }
    }
    // Lowered under the registry lock, since the waiting side reads inFlight under it. The context
    // lock is already released, so this function never holds both.
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    --context->inFlight;
    r.idle.notify_all();
}

KXLogBaseClass *KXRemoteLogObj::ParseLogJsonObj(const QJsonObject &entry, const QStringList &operations,
                                                const QString &deviceName)
{
    auto *log = new KXLogBaseClass;
    const int kind = intOf(entry, "MainType");
    const QJsonObject subInfo = entry.value(QStringLiteral("SubInfo")).toObject();
    // Kind 7 carries its time and details in "IntelligentInfo"; the other kinds have a nested time
    // and an operation code.
    if (kind == 7) {
        intelligent(log, subInfo);
    } else {
        const QJsonObject t =
            entry.value(QStringLiteral("time")).toObject().value(QStringLiteral("time")).toObject();
        log->happenTime =
            QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", intOf(t, "year"), intOf(t, "month"),
                              intOf(t, "day"), intOf(t, "hour"), intOf(t, "minute"), intOf(t, "second"));
        log->details = operationText(entry, operations);
    }
    log->deviceName = deviceName;
    // In this format SubInfo holds the channel for kind 2 as well as for kind 7, hence the same
    // object twice.
    typeAndChannel(log, kind, subInfo, subInfo);
    // No type text means an entry that cannot be shown, such as MainType 8 or kind 7 with
    // IntelligentType 2. A missing MainType counts as kind 0 and is kept.
    if (log->typeName.isEmpty()) {
        delete log;
        return nullptr;
    }
    return log;
}

KXLogBaseClass *KXRemoteLogObj::ParseLogJsonObjEx(const QJsonObject &entry, const QStringList &operations,
                                                  const QString &deviceName)
{
    auto *log = new KXLogBaseClass;
    // Here the time is already a finished text and is taken over unchanged, for kind 7 too.
    log->happenTime = entry.value(QStringLiteral("time")).toString();
    log->details = operationText(entry, operations);
    log->deviceName = deviceName;
    // Unlike the JSON way, the channel of kind 2 is read from "LogInfo"; kind 7 still uses
    // "SubInfo".
    typeAndChannel(log, intOf(entry, "MainType"), entry.value(QStringLiteral("LogInfo")).toObject(),
                   entry.value(QStringLiteral("SubInfo")).toObject());
    if (log->typeName.isEmpty()) {
        delete log;
        return nullptr;
    }
    return log;
}

void KXRemoteLogObj::deliver(QList<KXLogBaseClass *> logs, bool post)
{
    // This method takes over the records, so without a receiver it has to free them itself.
    if (!m_pReceiver) {
        qDeleteAll(logs);
        return;
    }
    // A posted event must be on the heap, because Qt deletes it after delivery. The one sent below
    // can live on the stack, as sendEvent returns only after the receiver has handled it.
    if (post) {
        QCoreApplication::postEvent(m_pReceiver,
                                    new QlogEvent(QEvent::Type(KXEvLogEntries), logs, m_pReceiver));
        return;
    }
    QlogEvent event(QEvent::Type(KXEvLogEntries), logs, this);
    QCoreApplication::sendEvent(m_pReceiver, &event);
}

void KXRemoteLogObj::customEvent(QEvent *event)
{
    if (event->type() == QEvent::Type(KXEvLogEntries)) {
        auto *answer = static_cast<QlogEvent *>(event);
        // An answer of a search that has since been stopped is dropped (the event frees its records).
        if (!m_nSearch || answer->m_pUser != reinterpret_cast<void *>(uintptr_t(m_nSearch)))
            return;
        m_timeout.stop();
        const quint64 id = std::exchange(m_nSearch, 0);
        // The callback that posted this answer may not have returned yet; this waits for it before
        // the query is stopped.
        unregisterSearch(id);
        if (m_hQuery && m_pDevice && m_pDevice->m_pDev)
            m_pDevice->m_pDev->stopAsyncJson(m_hQuery);
        m_hQuery = nullptr;
        // takeLogs moves the records out of the event, which would otherwise free them on its
        // destruction.
        deliver(answer->takeLogs(), false);
        return;
    }
    if (event->type() == QEvent::Type(KXEvParamQuery)) {
        auto *answer = static_cast<QDevDataEvent *>(event);
        // Skips answers to other parameter queries and answers that no block search is waiting
        // for.
        if (answer->m_nParam1 != kDevlogMessage || !m_bWaitingBlock)
            return;
        m_bWaitingBlock = false;
        // Missing or unreadable data gives an empty object, so the receiver still gets an answer,
        // with no records.
        const QJsonObject object =
            QJsonDocument::fromJson(answer->m_pData ? QByteArray(answer->m_pData) : QByteArray()).object();
        QList<KXLogBaseClass *> logs;
        // The device may have been deleted since the request; its records then carry an empty
        // device name.
        const QString name = m_pDevice ? m_pDevice->m_strName : QString();
        for (const QJsonValue &entry : object.value(QStringLiteral("logArr")).toArray())
            if (KXLogBaseClass *log = ParseLogJsonObjEx(entry.toObject(), m_operations, name))
                logs << log;
        // Posted, so the receiver handles the records after this handler has returned.
        deliver(logs, true);
    }
}
