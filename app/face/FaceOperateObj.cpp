/*
 * Sends face requests to devices as JSON and turns their replies into cached lists, which other
 * code reads after a signal. A search runs as a chain: the reply with the count asks for
 * summaries, their reply asks for the first page, and the page reply announces that the pictures
 * are ready. Alarm records take a second path: each is written to a cache file, queued when the
 * disk worker reports it written, read back a few per timer tick and passed on for preview. Page
 * requests from outside go to the current device, which is the last one given to send().
 */
#include "FaceOperateObj.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaType>
#include <QUuid>

#include <mutex>

#include "DiskThreadWrap.h"
#include "KXFaceMessage.h"
#include "devices/DeviceIteminfo.h"
#include "devices/kxTreeModel.h"
#include "settings/KXAppSettings.h"
#include "settings/KXDebugLog.h"
#include "settings/KXEventTypes.h"
#include "settings/QDevDataEvent.h"
#include "shell/Model_ServiceLocator.h"

// Chooses which lists a snapshot reply fills: 0 uses m_snapFaceInfos and m_pagePics, any other
// value m_picUUIDsEx and m_pagePicsEx. Replies are sorted by the value at the time they arrive, so
// changing it while a request is open sends the answer to the other lists.
int FaceOperateObj::s_EngineType = 0;
int FaceOperateObj::s_SearchType = 0;

namespace {

constexpr int kFacePicTickMs = 300;
// Limits how fast alarms reach the preview: with 12 files waiting, three ticks of 300 ms take 5, 5
// and 2.
constexpr int kFilesPerTick = 5;
const int kPage = KXFaceMessage::kPageSize;

// Keeps the order of the records, so an index into the result is also an index into the source
// list.
QList<qint64> idsOf(const QList<QJsonObject> &records, const char *key)
{
    QList<qint64> out;
    for (const QJsonObject &record : records)
        out << KXFaceMessage::intOf(record, key);
    return out;
}

// Reads up to the terminating zero and turns null into an empty text. The length arguments of the
// parsing methods are not used, so their buffers must be zero-terminated.
QByteArray textOf(const char *text)
{
    return text ? QByteArray(text) : QByteArray();
}

} // namespace

// The read callback runs on the disk worker's thread: it reaches the service only through this guard,
// which the service clears before it goes.
struct FaceOperateObj::ReadGuard
{
    // Held by the read callback for as long as it uses the service pointer, so the destructor
    // cannot finish in the middle of an emit.
    std::mutex lock;
    FaceOperateObj *service = nullptr;
};

// The cache folder is emptied before the service can save an alarm, so the clean-up meets only
// files from before. The instance is published last, when the timer and connections are in place.
FaceOperateObj::FaceOperateObj(QObject *parent) : QObject(parent), m_readGuard(std::make_shared<ReadGuard>())
{
    m_readGuard->service = this;
    qRegisterMetaType<QList<QJsonObject>>("facePicData");
    if (KXAppSettings *settings = KXAppSettings::instance())
        m_strCache = settings->m_strFacePicCache;
    prepareCacheFolder();
    if (DiskThreadWrap *disk = DiskThreadWrap::getDkWrap())
        connect(disk, &DiskThreadWrap::WriteFinishSig, this, &FaceOperateObj::DiskWriteFinish);
    // The signal is emitted on the disk worker's thread. The automatic connection therefore queues
    // it, and DiskReadFinish runs in this object's own thread.
    connect(this, &FaceOperateObj::sendDiskReadPic, this, &FaceOperateObj::DiskReadFinish);
    m_facePicTimer.setInterval(kFacePicTickMs);
    connect(&m_facePicTimer, &QTimer::timeout, this, &FaceOperateObj::onFacePicShow);
    m_facePicTimer.start();
    KXFace::setInstance(this);
}

// Taking the lock waits for a read callback that is already running; later ones find a null
// service and drop their records. The callbacks share ownership of the guard, so the mutex
// outlives this object.
FaceOperateObj::~FaceOperateObj()
{
    if (KXFace::instance() == this)
        KXFace::setInstance(nullptr);
    std::lock_guard<std::mutex> lock(m_readGuard->lock);
    m_readGuard->service = nullptr;
}

DeviceIteminfo *FaceOperateObj::currentDevice() const
{
    return m_pCurDev.data();
}

