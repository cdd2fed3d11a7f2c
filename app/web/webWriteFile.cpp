/*
 * Exports camera parameters to files and imports such files back, with the file and device work
 * done on m_worker. webWrite and webRead post a job and return; its outcome is stored and
 * fileFishSig, a queued signal, brings it to fileFishSlot, which reports it through sendResultSig.
 * An export asks channel after channel and reads each answer at once. An import is one
 * asynchronous device request, kept in imports() by number until an answer, a failure or the time
 * limit settles it, whichever comes first. m_lock guards the export results; importLock guards the
 * import records and m_finishedImports.
 */
#include "webWriteFile.h"
#include "KXWebPaths.h"

#include "devices/devBase.h"
#include "localrecord/kxDiskWorkThreadWrap.h"
#include "settings/KXDebugLog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>

#include <json/reader.h>
#include <json/writer.h>

#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr char kWriteLabel[] = "write path:";

// One import from its start on the worker until fileFishSlot has reported it and its request is stopped.
struct ImportRecord
{
    // The fields are read and written under importLock, since the worker, the network callback and
    // the object's own thread all reach them.
    webWriteFile *owner = nullptr;
    devBase *device = nullptr;
    void *request = nullptr; // the device's asynchronous request, once the start call returned it
    int msgID = 0;
    Json::Value status;    // {"Status": [-1...]} until a good answer replaces it
    bool answered = false; // its outcome is queued for fileFishSlot
    bool starting = false; // the start call runs on the worker now
    bool reported = false; // fileFishSlot came while starting: the worker stops the request
};

// The imports of every object by number: the network callback finds its import here, never through a
// pointer that may be gone. Numbers are never reused.
std::mutex &importLock()
{
    static std::mutex lock;
    return lock;
}

std::map<quint64, ImportRecord> &imports()
{
    static std::map<quint64, ImportRecord> map;
    return map;
}

quint64 nextImportId()
{
    // The first number handed out is 1, so 0 never names an import.
    static quint64 last = 0;
    return ++last; // under importLock
}

const Json::Value &member(const Json::Value &object, const char *key)
{
    // A shared null lets lookups be chained without checks in between: a missing "data" simply
    // makes the next lookup null as well. The result refers into object and must not outlive it.
    static const Json::Value null;
    if (!object.isObject())
        return null;
    const Json::Value *found = object.find(key, key + std::strlen(key));
    return found ? *found : null;
}

QString text(const Json::Value &value)
{
    // asString throws on an array or object and would turn a number into text; here anything but a
    // string counts as empty.
    return value.isString() ? QString::fromStdString(value.asString()) : QString();
}

bool parse(const std::string &text, Json::Value &out)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
    } catch (const Json::Exception &) {
        return false; // nesting past the reader's limit
    }
}

