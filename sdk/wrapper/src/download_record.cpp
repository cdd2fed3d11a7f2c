/*
 * Downloads recorded video from a device, either one record by file or a span of time, and reports
 * status and percentage to the caller as JSON. Both starts read the request, look up the record by
 * its index among the device's search sessions, end an earlier download, fill a parameter block
 * and arm the session before calling the network client. The result is settled in one shared last
 * step, which keeps the handle or disarms the session. The session mutex guards the handle and the
 * caller's callback between these calls, the stop and the client's reports.
 */
#include "download_record.h"
#include "NumberText.h"

#include "CJsonRequest.h"
#include "CKXDevice.h"
#include "CallTrace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kxwrap {
namespace {

constexpr int kKindDownload = 1;
constexpr size_t kMaxFileName = 255;
// Byte position inside a stored search record from which the download by time copies the record
// type.
constexpr size_t kTypeOffset = 20;

// Numbers missing here get the same text as 293: 291 gives "download ok", while 309 is not listed
// and gives "unknown error".
const NumberText kStatuses[] = {
    {290, "download close"}, {291, "download ok"},          {292, "no file"},
    {293, "unknown error"},  {294, "storage record file err"}, {295, "download percent"},
    {306, "device playback"}, {307, "hdd format"},          {308, "not enough bandwidth"},
    {310, "no authority"},   {311, "modify hdd"},
};

// The keys both kinds read.
struct DownloadRequest
{
    int32_t index = 0;
    std::string fileName;
    int32_t maxSize = 0;
    CivilTime begin, end;

    /** KX_OK, KX_PARSE_JSON_ERROR (traced as tag's) or KX_INVALID_ARGUMENT (no file name, or one too long).
     */
    int read(const char *json, bool byTime, const std::string &tag)
    {
        CJsonRequest request;
        const bool parsed = request.parse(json);
        // The times are read only for a download by time, so a request by file may leave them out.
        if (byTime) {
            begin = parseCivil(request.text("begin time"));
            end = parseCivil(request.text("end time"));
        }
        index = request.integer("index");
        fileName = request.text("file name");
        maxSize = request.integer("max single file size");
        // Checked after all keys are read, so one test covers a text that does not parse and a key
        // of the wrong type. The file name is judged last: 255 bytes pass, 256 are refused.
        if (!parsed || !request.valid()) {
            traceLine("[%s] call <download_record start> error:kx_parse_json_error\n", tag.c_str());
            return KX_PARSE_JSON_ERROR;
        }
        // A name cut to its field would name another file.
        return fileName.empty() || fileName.size() > kMaxFileName ? KX_INVALID_ARGUMENT : KX_OK;
    }
};

} // namespace

const char *download_record::statusText(uint32_t status)
{
    return textOf(kStatuses, status, "unknown error");
}

// The connection handle is taken once, here, and is not renewed by a later login of the device.
// The device pointer must not be null.
download_record::download_record(const std::shared_ptr<CKXDevice> &device)
    : base_instance(device, kKindDownload, "download_record"), m_connection(device->conn().handle())
{}

download_record::~download_record()
{
    stop();
}

bool download_record::findRecord(int32_t index, const CivilTime *begin, const CivilTime *end, Found &out)
{
    std::shared_ptr<CKXDevice> owner = device();
    if (!owner)
        return false;
    // All sessions are asked for an old-form record before any is asked for a new-form one. If
    // index 3 exists in both forms, the old one is therefore taken.
    for (const bool newForm : {false, true}) {
        const bool found = owner->visit_sessions([&](base_instance &session) {
            // The device's sessions are of several kinds, and only the searches hold records; the
            // cast gives null for the others, which are passed over.
            auto *search = dynamic_cast<search_record *>(&session);
            if (!search)
                return false;
            if (!(newForm ? search->get_new_record_by_index(index, out.entry)
                          : search->get_record_by_index(index, out.entry)))
                return false;
            out.newForm = newForm;
            // Size and file count come from the same search and the same form as the record. A
            // download by file passes null times and leaves both at 0.
            if (begin && end) {
                out.spanBytes = newForm ? search->get_new_record_size_by_time(*begin, *end)
                                        : search->get_record_size_by_time(*begin, *end);
                out.spanFiles = newForm ? search->get_new_record_count_by_time(*begin, *end)
                                        : search->get_record_count_by_time(*begin, *end);
            }
            return true;
        });
        if (found)
            return true;
    }
    return false;
}

