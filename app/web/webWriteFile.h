#pragma once

#include <QObject>
#include <QString>

#include <json/value.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "devicesdk/DeviceSdk.h"

Q_DECLARE_METATYPE(Json::Value)

class devBase;
class kxDiskWorkThreadWrap;

/** The camera parameter files of the device web pages: export writes each asked camera channel's parameters,
 *  queried from the recorder, into a file of its own; import sends one file's bytes to chosen channels.
 *  Both run as items on a worker thread of this object, one after another, each with its own copy of the
 *  request. Results reach the page as sendResultSig on the GUI thread:
 *  - 140 {"Exporting": [ch]} for every file written, then {"Failed": [ch...], "Success": [ch...]};
 *  - 141 the device's answer data, or {"Status": [-1 per channel]} when the import failed anywhere (empty
 *    path or name, unreadable or oversized file, request not sent, no answer within the limit, an answer
 *    that is not "success").
 *  A file is replaced only from an answer that checked out, through a temporary file renamed into place, so
 *  a failed channel leaves an existing file as it was.
 *  Thread: GUI thread, except Webansy_json_callback (the network client's). */
class webWriteFile : public QObject
{
    Q_OBJECT
public:
    /** Most bytes a camera parameter file may hold, either way. */
    static constexpr int kMaxFileBytes = 393216;
    /** Room for one channel's answer: up to kMaxFileBytes numbers as JSON text. */
    static constexpr int kAnswerBytes = 2 * 1024 * 1024;

    explicit webWriteFile(QObject *parent = nullptr);
    /** Ends the worker (waiting for a running item) and forgets the pending imports' requests. */
    ~webWriteFile() override;

    /** Export of {"data": {"Channel": [ch...], "filePath": folder, "fileName": [name per channel]}}: each
     *  channel's parameters are queried through page message with device (an own device's SDK handle) and
     *  written to folder/name. A channel whose query or file fails, or whose name is unsafe, goes to
     *  "Failed"; with an empty folder a channel the device answered goes nowhere. msgID is 140.
     *  Blocks: no; the results follow as sendResultSig(140, ...). */
    void webWrite(const Json::Value &request, int msgID, int message, kx_device_handle device);
    /** Import of {"data": {"filePath": file, "fileName": its name, "ChArr": [ch...]}} into the channels
     *  through device's asynchronous JSON request (the page message is the device's own).
     *  msgID is 141. Ownership: borrows device, which must outlive the import's answer or this object.
     *  Blocks: no; exactly one sendResultSig(141, ...) follows. */
    void webRead(const Json::Value &request, int msgID, int message, devBase *device);
    /** Ends the worker thread; items not started yet are dropped. Blocks: until the running item returns. */
    void stopWriteFile();
    /** How long an import waits for the device's answer before it reports failure (default 30 s). */
    void setAnswerLimit(int ms) { m_answerLimitMs = ms; }

    /** Queries channel ch's parameter file into answer (size bytes); request gets the page request sent.
     *  Returns whether the device answered. Thread: any (blocks up to the query's time-out). */
    static bool queryChParam(char *answer, int size, int ch, bool async, int message, kx_device_handle device,
                             std::string &request);
    /** Writes a channel's file at path from the device's answer text, when the answer is "success" with a
     *  byte array (at most kMaxFileBytes entries) or a "base64" text of Latin-1 characters. Returns whether
     *  the file now holds exactly those bytes; otherwise the file is as it was. Thread: any. */
    static bool writeChFile(const std::string &answer, const QString &path);

    /** The network client's answer callback of an import request; user is the import's number. */
    static void Webansy_json_callback(const void *data, uint32_t length, void *user, uint32_t messageType);

signals:
    /** A result for the page: 140 export, 141 import. */
    void sendResultSig(int msgID, Json::Value result);
    /** An export item finished, or an import's outcome is known. Emitted on the worker or network thread
     *  (an import's under the imports' lock): connect it queued. */
    void fileFishSig(int msgID);
    /** Channel ch's file was written. Emitted from the worker thread. */
    void chFileFishSig(int ch);

public slots:
    void fileFishSlot(int msgID);
    void chFileFishSlot(int ch);

private:
    void exportWork(const Json::Value &request, int msgID, int message, kx_device_handle device);
    void importWork(const Json::Value &request, quint64 id, devBase *device);
    /** Sends request through device as the import numbered id; a request that did not go out finishes
     *  the import at once. Returns whether it went out. */
    bool sendJsonData(const Json::Value &request, quint64 id, devBase *device);
    /** Import id's outcome, once: the answer's "data" when it is a "success" answer, else the failed
     *  status; queued for fileFishSlot and signalled. Thread: any. */
    static void finishImport(quint64 id, const char *answer, uint32_t length);

    kxDiskWorkThreadWrap *m_worker = nullptr;
    int m_answerLimitMs = 30000;
    /** Finished exports' results, oldest first, each taken by one fileFishSlot(140). Guarded by m_lock. */
    std::deque<Json::Value> m_exportResults;
    /** Imports whose outcome is known, oldest first, each taken by one fileFishSlot(141). Guarded by
     *  the imports' registry lock. */
    std::deque<quint64> m_finishedImports;
    std::mutex m_lock;
};
