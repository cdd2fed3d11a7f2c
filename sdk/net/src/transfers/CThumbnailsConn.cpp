/*
 * Requests pictures for a list of entries, stores each as a file and reports each answered entry
 * through a callback, with a null result as the end mark. make copies the list into slots of equal
 * size; run requests the slots from m_next on, and receive advances m_next with each answered
 * entry, so a retry asks only for the rest. Playback records pass through m_queue to a second
 * worker running deliveryLoop, while channel records are delivered on the receiving thread.
 * m_queueLock guards the queue and m_deliveryEnded.
 */
#include "transfers/CThumbnailsConn.h"

#include "DevConnection.h"
#include "PackBuf.h"
#include "WireWords.h"
#include "preview/CFrameAssembler.h"
#include "transfers/DownloadWire.h"
#include "CNetLog.h"

#include <kxcommon/TaskPool.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace kxnet {
namespace {

constexpr uint16_t kMainPlayback = 811;
constexpr uint16_t kMainChannel = 812;
constexpr uint8_t kPackInfo = 5;
constexpr uint8_t kTypeJpeg = 1;
constexpr uint8_t kTypePng = 2;
constexpr uint32_t kFrameHead = 40;
constexpr size_t kDirectoryMax = 255;
constexpr uint64_t kRetryPauseMs = 1000;
constexpr StreamSettings kThumbSocket{5000, 5000, 1 << 20, 5000};

// Where the picture size and type sit in an information block.
struct InfoLayout
{
    size_t sizeAt;
    size_t typeAt;
};
// The size is read as a 4-byte word and the type as one byte: playback uses bytes 4 to 7 and byte
// 8, channels bytes 12 to 15 and byte 17.
constexpr InfoLayout kPlaybackInfo{4, 8};
constexpr InfoLayout kChannelInfo{12, 17};

// Creates one level at each slash and the last at the end of the text: "/a/b" makes "/a", then
// "/a/b".
bool makeDirectories(const std::string &path)
{
    std::string partial;
    for (size_t at = 0; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') {
            partial += path[at];
            continue;
        }
        if (!partial.empty() && partial != "/" && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (at < path.size())
            partial += '/';
    }
    struct stat st
    {
    };
    // EEXIST is also what mkdir gives for a plain file in the way, so the finished path is checked
    // to be a directory.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::shared_ptr<CThumbnailsConn> CThumbnailsConn::make(std::shared_ptr<DevConnection> connection,
                                                       const KXNetThumbnailsParam &p, Kind kind)
{
    const uint32_t slot = kind == Kind::Playback ? KXNET_THUMB_PLAYBACK_SLOT : KXNET_THUMB_CHANNEL_SLOT;
    if (!p.callback || !p.directory || !p.list_param || p.list_param_size <= 0)
        return nullptr;
    const auto *list = static_cast<const uint8_t *>(p.list_param);
    if (rd32(list) > slot)
        return nullptr;
    const std::string directory(p.directory, strnlen(p.directory, kDirectoryMax));
    if (directory.empty() || !makeDirectories(directory))
        return nullptr;
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<CThumbnailsConn> job(new CThumbnailsConn(std::move(connection), kind));
    job->m_slotSize = slot;
    job->m_infoSize = kind == Kind::Playback ? KXNET_THUMB_PLAYBACK_INFO : KXNET_THUMB_CHANNEL_INFO;
    // list_param_size counts entries, not bytes.
    job->m_count = uint32_t(p.list_param_size);
    job->m_slots.assign(size_t(job->m_count) * slot, 0);
    // Entries follow one another by their own lengths; a shorter one is zero-filled in its slot.
    size_t at = 0;
    for (uint32_t i = 0; i < job->m_count; ++i) {
        // The first word of an entry is its length. Clamping it keeps the copy inside the slot; a
        // length of 0 copies nothing, leaves the slot zeroed and moves on by a whole slot so that
        // the walk still advances.
        const uint32_t length = std::min(rd32(list + at), slot);
        std::memcpy(&job->m_slots[size_t(i) * slot], list + at, length);
        at += length ? length : slot;
    }
    job->m_callback = p.callback;
    job->m_user = p.user_param;
    job->m_directory = directory;
    return job;
}

std::string CThumbnailsConn::writePicture(const std::string &directory, const uint8_t *bytes, size_t length,
                                          bool png)
{
    const char *suffix = png ? ".png" : ".jpg";
    const long long ms = nowMs();
    // The time is taken once and only the counter changes: 1700000000000.jpg, then
    // 1700000000000_1.jpg, up to 1000 names. Errors other than an existing name end the search at
    // once.
    for (int n = 0; n < 1000; ++n) {
        char name[64];
        if (n == 0)
            std::snprintf(name, sizeof name, "/%lld%s", ms, suffix);
        else
            std::snprintf(name, sizeof name, "/%lld_%d%s", ms, n, suffix);
        const std::string path = directory + name;
        // Exclusive create: two pictures of one millisecond get two files.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return {};
        size_t done = 0;
        // write may take fewer bytes than asked, so the rest is offered again; an interrupted call
        // is repeated, and a return of 0 ends the loop instead of spinning.
        while (done < length) {
            const ssize_t wrote = ::write(fd, bytes + done, length - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            if (wrote <= 0)
                break;
            done += size_t(wrote);
        }
        const bool ok = ::close(fd) == 0 && done == length;
        if (!ok) {
            ::unlink(path.c_str());
            return {};
        }
        return path;
    }
    return {};
}

void CThumbnailsConn::wake()
{
    // Taking the lock closes the gap between deliveryLoop's test of running() and its sleep, where
    // a notification would otherwise be lost.
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_queueChanged.notify_all();
}

long CThumbnailsConn::deliveryThunk(void *self)
{
    static_cast<CThumbnailsConn *>(self)->deliveryLoop();
    return 0;
}

void CThumbnailsConn::run()
{
    if (m_kind == Kind::Playback) {
        // The lock is held across the start because a quick worker could otherwise set
        // m_deliveryEnded to true before this assignment puts it back to false, and run would wait
        // forever. A worker that could not be queued counts as ended.
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_deliveryEnded = kxcommon::sl_task_add(&CThumbnailsConn::deliveryThunk, this) != 0;
    }
    // The three attempts cover the whole list; progress in one of them does not earn more.
    for (uint32_t attemptsLeft = kAttempts; attemptsLeft > 0 && m_next < m_count; --attemptsLeft) {
        closeSocket();
        if (!waitForLogin())
            break;
        CNetLog::instance().write(LogSwitch::DownloadRecordStatus, "======send :%u\n", m_next);
        // Only unanswered entries are requested: with 10 entries and m_next at 4, the 6 slots from
        // slot 4 on.
        const uint32_t size = (m_count - m_next) * m_slotSize;
        MsgHeadWrap head =
            requestHead(*m_connection, m_kind == Kind::Playback ? kMainPlayback : kMainChannel, 0, size);
        auto answer = std::make_unique<MsgBuf>();
        if (open(kThumbSocket, head, &m_slots[size_t(m_next) * m_slotSize], *answer) ==
            CStreamConnection::Open::Accepted) {
            answer.reset();
            // False means the device ended the transfer. That is final for channels, whereas
            // playback uses its remaining attempts for entries still unanswered.
            if (!receive() && m_kind == Kind::Channel)
                break;
        } else {
            closeSocket();
            if (pause(kRetryPauseMs))
                break;
        }
        if (!running())
            break;
    }
    if (m_kind == Kind::Channel) {
        if (!stopped())
            m_callback(nullptr, m_user);
        return;
    }
    // The end mark travels through the same queue, so the null callback comes after those of the
    // pictures queued before it.
    Record end;
    end.end = true;
    handOver(std::move(end));
    std::unique_lock<std::mutex> lock(m_queueLock);
    // The delivery worker uses this object, so run must not return before it has ended.
    m_queueChanged.wait(lock, [this] { return m_deliveryEnded; });
}

bool CThumbnailsConn::receive()
{
    const InfoLayout layout = m_kind == Kind::Playback ? kPlaybackInfo : kChannelInfo;
    auto pack = std::make_unique<PackBuf>();
    CFrameAssembler assembler;
    std::vector<uint8_t> waiting; // the information block of the picture to come
    while (running() && m_connection->isLoggedIn() && m_next < m_count) {
        // A broken socket returns true, which lets run try again from m_next for either kind.
        if (!m_socket.RecvPack(*pack))
            return true;
        if (pack->head.PackType == kPackInfo) {
            // The block has its full size whatever the pack brings: missing bytes read as zero and
            // surplus ones are cut, so the layout offsets stay inside it.
            std::vector<uint8_t> info(m_infoSize, 0);
            std::memcpy(info.data(), pack->data(), std::min<uint32_t>(pack->head.PackSize, m_infoSize));
            // An announced size of 0 means that no picture follows, so the entry is answered right
            // away with an empty frame.
            if (rd32(info.data() + layout.sizeAt) == 0) {
                handOver({std::move(info), {}, false, m_next});
                ++m_next;
                waiting.clear();
            } else {
                waiting = std::move(info);
            }
            continue;
        }
        if (pack->head.PackType == kPackFileEnd) {
            if (m_kind == Kind::Channel) {
                CNetLog::instance().write(LogSwitch::DownloadRecordStatus, "======recv file end\n");
            }
            return false;
        }
        if (!assembler.addPack(*pack, true))
            continue;
        const uint32_t frameSize = assembler.frameSize();
        CNetLog::instance().write(LogSwitch::DownloadRecordStatus, "======recv :%u\n", m_next);
        // Only the picture its information block announced counts. A dropped picture does not advance the
        // entry: the device's next answer is taken for the same entry, as the retry from m_next assumes, so
        // a device that skips an entry after a mismatch gets its later results named one entry early.
        if (waiting.empty() ||
            rd32(waiting.data() + layout.sizeAt) != frameFacts(assembler.frame()).size + kFrameHead)
            continue;
        // The announced size includes the 40-byte frame head, so a picture of 1000 bytes must have
        // been announced as 1040. The frame is copied because a queued record can outlive the
        // assembler.
        handOver({std::move(waiting), std::vector<uint8_t>(assembler.frame(), assembler.frame() + frameSize),
                  false, m_next});
        // The block was moved from; clearing it makes sure that a frame without a new information
        // block is dropped.
        waiting.clear();
        ++m_next;
    }
    return true;
}

void CThumbnailsConn::handOver(Record record)
{
    if (m_kind == Kind::Channel) {
        // The callback runs on the receiving thread here, so a slow one delays the next receive.
        deliver(record);
        return;
    }
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_queue.push_back(std::move(record));
    m_queueChanged.notify_all();
}

void CThumbnailsConn::deliver(const Record &record)
{
    const InfoLayout layout = m_kind == Kind::Playback ? kPlaybackInfo : kChannelInfo;
    int32_t status = KXNET_THUMB_NO_PICTURE;
    std::string name;
    if (!record.frame.empty()) {
        const uint8_t type = record.info[layout.typeAt];
        if (type == kTypeJpeg || type == kTypePng) {
            // The frame head is left out, so the file starts with the picture data itself.
            name = writePicture(m_directory, record.frame.data() + kFrameHead,
                                record.frame.size() - kFrameHead, type == kTypePng);
            status = name.empty()       ? KXNET_THUMB_WRITE_FAILED
                     : type == kTypePng ? KXNET_THUMB_PNG
                                        : KXNET_THUMB_JPEG;
        } else {
            status = KXNET_THUMB_TYPE_UNSUPPORTED;
        }
    }
    // Asked after the write, so a stop can leave a picture file that no callback has named.
    if (stopped())
        return;
    // The pointers in the result refer to this record, the local name and the job's slots, and the
    // callback must not keep them.
    const char *fileName = name.empty() ? nullptr : name.c_str();
    if (m_kind == Kind::Playback) {
        const KXNetThumbnailsDecode result{record.info.data(),
                                           record.frame.empty() ? nullptr : record.frame.data(), status,
                                           fileName, &m_slots[size_t(record.entry) * m_slotSize]};
        m_callback(&result, m_user);
    } else {
        const KXNetChannelThumbnail result{record.info.data(), status, fileName};
        m_callback(&result, m_user);
    }
}

void CThumbnailsConn::deliveryLoop()
{
    std::unique_lock<std::mutex> lock(m_queueLock);
    for (;;) {
        m_queueChanged.wait(lock, [this] { return !m_queue.empty() || !running(); });
        // A stop wins over queued records, even when some are waiting.
        if (!running())
            break;
        Record record = std::move(m_queue.front());
        m_queue.pop_front();
        // Released during the file write and the callback so that the receiver can go on queueing
        // and wake can get the lock.
        lock.unlock();
        if (record.end) {
            if (!stopped())
                m_callback(nullptr, m_user);
            lock.lock();
            break;
        }
        deliver(record);
        lock.lock();
    }
    // Records left behind by a stop go without callbacks.
    m_queue.clear();
    m_deliveryEnded = true;
    // Notified with the lock still held, so run cannot leave its wait, and the object cannot go
    // away, while the condition variable is in use here.
    m_queueChanged.notify_all();
}

} // namespace kxnet
