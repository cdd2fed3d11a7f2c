/*
 * Turns one request into two chained jobs of the network client: a query for a channel's records,
 * then a picture fetch for the records it returned. start sends the query, onRecords answers the
 * caller with a JSON list and starts the fetch, and onPicture reports a file with the index its
 * record got in that list. m_sessionLock guards the state shared with the client's callbacks, and
 * m_running tells them whether the session is still wanted. stop ends both jobs; start and the
 * destructor call it first.
 */
#include "remote_playback_thumbnails.h"

#include "CJsonRequest.h"
#include "CKXDevice.h"
#include "CallTrace.h"
#include "preview.h"
#include "search_record.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kxwrap {
namespace {

constexpr int kKindRemoteThumbnails = 8;
constexpr uint32_t kMaxChannel = 255;
constexpr size_t kDirectoryMax = 255; // what the network client reads of the folder

// Shared by every thumbnail session of the process and never reset: an index names one reported record.
std::atomic<int64_t> s_record_index{0};

} // namespace

remote_playback_thumbnails::remote_playback_thumbnails(const std::shared_ptr<CKXDevice> &device)
    : base_instance(device, kKindRemoteThumbnails, "remote_playback_thumbnails"),
      m_connection(device->conn().handle())
{}

remote_playback_thumbnails::~remote_playback_thumbnails()
{
    // Both client jobs hold this object as their user pointer, so they must end before its members
    // are destroyed.
    stop();
}

int remote_playback_thumbnails::start(const char *json, kx_json_callback callback, void *user)
{
    stop();
    CJsonRequest request;
    const bool parsed = request.parse(json);
    const std::string directory = request.text("file directory");
    const bool png = request.text("picture type") == "png";
    const bool reverse = request.flag("reverse callback");
    const uint32_t channel = request.unsignedValue("channel");
    const uint32_t recordType = request.unsignedValue("record type");
    const uint8_t stream = streamNumber(request.text("stream type"));
    const uint32_t count = request.unsignedValue("count");
    const CivilTime begin = parseCivil(request.text("begin time"));
    const CivilTime end = parseCivil(request.text("end time"));
    if (!parsed || !request.valid()) {
        traceLine("[%s] call <remote_playback_thumbnails start> error:kx_parse_json_error\n", tag().c_str());
        return KX_PARSE_JSON_ERROR;
    }
    if (channel > kMaxChannel || directory.size() > kDirectoryMax)
        return KX_INVALID_ARGUMENT;

    KXNetQueryRecordByDayParam block{};
    block.channel = channel;
    block.record_type = recordType;
    block.stream_type = stream;
    block.begin = netTime(begin);
    block.end = netTime(end);
    block.type = KXNET_DAY_NEW_DETAIL_ARRAY;
    block.callback.array = KXNetNewQueryRecordDetailThumbnailsCallbackFunEx;
    block.user_param = this;
    block.ex_word = count;
    {
        // The flag goes up with the query, before an answer can arrive on the client's worker.
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_channel = channel;
        m_directory = directory;
        m_pictureKind = png ? KXNET_THUMB_PNG : KXNET_THUMB_JPEG;
        m_reverse = reverse;
        m_caller.set(callback, user);
        m_running = true;
        // An early answer passes the unlocked m_running test in onRecords and then waits for this
        // mutex, so it finds m_query already stored. A missing connection or a refused query gives
        // 0, which takes the flag down again.
        m_query = m_connection ? KXNetAsyncQueryRecordFileByDay(m_connection, &block) : 0;
        m_running = m_query != 0;
    }
    traceLine("[%s ch:%d] call <remote_playback_thumbnails start> result:%s\n", tag().c_str(), int(channel),
              m_running ? "success" : "fail");
    return m_running ? KX_OK : KX_FAILED;
}