std::string compact(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation puts the whole text on one line.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

bool isSuccess(const Json::Value &value)
{
    return value.isString() && value.asString() == "success";
}

// The bytes of a checked "success" answer; false for anything else, so that no file is touched.
// Read with Qt's parser: a full file is 393216 numbers, which jsoncpp would hold as as many map nodes
// (tens of megabytes and most of an export's time).
bool answerBytes(const std::string &answer, QByteArray &bytes)
{
    // fromRawData does not copy, so answer has to stay alive during the parse. Text that is not
    // JSON gives an empty object, and the "success" test below then refuses it.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(answer.data(), int(answer.size())));
    const QJsonObject data = document.object().value(QLatin1String("data")).toObject();
    if (data.value(QLatin1String("result")).toString() != QLatin1String("success"))
        return false;
    const QJsonArray params = data.value(QLatin1String("Param")).toArray();
    if (params.isEmpty())
        return false;
    const QJsonValue info = params.first().toObject().value(QLatin1String("Info"));
    const QJsonValue infoType = data.value(QLatin1String("InfoType"));
    // Without InfoType, Info is a list of numbers, one per byte; with it, only "base64" text is
    // accepted.
    if (infoType.isUndefined() || infoType.isNull()) {
        if (!info.isArray())
            return false;
        const QJsonArray values = info.toArray();
        if (values.size() > webWriteFile::kMaxFileBytes)
            return false;
        // A refusal further down leaves bytes partly filled, so callers use it only after true.
        bytes.resize(values.size());
        char *out = bytes.data();
        for (const QJsonValue value : values) {
            const double number = value.toDouble(0.5);
            // The range is tested before the cast, because converting a double outside int's range
            // is undefined. The low eight bits are kept: -1 and 255 both give 0xFF and 300 gives
            // 44, while 1.5 or a string refuses the whole answer.
            if (!value.isDouble() || number < INT_MIN || number > INT_MAX || number != double(int(number)))
                return false;
            *out++ = char(int(number) & 0xFF);
        }
        return true;
    }
    if (infoType.toString() != QLatin1String("base64") || !info.isString())
        return false;
    // The device's text goes into the file as it is, one byte per character.
    const QString latin = info.toString();
    if (latin.size() > webWriteFile::kMaxFileBytes)
        return false;
    // toLatin1 cannot represent characters above 0xFF and would silently change them, so the
    // answer is refused instead.
    for (const QChar c : latin)
        if (c.unicode() > 0xFF)
            return false;
    bytes = latin.toLatin1();
    return true;
}

// Through a temporary file renamed into place: a write that fails leaves the file as it was.
bool writeBytes(const QByteArray &bytes, const QString &path)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    KXDebugLog::write("%s %s %d bytes", kWriteLabel, qUtf8Printable(path), int(bytes.size()));
    return true;
}

Json::Value failedStatus(const Json::Value &channels)
{
    // One -1 for each channel: ChArr [0, 1, 4] gives {"Status": [-1, -1, -1]}, and a ChArr that is
    // not an array gives an empty list.
    Json::Value status(Json::arrayValue);
    for (Json::ArrayIndex i = 0; channels.isArray() && i < channels.size(); ++i)
        status.append(-1);
    Json::Value out(Json::objectValue);
    out["Status"] = status;
    return out;
}

} // namespace

webWriteFile::webWriteFile(QObject *parent) : QObject(parent)
{
    // Queued connections look up argument types by name, so Json::Value is registered under both
    // spellings.
    qRegisterMetaType<Json::Value>();
    qRegisterMetaType<Json::Value>("CPPJSON");
    // Queued for two reasons: the signals are emitted from other threads, and finishImport emits
    // while holding importLock, which fileFishSlot locks again. A direct call would deadlock.
    connect(this, &webWriteFile::fileFishSig, this, &webWriteFile::fileFishSlot, Qt::QueuedConnection);
    connect(this, &webWriteFile::chFileFishSig, this, &webWriteFile::chFileFishSlot, Qt::QueuedConnection);
    m_worker = new kxDiskWorkThreadWrap(this);
    m_worker->startWork(0, threadCallback(), false);
}

webWriteFile::~webWriteFile()
{
    // The worker goes first, since its jobs use this object.
    stopWriteFile();
    std::vector<std::pair<devBase *, void *>> pending;
    {
        std::lock_guard<std::mutex> guard(importLock());
        for (auto it = imports().begin(); it != imports().end();) {
            if (it->second.owner != this) {
                ++it;
                continue;
            }
            // An import whose start call has not returned has no request here yet; sendJsonData
            // then finds its record gone and stops the request itself.
            if (it->second.device && it->second.request)
                pending.emplace_back(it->second.device, it->second.request);
            it = imports().erase(it);
        }
    }
    // Stopped after the lock is released: the answer callback takes the same lock, so a stop that
    // waited for a running callback would hang.
    for (const auto &p : pending)
        p.first->stopAsyncJson(p.second);
}