void FaceOperateObj::prepareCacheFolder()
{
    // An empty path would make QDir mean the working directory, and the loop below would delete
    // the *.face files there.
    if (m_strCache.isEmpty())
        return;
    QDir().mkpath(m_strCache);
    // Face pictures, features and names of persons: for the user alone.
    QFile::setPermissions(m_strCache,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Files of an earlier run that did not end cleanly.
    const QDir folder(m_strCache);
    for (const QFileInfo &file : folder.entryInfoList({QStringLiteral("*.face")}, QDir::Files | QDir::System))
        QFile::remove(file.absoluteFilePath());
}

// Keeps the list of devices whose posted replies customEvent accepts. It walks backwards so that
// removing a dead entry does not shift those still to be visited. Dead entries in front of a match
// stay for a later call, which is harmless because knownDevice skips them.
void FaceOperateObj::remember(DeviceIteminfo *dev)
{
    if (!dev)
        return;
    for (int i = m_devices.size() - 1; i >= 0; --i) {
        if (m_devices[i].isNull())
            m_devices.removeAt(i);
        else if (m_devices[i].data() == dev)
            return;
    }
    m_devices << QPointer<DeviceIteminfo>(dev);
}

DeviceIteminfo *FaceOperateObj::knownDevice(const void *user) const
{
    // Compared as addresses only: an entry deleted meanwhile has left the list and is never touched.
    for (const QPointer<DeviceIteminfo> &dev : m_devices)
        if (!dev.isNull() && dev.data() == user)
            return dev.data();
    return nullptr;
}

void FaceOperateObj::send(DeviceIteminfo *dev, const QJsonObject &message)
{
    // The device becomes current even when it has no session and nothing is sent. Follow-ups sent
    // while a reply is handled pass here too, so they make the answering device current.
    m_pCurDev = dev;
    remember(dev);
    if (!dev || !dev->m_pFaceParamSession || !dev->m_pDev)
        return;
    // The text needs a variable of its own, because sendFaceParam gets a bare pointer into it.
    const QByteArray text = KXFaceMessage::toText(message);
    dev->sendFaceParam(text.constData(), text.size());
}

void FaceOperateObj::OnOperateRsp(QJsonObject message, DeviceIteminfo *dev)
{
    send(dev, message);
}

// The reply fills the device's group map and sets m_bFaceGroupCfg. Until then ParseFaceAlarmData
// drops that device's alarms.
void FaceOperateObj::getGroupInfo(DeviceIteminfo *device)
{
    send(device, KXFaceMessage::getGroupConfig(0));
}

void FaceOperateObj::askSnapSummaries(DeviceIteminfo *dev, int count)
{
    send(dev, KXFaceMessage::getSnapedFaces(s_EngineType, s_SearchType, count));
}

// The start is an index into the summaries, not a page number: 40 asks for the entries from 40 up
// to 40 + kPage - 1. A negative start counts as 0, and one past the end gives an empty id list.
// The page list is cleared first because the reply handler appends to it.
void FaceOperateObj::askSnapPage(DeviceIteminfo *dev, int start)
{
    QList<qint64> ids;
    if (s_EngineType == 0) {
        m_pagePics.clear();
        ids = idsOf(m_snapFaceInfos.mid(qMax(0, start), kPage), "UUId");
    } else {
        m_pagePicsEx.clear();
        ids = m_picUUIDsEx.mid(qMax(0, start), kPage);
    }
    send(dev, KXFaceMessage::getSnapedFacesById(s_EngineType, ids));
}

void FaceOperateObj::askObjectSummaries(DeviceIteminfo *dev, int count)
{
    send(dev, KXFaceMessage::getSnapedObjects(count));
}

void FaceOperateObj::askObjectPage(DeviceIteminfo *dev, int start)
{
    m_HVPagePics.clear();
    send(dev, KXFaceMessage::getSnapedObjectsById(m_HVPicUUIDs.mid(qMax(0, start), kPage)));
}

void FaceOperateObj::askAddedFaces(DeviceIteminfo *dev, int count)
{
    send(dev, KXFaceMessage::getAddedFaces(count));
}

// The library-page tag comes back with the reply and separates it there from the answer to a
// request for one face, which uses the same message type.
void FaceOperateObj::askAddedFacePage(DeviceIteminfo *dev, int start)
{
    m_grpFacePics.clear();
    send(dev, KXFaceMessage::getAddedFacesById(QLatin1String(KXFaceMessage::kTagLibraryPage),
                                               m_addedFaceIds.mid(qMax(0, start), kPage), true));
}

// This and the five methods below serve callers that name no device. They use the current one,
// while the chain in ParseJsonData passes on the device that answered.
void FaceOperateObj::getAllPicUUID(int count)
{
    askSnapSummaries(m_pCurDev.data(), count);
}
void FaceOperateObj::getPicForPage(int start)
{
    askSnapPage(m_pCurDev.data(), start);
}
void FaceOperateObj::getAllHVPicUUID(int count)
{
    askObjectSummaries(m_pCurDev.data(), count);
}
void FaceOperateObj::getHVPicForPage(int start)
{
    askObjectPage(m_pCurDev.data(), start);
}
void FaceOperateObj::getAllAddedFace(int count)
{
    askAddedFaces(m_pCurDev.data(), count);
}
void FaceOperateObj::getGrpFacePicForPage(int start)
{
    askAddedFacePage(m_pCurDev.data(), start);
}

// Direct path for an entry that is alive during the call, so its pointer is used without a lookup.
// Remembering it here lets customEvent recognise its later posted replies.
void FaceOperateObj::faceOperateEvent(QDevDataEvent *event)
{
    // The entry hands over its own event while it runs: its user pointer is that entry.
    auto *dev = static_cast<DeviceIteminfo *>(event->m_pUser);
    remember(dev);
    ParseJsonData(event->m_pData, event->m_nLen, dev);
}

void FaceOperateObj::picOperateEvent(QDevDataEvent *) {}

// Path for posted events. The entry may have been deleted between posting and delivery, so its
// pointer is first looked up among the live devices. The type check must come before the cast,
// since other custom events need not be a QDevDataEvent.
void FaceOperateObj::customEvent(QEvent *event)
{
    if (int(event->type()) != KXEvFaceOperation)
        return;
    auto *reply = static_cast<QDevDataEvent *>(event);
    DeviceIteminfo *dev = knownDevice(reply->m_pUser);
    if (!dev) {
        KXDebugLog::write("face reply of an unknown or deleted device dropped");
        return;
    }
    ParseJsonData(reply->m_pData, reply->m_nLen, dev);
}

// Stores the lists before it emits, so a directly connected slot already sees the new data. Most
// branches replace their list, so receivers have to read it before the next reply of that type.
void FaceOperateObj::ParseJsonData(const char *text, int, DeviceIteminfo *dev)
{
    const KXFaceMessage::Reply reply = KXFaceMessage::readReply(textOf(text));
    if (!reply.valid())
        return;
    const QString &type = reply.type;
    const QJsonObject &data = reply.data;
    const QString tag = data.value(QStringLiteral("MsgId")).toString();
    // Set before any signal goes out, so that a slot can tell which request the current reply
    // answers.
    m_strReplyTag = tag;
    // Clamped instead of cut: a count of 5000000000 becomes 2147483647, where a plain cast to int
    // would give 705032704.
    const int count = int(qBound<qint64>(INT_MIN, KXFaceMessage::intOf(data, "Count"), INT_MAX));
    // Follow-ups go to the device that answered: another device may have become current meanwhile.
    if (type == QLatin1String("AI_searchSnapedFaces")) {
        askSnapSummaries(dev, count);
        if (s_EngineType == 0)
            emit updatePageCountReq(count);
        else
            emit updatePageCountReqEx(count);
    } else if (type == QLatin1String("AI_getSnapedFaces")) {
        // Both lists are cleared whatever the engine type, so nothing from a search with the other
        // type remains.
        m_snapFaceInfos.clear();
        m_picUUIDsEx.clear();
        for (const QJsonObject &summary : KXFaceMessage::objectsOf(data, "SnapedFaceInfo")) {
            if (s_EngineType == 0)
                m_snapFaceInfos << summary;
            else
                m_picUUIDsEx << KXFaceMessage::intOf(summary, "UUId");
        }
        askSnapPage(dev, 0);
    } else if (type == QLatin1String("AI_getSnapedFacesById")) {
        for (QJsonObject record : KXFaceMessage::objectsOf(data, "SnapedFaceInfo")) {
            const qint64 uuid = KXFaceMessage::intOf(record, "UUId");
            if (s_EngineType == 0) {
                for (QJsonObject &summary : m_snapFaceInfos) {
                    // Records whose id is not among the current summaries are dropped, so a late
                    // answer to an earlier search does not get into the page.
                    if (KXFaceMessage::intOf(summary, "UUId") != uuid)
                        continue;
                    // The match values are copied from the summary into the full record, which
                    // then replaces the summary. When the same page is asked for again, they are
                    // still there to copy.
                    for (const char *key : {"Similarity", "MatchedId"})
                        if (summary.contains(QLatin1String(key)))
                            record.insert(QLatin1String(key), summary.value(QLatin1String(key)).toDouble());
                    summary = record;
                    m_pagePics << record;
                }
            } else {
                for (qint64 id : qAsConst(m_picUUIDsEx))
                    if (id == uuid)
                        m_pagePicsEx << record;
            }
        }
        if (s_EngineType == 0)
            emit updatePicForPageReq();
        else
            emit updatePicForPageReqEx();
    } else if (type == QLatin1String("AI_addCompareFaces")) {
        const QJsonArray results = data.value(QStringLiteral("Result")).toArray();
        const QJsonArray pictures = data.value(QStringLiteral("FaceInfo")).toArray();
        int failed = 0;
        // Results and pictures are paired by index. With results 0, 5, 0 and only two pictures,
        // the first picture is added, the second is refused and the third has no picture, so
        // failed is 2. A result that is not a number also counts as failed.
        for (int i = 0; i < results.size(); ++i) {
            if (results.at(i).toInt(-1) == 0 && i < pictures.size())
                m_comparePics << pictures.at(i).toObject();
            else
                ++failed;
        }
        // The tag decides who is told. With any other tag the accepted pictures are still added,
        // but no signal is sent.
        if (tag == QLatin1String(KXFaceMessage::kTagAddCompare))
            emit addComparePicFinish(failed);
        else if (tag == QLatin1String(KXFaceMessage::kTagManualCompare))
            emit addComparePicFinishEx();
    } else if (type == QLatin1String("AI_getGroupConfig")) {
        if (!dev)
            return;
        dev->m_bFaceGroupCfg = true;
        dev->m_mapFaceGroups.clear();
        for (const QJsonObject &group : KXFaceMessage::objectsOf(data, "Group"))
            dev->m_mapFaceGroups.insert(KXFaceMessage::intOf(group, "Id"), group);
        emit updateAlarmGrpReq(dev->m_nDevID);
    } else if (type == QLatin1String("AI_searchAddedFaces")) {
        askAddedFaces(dev, count);
        emit updatePageCountReqEx(count);
    } else if (type == QLatin1String("AI_getAddedFaces")) {
        m_addedFaceIds.clear();
        if (dev)
            dev->m_mapAddedFaces.clear();
        for (const QJsonObject &face : KXFaceMessage::objectsOf(data, "FaceInfo", count)) {
            const qint64 id = KXFaceMessage::intOf(face, "Id");
            if (dev)
                dev->m_mapAddedFaces.insert(face.value(QStringLiteral("Name")).toString(), id);
            m_addedFaceIds << id;
        }
        askAddedFacePage(dev, 0);
    } else if (type == QLatin1String("AI_getAddedFacesById")) {
        // Library pages and single faces share this list, so each overwrites the other. The
        // single-face tag is compared by its beginning only, which leaves room for a requester's
        // own ending.
        m_grpFacePics = KXFaceMessage::objectsOf(data, "FaceInfo", count);
        if (tag == QLatin1String(KXFaceMessage::kTagLibraryPage))
            emit sendCompareByNameReq();
        else if (tag.startsWith(QLatin1String(KXFaceMessage::kTagOneFace)))
            emit sendGetFaceByIdReq();
    } else if (type == QLatin1String("AI_searchSnapedObjects")) {
        askObjectSummaries(dev, count);
        emit updatePageCountReq(count);
    } else if (type == QLatin1String("AI_getSnapedObjects")) {
        m_HVPicUUIDs = idsOf(KXFaceMessage::objectsOf(data, "SnapedObjInfo"), "UUId");
        askObjectPage(dev, 0);
    } else if (type == QLatin1String("AI_getSnapedObjectsById")) {
        m_HVPagePics = KXFaceMessage::objectsOf(data, "SnapedObjInfo", count);
        emit updateHVPicForPageReq();
    } else if (type == QLatin1String("AI_getExtraFaces")) {
        m_extraFaces = KXFaceMessage::objectsOf(data, "ExtFaceInfo", count);
        emit FillExtraFace();
    } else if (type == QLatin1String("AI_deleteExtraFaces")) {
        emit DelExtraFaceFinish(data);
    } else if (type == QLatin1String("AI_addExtraFaces")) {
        emit AddExtraFaceFinish(data);
    } else if (type == QLatin1String("AI_addFaces")) {
        emit addFaceResult(data.value(QStringLiteral("Result")).toArray().at(0).toInt());
    } else if (type == QLatin1String("AI_modifyFaces")) {
        emit modFaceResult(data.value(QStringLiteral("Result")).toArray().at(0).toInt());
    }
}

// Searches the loaded page only, not all summaries. An id on another page gives an empty object.
QJsonObject FaceOperateObj::getJsonObjForID(qint64 uuid) const
{
    for (const QJsonObject &record : m_pagePics)
        if (KXFaceMessage::intOf(record, "UUId") == uuid)
            return record;
    return QJsonObject();
}

QJsonObject FaceOperateObj::getHVJsonObjForID(qint64 uuid) const
{
    for (const QJsonObject &record : m_HVPagePics)
        if (KXFaceMessage::intOf(record, "UUId") == uuid)
            return record;
    return QJsonObject();
}

// The kind is 0 for a face and 1 for an object snapshot. The channel number comes from the record
// but is looked up under the current device, so the result fits only while that device is the one
// the page came from.
kxChannelData *FaceOperateObj::getChByPicID(qint64 uuid, int kind) const
{
    const QJsonObject record = kind == 1   ? getHVJsonObjForID(uuid)
                               : kind == 0 ? getJsonObjForID(uuid)
                                           : QJsonObject();
    DeviceIteminfo *dev = m_pCurDev.data();
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    if (!dev || !model)
        return nullptr;
    QList<kxChannelData *> channels;
    model->getChsForDev(dev->m_nDevID, channels, int(KXFaceMessage::intOf(record, "Chn")));
    return channels.isEmpty() ? nullptr : channels.first();
}

void FaceOperateObj::AddComparePicInfo(const QList<QJsonObject> &pics)
{
    for (const QJsonObject &picture : pics) {
        // Compares whole objects, so the same face with one differing field counts as a new
        // picture.
        if (m_comparePics.contains(picture))
            continue;
        m_comparePics << picture;
        KXDebugLog::write("compare picture %d of %d: name %s id %lld group %lld",
                          int(m_comparePics.size() - 1), int(m_comparePics.size()),
                          qPrintable(picture.value(QStringLiteral("Name")).toString()),
                          static_cast<long long>(KXFaceMessage::intOf(picture, "Id")),
                          static_cast<long long>(KXFaceMessage::intOf(picture, "GrpId")));
    }
    // Sent even when every picture was a duplicate, so that a waiting receiver still gets its
    // answer.
    emit addComparePicFinish(0);
}

void FaceOperateObj::delSelComparePic(const QList<QJsonObject> &pics)
{
    // Local pictures and snapshots all carry "Id" -1: each given picture takes out its own entry only.
    for (const QJsonObject &picture : pics)
        m_comparePics.removeOne(picture);
}

void FaceOperateObj::ParseFaceAlarmData(const char *json, int, DeviceIteminfo *device)
{
    if (!device || !device->m_bFaceGroupCfg)
        return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(textOf(json), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject report = document.object();
    if (!report.contains(QStringLiteral("FaceInfo")) && !report.contains(QStringLiteral("SnapedObjInfo"))) {
        KXDebugLog::write("no contains FaceInfo");
        return;
    }
    const QJsonValue faces = report.value(QStringLiteral("FaceInfo"));
    // A "FaceInfo" that is present but null counts as absent, and the objects are taken instead.
    // When both arrays are filled, only the faces are stored.
    const QString kind =
        faces.isNull() || faces.isUndefined() ? QStringLiteral("SnapedObjInfo") : QStringLiteral("FaceInfo");
    DiskThreadWrap *disk = DiskThreadWrap::getDkWrap();
    // Checked before the loop, so no record is allocated that could not be handed to the worker.
    if (!disk || m_strCache.isEmpty())
        return;
    for (const QJsonValue &element : report.value(kind).toArray()) {
        auto *record = new QJsonObject(element.toObject());
        const qint64 channel = KXFaceMessage::intOf(*record, "Chn");
        const QString uuid = QUuid::createUuid().toString();
        // For channel 3 of a device with id 7, the file is named "7-3-", then the uuid in braces,
        // then ".face". The id in the record has the same form but starts with the device's name.
        const QString uniquelyId = QStringLiteral("%1-%2-%3").arg(device->m_strName).arg(channel).arg(uuid);
        // The name goes into the record unchanged; the file is named from the device's id, so a name with a
        // separator cannot lead the file out of the cache folder.
        const QString path =
            QStringLiteral("%1/%2").arg(
                m_strCache, QStringLiteral("%1-%2-%3").arg(device->m_nDevID).arg(channel).arg(uuid)) +
            QStringLiteral(".face");
        record->insert(QStringLiteral("UniquelyId"), uniquelyId);
        record->insert(QStringLiteral("alarmType"), kind);
        record->insert(QStringLiteral("DeviceName"), device->m_strName);
        // Readers find the device by its id: names need not be unique and may contain the separator.
        record->insert(QStringLiteral("DevId"), double(device->m_nDevID));
        // Entered before the save starts, so the path can already be found when the worker reports
        // the file written.
        m_faceFiles.insert(uniquelyId, path);
        // The record must be complete by now: the worker gets the pointer, and nothing here
        // touches the object afterwards.
        disk->saveData(record, path, diskCallback());
    }
}

// The folder check compares text, so m_strCache has to be an absolute path without a trailing
// separator; otherwise no alarm reaches the preview.
void FaceOperateObj::DiskWriteFinish(QString path, bool ok)
{
    // Only files of this service's own folder: the worker serves other callers too.
    if (ok && QFileInfo(path).absolutePath() == m_strCache)
        m_facePicFiles.insert(path, 1);
}

void FaceOperateObj::onFacePicShow()
{
    QStringList paths;
    while (!m_facePicFiles.isEmpty() && paths.size() < kFilesPerTick) {
        // Takes the smallest path first, which is text order and not order of arrival: files of
        // device 10 come before those of device 7. Removing each one here keeps the next tick from
        // reading it again.
        paths << m_facePicFiles.firstKey();
        m_facePicFiles.erase(m_facePicFiles.begin());
    }
    DiskThreadWrap *disk = paths.isEmpty() ? nullptr : DiskThreadWrap::getDkWrap();
    if (!disk)
        return;
    // The callback captures the guard and not this object, because it may run after the service is
    // gone.
    const std::shared_ptr<ReadGuard> guard = m_readGuard;
    disk->getData(paths, [guard](QList<QJsonObject> records) {
        std::lock_guard<std::mutex> lock(guard->lock);
        if (guard->service)
            emit guard->service->sendDiskReadPic(records);
    });
}

// Removes the bulky fields from a copy of each record; the file keeps them. The signal carries the
// address of the loop variable, so receivers must be connected directly and copy what they want to
// keep.
void FaceOperateObj::DiskReadFinish(QList<QJsonObject> records)
{
    for (QJsonObject record : records) {
        for (const char *key : {"Image4", "Image3", "Feature", "Background"})
            record.remove(QLatin1String(key));
        emit previewFaceAlarm(&record);
    }
}

// Stops only the reading. Files written meanwhile go on collecting in the queue and are shown
// after the restart, and a read already under way is still delivered.
void FaceOperateObj::PauseFaceTimer()
{
    if (m_facePicTimer.isActive())
        m_facePicTimer.stop();
}

void FaceOperateObj::RestartFaceTimer()
{
    // Starting a running timer would begin its interval anew, so frequent calls could keep putting
    // off the tick.
    if (!m_facePicTimer.isActive())
        m_facePicTimer.start();
}

namespace {

// A static inside the function is built at first use, so a maker can be set at any point of
// start-up.
std::function<QWidget *(QWidget *)> &alarmReportMaker()
{
    static std::function<QWidget *(QWidget *)> maker;
    return maker;
}

} // namespace

void FaceOperateObj::setAlarmReportMaker(std::function<QWidget *(QWidget *)> maker)
{
    alarmReportMaker() = std::move(maker);
}

// Returns null while no maker is set, since calling an empty std::function would throw. Callers
// must expect null.
QWidget *FaceOperateObj::createFaceAlarmReport(QWidget *grid)
{
    return alarmReportMaker() ? alarmReportMaker()(grid) : nullptr;
}