int remote_playback_thumbnails::stop()
{
    // The handles move into locals under the mutex, so of two overlapping calls only one gets them
    // to stop; the other finds everything cleared and returns KX_OK.
    uint32_t query = 0;
    KXNetThumbnailsHandle job = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        if (!m_running && !m_query && !m_job)
            return KX_OK;
        // onRecords tests this flag under the same mutex before it starts a fetch, so no new job
        // can appear once the handle is taken below. m_directory is not cleared, because a running
        // fetch was given a pointer to its text.
        m_running = false;
        query = m_query;
        m_query = 0;
        job = m_job;
        m_job = nullptr;
        m_pictureKind = KXNET_THUMB_JPEG;
        m_reverse = false;
        m_caller.clear();
        m_indexByBegin.clear();
    }
    // Outside the session mutex: both stops wait for a callback in progress, which takes it.
    if (query && m_connection)
        KXNetAsyncQueryRecordFileStop(m_connection, query);
    if (job)
        KXNetStopGetPlaybackThumbnails(&job);
    traceLine("[%s ch:%d] call <remote_playback_thumbnails stop> result:success\n", tag().c_str(),
              int(m_channel));
    return KX_OK;
}

void remote_playback_thumbnails::KXNetNewQueryRecordDetailThumbnailsCallbackFunEx(const void *records,
                                                                                  uint32_t count, void *user)
{
    if (auto *self = static_cast<remote_playback_thumbnails *>(user))
        self->onRecords(static_cast<const uint8_t *>(records), count);
}

void remote_playback_thumbnails::onRecords(const uint8_t *records, uint32_t count)
{
    if (!records || count == 0 || !m_running)
        return;
    auto entries = copyRecords(records, count, search_record::kNewForm);
    std::lock_guard<std::mutex> guard(m_sessionLock);
    if (!m_running)
        return;
    // Reversing comes before numbering, so it changes the indexes as well as the order of the list
    // and of the fetch: with the counter at 10 and no other session counting, the last of three
    // records gets 11 and the first 13.
    if (m_reverse)
        std::reverse(entries.begin(), entries.end());
    Json::Value details(Json::arrayValue);
    for (auto &entry : entries) {
        // Counting starts at 1, which leaves 0 free for a picture whose record is not found.
        const int64_t index = ++s_record_index;
        // A second record of the same begin keeps the first one's index.
        m_indexByBegin.emplace(recordBeginSeconds(entry.data()), index);
        details.append(recordDetailJson(entry.data(), index));
        // Handed over at the slot's width, zero-filled past what the device sent.
        const uint32_t slot = KXNET_THUMB_PLAYBACK_SLOT;
        // The first word held the spacing that copyRecords read. The begin time starts at byte 4,
        // so overwriting four bytes leaves the times intact.
        std::memcpy(entry.data(), &slot, sizeof slot);
    }
    Json::Value answer;
    answer["callback type"] = "day search";
    answer["detail info"] = details;
    m_caller(writeJson(answer).c_str());
    // Once m_job is set, a later answer in the same session is still listed for the caller but
    // starts no second fetch.
    if (!m_running || m_job)
        return;
    KXNetThumbnailsParam job{};
    job.list_param = entries.data();
    job.list_param_size = int32_t(entries.size());
    job.callback = KXNetPlaybackThumbnailsCallbackFun;
    job.user_param = this;
    job.directory = m_directory.c_str();
    job.picture_kind = m_pictureKind;
    m_job = KXNetStartGetPlaybackThumbnails(m_connection, &job);
}

void remote_playback_thumbnails::KXNetPlaybackThumbnailsCallbackFun(const void *picture, void *user)
{
    if (auto *self = static_cast<remote_playback_thumbnails *>(user))
        self->onPicture(static_cast<const KXNetThumbnailsDecode *>(picture));
}

void remote_playback_thumbnails::onPicture(const KXNetThumbnailsDecode *picture)
{
    std::lock_guard<std::mutex> guard(m_sessionLock);
    if (!m_running || !m_caller)
        return;
    if (!picture) {
        m_caller(nullptr);
        return;
    }
    std::array<uint8_t, search_record::kNewForm> entry{};
    if (picture->entry)
        std::memcpy(entry.data(), picture->entry, entry.size());
    // The begin time is the key back to the index given in onRecords. If records 5 and 6 share a
    // begin, pictures of both report 5.
    const auto found = m_indexByBegin.find(recordBeginSeconds(entry.data()));
    Json::Value details(Json::arrayValue);
    details.append(recordDetailJson(entry.data(), found == m_indexByBegin.end() ? 0 : found->second));
    Json::Value answer;
    answer["callback type"] = "thumbnail search";
    answer["file name"] = picture->file_name ? picture->file_name : "";
    answer["detail info"] = details;
    m_caller(writeJson(answer).c_str());
}

} // namespace kxwrap