void webWriteFile::webWrite(const Json::Value &request, int msgID, int message, kx_device_handle device)
{
    if (!m_worker)
        return;
    // The request is captured by value, because the job runs after the caller has gone on.
    m_worker->postWork(
        [this, request, msgID, message, device] { exportWork(request, msgID, message, device); });
}

void webWriteFile::webRead(const Json::Value &request, int msgID, int, devBase *device)
{
    if (!m_worker)
        return;
    quint64 id = 0;
    {
        // The record exists before the job is posted, so every way an import can fail finds it.
        // Its status starts as failed for each channel, and only a good answer changes that.
        std::lock_guard<std::mutex> guard(importLock());
        id = nextImportId();
        ImportRecord &record = imports()[id];
        record.owner = this;
        // A plain pointer: the device must outlive the import, because stopAsyncJson is called on
        // it at the end.
        record.device = device;
        record.msgID = msgID;
        record.status = failedStatus(member(member(request, "data"), "ChArr"));
    }
    m_worker->postWork([this, request, id, device] { importWork(request, id, device); });
}

void webWriteFile::stopWriteFile()
{
    if (m_worker)
        m_worker->exitThread();
}

bool webWriteFile::queryChParam(char *answer, int size, int ch, bool async, int message,
                                kx_device_handle device, std::string &request)
{
    Json::Value inner(Json::objectValue);
    inner["data"]["Channel"].append(ch);
    inner["msgType"] = "getIpcParam";
    inner["Async"] = async;
    Json::Value outer(Json::objectValue);
    outer["message"] = message;
    outer["type"] = 900;
    // The inner request is embedded as a string, not as an object. For channel 3 it reads
    // {"Async":true,"data":{"Channel":[3]},"msgType":"getIpcParam"}, or with false, and is escaped
    // inside the outer text.
    outer["data"] = compact(inner);
    // Filled in before the buffer check, so the caller gets the request text even when nothing is
    // sent.
    request = compact(outer);
    if (!answer || size <= 0)
        return false;
    std::memset(answer, 0, size_t(size));
    return qt_query_param(kVendorOwn, device, request.c_str(), answer, size) == 0;
}

bool webWriteFile::writeChFile(const std::string &answer, const QString &path)
{
    QByteArray bytes;
    return answerBytes(answer, bytes) && writeBytes(bytes, path);
}

void webWriteFile::exportWork(const Json::Value &request, int msgID, int message, kx_device_handle device)
{
    const Json::Value &data = member(request, "data");
    const Json::Value &channels = member(data, "Channel");
    const Json::Value &names = member(data, "fileName");
    const QString folder = text(member(data, "filePath"));
    Json::Value failed(Json::arrayValue);
    Json::Value success(Json::arrayValue);
    std::vector<char> answer;
    for (Json::ArrayIndex i = 0; channels.isArray() && i < channels.size(); ++i) {
        if (!channels[i].isInt()) {
            // An entry that is not an integer is returned in Failed exactly as it came, and the
            // other channels go on.
            failed.append(channels[i]);
            continue;
        }
        const int ch = channels[i].asInt();
        answer.assign(size_t(kAnswerBytes), 0);
        std::string sent;
        QByteArray bytes;
        // Async is true for the first entry of the list only; in both cases the answer is read
        // from the buffer right after the call.
        const bool answered = queryChParam(answer.data(), kAnswerBytes, ch, i == 0, message, device, sent);
        // An answer that fills the whole buffer would have no terminator, and the std::string
        // built next reads up to the first zero.
        answer.back() = 0;
        if (!answered || !answerBytes(std::string(answer.data()), bytes)) {
            failed.append(ch);
            continue;
        }
        // Without a folder nothing is written, and the channel appears in neither list.
        if (folder.isEmpty())
            continue;
        // Names pair with channels by index, also after a failed channel: Channel [2, 5] with
        // fileName ["a", "b"] writes 5 to "b" even if 2 failed. A missing name becomes an empty
        // string.
        const QString name = names.isArray() && i < names.size() ? text(names[i]) : QString();
        if (!KXWebPaths::safeFileName(name)) {
            failed.append(ch);
            continue;
        }
        const QString path = folder + QLatin1Char('/') + name;
        KXDebugLog::write("%s %s", kWriteLabel, qUtf8Printable(path));
        if (writeBytes(bytes, path)) {
            success.append(ch);
            // Queued before the final fileFishSig from the same thread, so the page hears of each
            // written channel before the result.
            emit chFileFishSig(ch);
        } else {
            failed.append(ch);
        }
    }
    Json::Value results(Json::objectValue);
    results["Failed"] = failed;
    results["Success"] = success;
    {
        // Stored before the signal, which carries only the number; fileFishSlot takes one result
        // per signal, oldest first.
        std::lock_guard<std::mutex> guard(m_lock);
        m_exportResults.push_back(results);
    }
    emit fileFishSig(msgID);
}