int download_record::startByFile(const char *json, kx_status_callback callback, void *user)
{
    DownloadRequest request;
    if (const int read = request.read(json, false, tag()); read != KX_OK)
        return read;
    Found found;
    // The lookup comes before the stop, so a request with a bad index leaves a running download
    // untouched.
    if (!findRecord(request.index, nullptr, nullptr, found))
        return KX_INVALID_ARGUMENT;
    stop();
    char names[KXNET_DOWNLOAD_NAME_SIZE] = {};
    // Only the characters are copied; the terminating zero comes from the array, which starts out
    // filled with zeros.
    std::memcpy(names, request.fileName.data(), request.fileName.size());
    KXNetDownloadByFileParam block{};
    block.channel = found.entry.channel;
    block.stream_type = uint8_t(found.entry.stream);
    block.entry_kind = found.newForm ? 2 : 1;
    // Points into the local lookup result, which has to stay in place until the start call below
    // has returned.
    block.entries = found.entry.record.data();
    block.file_names = names;
    block.count = 1;
    block.status_callback = KXNetDownloadRecordStatusCallbackExFun;
    block.user_param = this;
    block.max_file_size = request.maxSize;
    arm(callback, user);
    return finish(m_connection ? KXNetStartDownloadByFile(m_connection, &block) : nullptr,
                  found.entry.channel, callback, user);
}

int download_record::startByTime(const char *json, kx_status_callback callback, void *user)
{
    DownloadRequest request;
    if (const int read = request.read(json, true, tag()); read != KX_OK)
        return read;
    Found found;
    if (!findRecord(request.index, &request.begin, &request.end, found))
        return KX_INVALID_ARGUMENT;
    stop();
    KXNetDownloadByTimeParam block{};
    block.channel = found.entry.channel;
    // Copied bytewise because the record is a plain byte array, in which the type need not be
    // aligned for its own type.
    std::memcpy(&block.record_type, &found.entry.record[kTypeOffset], sizeof block.record_type);
    block.stream_type = uint8_t(found.entry.stream);
    block.begin_time = netTime(request.begin);
    block.end_time = netTime(request.end);
    std::memcpy(block.file_name, request.fileName.data(), request.fileName.size());
    // The job ends at the file-end notice of the last record file the span touches, not of the first.
    block.file_end_count = std::max<uint32_t>(found.spanFiles, 1);
    block.total_size = uint64_t(found.spanBytes);
    block.status_callback = KXNetDownloadRecordStatusCallbackExFun;
    block.user_param = this;
    block.max_file_size = request.maxSize;
    arm(callback, user);
    return finish(m_connection ? KXNetStartDownloadByTime(m_connection, &block) : nullptr,
                  found.entry.channel, callback, user);
}

void download_record::arm(kx_status_callback callback, void *user)
{
    // Before the network client starts: a refusal it reports at once must reach the caller.
    std::lock_guard<std::mutex> guard(m_sessionLock);
    m_caller.set(callback, user);
    m_running = true;
}

// Settles a start for both kinds of download. A null handle, from a refusal or a missing
// connection, takes back what arming set, so the session is idle again and the caller gets
// KX_FAILED.
int download_record::finish(KXNetDownloadHandle handle, uint32_t channel, kx_status_callback, void *)
{
    m_channel = channel;
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_download = handle;
        m_running = handle != nullptr;
        if (!handle)
            m_caller.clear();
    }
    traceLine("[%s ch:%d] call <download_record start> result:%s\n", tag().c_str(), int(channel),
              handle ? "success" : "fail");
    return handle ? KX_OK : KX_FAILED;
}

int download_record::stop()
{
    KXNetDownloadHandle handle = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        // A session that never started or has already stopped returns here, which lets the
        // destructor and both starts call this freely.
        if (!m_running && !m_download)
            return KX_OK;
        m_running = false;
        handle = m_download;
        m_download = nullptr;
        m_caller.clear();
    }
    // Called after the mutex is released: a status report may be waiting for it, and the network
    // client could not finish that report while this thread held it.
    if (handle)
        KXNetStopDownloadFile(&handle);
    traceLine("[%s ch:%d] call <download_record stop> result:success\n", tag().c_str(), int(m_channel));
    return KX_OK;
}

void download_record::KXNetDownloadRecordStatusCallbackExFun(uint32_t status, uint32_t percent, uint32_t,
                                                             void *user)
{
    auto *self = static_cast<download_record *>(user);
    // This early look only saves building the text for an ended session. The test under the mutex
    // below is the one that decides.
    if (!self || !self->m_running)
        return;
    Json::Value json;
    json["status"] = statusText(status);
    json["percent"] = percent;
    const std::string text = writeJson(json);
    // Under the session mutex: a stop that returned has cleared the callback for good.
    std::lock_guard<std::mutex> guard(self->m_sessionLock);
    if (self->m_running)
        self->m_caller(text.c_str());
}

} // namespace kxwrap