void webWriteFile::importWork(const Json::Value &request, quint64 id, devBase *device)
{
    const Json::Value &data = member(request, "data");
    const QString path = text(member(data, "filePath"));
    const QString name = text(member(data, "fileName"));
    const Json::Value &channels = member(data, "ChArr");
    // Here filePath is the whole path to open, not a folder as in an export. Each early exit goes
    // through finishImport, so the page still gets its answer.
    if (path.isEmpty() || !KXWebPaths::safeFileName(name) || !channels.isArray()) {
        finishImport(id, nullptr, 0);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        finishImport(id, nullptr, 0);
        return;
    }
    // Read one byte past the limit: a file that reports no size (a device node) is refused all the same.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes || file.error() != QFileDevice::NoError) {
        finishImport(id, nullptr, 0);
        return;
    }
    Json::Value out(Json::objectValue);
    // All or nothing: a single entry that is not an integer refuses the import before anything is
    // sent.
    for (const Json::Value &ch : channels) {
        if (!ch.isInt()) {
            finishImport(id, nullptr, 0);
            return;
        }
        out["data"]["Channel"].append(ch.asInt());
    }
    Json::Value &info = out["data"]["Info"] = Json::Value(Json::arrayValue);
    // The bytes travel as signed numbers whatever the platform's char is: 0x7F is 127, 0x80 is
    // -128 and 0xFF is -1. The mask in answerBytes turns them back.
    for (const char byte : bytes)
        info.append(int(static_cast<signed char>(byte)));
    out["msgType"] = "setIpcParam";
    out["Async"] = true;
    sendJsonData(out, id, device);
}

bool webWriteFile::sendJsonData(const Json::Value &request, quint64 id, devBase *device)
{
    const std::string body = compact(request);
    {
        std::lock_guard<std::mutex> guard(importLock());
        // Set before the call, because the answer can arrive and be reported before the handle is
        // stored. fileFishSlot then leaves the record for the code below to erase.
        imports()[id].starting = true;
    }
    async_query_json_param param{};
    // param points into body, which lives until this function returns.
    param.payload = body.data();
    param.payload_length = uint32_t(body.size());
    param.callback = &webWriteFile::Webansy_json_callback;
    param.user = reinterpret_cast<void *>(uintptr_t(id));
    param.flag = 1; // the first answer settles the import
    void *handle = device ? device->startAsyncQueryJson(&param) : nullptr;
    bool stopNow = false;
    {
        std::lock_guard<std::mutex> guard(importLock());
        auto it = imports().find(id);
        if (it == imports().end()) {
            stopNow = handle != nullptr; // the object is going: nobody else stops it
        } else if (it->second.reported) {
            // The answer came and was reported before the start call returned.
            imports().erase(it);
            stopNow = handle != nullptr;
        } else {
            it->second.starting = false;
            it->second.request = handle;
        }
    }
    // A handle implies a device, so device is not null here. The call is made outside the lock, as
    // in the destructor.
    if (stopNow)
        device->stopAsyncJson(handle);
    // No device or a refused start ends here. If an answer has already settled the import,
    // finishImport changes nothing.
    if (!handle) {
        finishImport(id, nullptr, 0);
        return false;
    }
    // A device that never answers must not leave the page waiting: the limit finishes the import (a late
    // answer then finds it reported).
    QMetaObject::invokeMethod(
        this,
        [this, id] { QTimer::singleShot(m_answerLimitMs, this, [id] { finishImport(id, nullptr, 0); }); },
        Qt::QueuedConnection);
    // True means that the request is under way, not that the device has accepted the parameters.
    return true;
}

void webWriteFile::finishImport(quint64 id, const char *answer, uint32_t length)
{
    // Parsed before the lock: the network thread must not hold it for long.
    Json::Value answerData;
    bool good = false;
    Json::Value root;
    // The text ends at the first zero byte or at length, whichever comes first, so a terminator
    // counted in length does no harm.
    if (answer && length > 0 && parse(std::string(answer, strnlen(answer, length)), root)) {
        const Json::Value &result = member(root, "result");
        answerData = member(root, "data");
        // A missing outer "result" is accepted: {"data":{"result":"success"}} is good, but the
        // same data beside "result":"failed" is not.
        good = !(result.isString() && result.asString() == "failed") && !answerData.isNull() &&
               isSuccess(member(answerData, "result"));
    }
    std::lock_guard<std::mutex> guard(importLock());
    auto it = imports().find(id);
    // The first outcome wins. A late answer, or the time limit after an answer, finds the record
    // answered or gone.
    if (it == imports().end() || it->second.answered)
        return;
    ImportRecord &record = it->second;
    if (good)
        record.status = answerData;
    record.answered = true;
    // The owner is still alive here: its destructor needs this lock to erase the record before it
    // can finish. That is why the signal is emitted with the lock held.
    webWriteFile *owner = record.owner;
    owner->m_finishedImports.push_back(id);
    emit owner->fileFishSig(record.msgID);
}

void webWriteFile::Webansy_json_callback(const void *data, uint32_t length, void *user, uint32_t)
{
    finishImport(quint64(reinterpret_cast<uintptr_t>(user)), static_cast<const char *>(data), length);
}

void webWriteFile::fileFishSlot(int msgID)
{
    if (msgID == 140) {
        Json::Value results;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_exportResults.empty())
                return;
            results = m_exportResults.front();
            m_exportResults.pop_front();
        }
        // Emitted after the lock is released, so a receiver may start the next job from its slot.
        emit sendResultSig(140, results);
        return;
    }
    if (msgID != 141)
        return;
    Json::Value status;
    devBase *device = nullptr;
    void *request = nullptr;
    {
        std::lock_guard<std::mutex> guard(importLock());
        if (m_finishedImports.empty())
            return;
        const quint64 id = m_finishedImports.front();
        m_finishedImports.pop_front();
        auto it = imports().find(id);
        if (it == imports().end())
            return;
        status = it->second.status;
        // The handle is not known yet, so the record stays, and sendJsonData erases it and stops
        // the request when the start call returns.
        if (it->second.starting) {
            it->second.reported = true;
        } else {
            device = it->second.device;
            request = it->second.request;
            imports().erase(it);
        }
    }
    emit sendResultSig(141, status);
    // An import that failed before its request started has nothing to stop. The record is already
    // erased, so an answer arriving during the stop is ignored.
    if (device && request)
        device->stopAsyncJson(request);
}

void webWriteFile::chFileFishSlot(int ch)
{
    // Progress uses the same number as the final result and differs by its key: channel 3 gives
    // {"Exporting": [3]}, the end gives "Failed" and "Success".
    Json::Value progress(Json::objectValue);
    progress["Exporting"].append(ch);
    emit sendResultSig(140, progress);
}
