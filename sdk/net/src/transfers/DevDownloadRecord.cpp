/*
 * Downloads recorded files one after another over a stream socket and writes the frames to local
 * targets. run() repeats attempt(), which logs in, sends the request and hands over to receive();
 * there packs become frames, and frameArrived() writes them and notes how far the current file has
 * got. After a lost connection request() uses those notes to resume the file. m_index ties it
 * together: it picks the entry, path and password in use and moves on only when a file's end has
 * arrived and its target has closed well.
 */
#include "transfers/DevDownloadRecord.h"

#include "CNetLog.h"
#include "CStatusNames.h"
#include "DevConnection.h"
#include "PackBuf.h"
#include "WireWords.h"
#include "preview/CFrameAssembler.h"
#include "transfers/DownloadWire.h"

#include <cerrno>
#include <cstring>

namespace kxnet {
namespace {

constexpr uint16_t kMainDownload = 131;
constexpr uint16_t kMainRawDownload = 406;
constexpr size_t kPathSize = 260;
constexpr size_t kPasswordAt = 264;
constexpr size_t kPasswordSize = 320;
constexpr uint64_t kRetryPauseMs = 1000;
constexpr uint64_t kPercentIntervalMs = 301;
constexpr StreamSettings kOpenSocket{3000, 5000, 1 << 20, 5000};

// The text ends at the first zero byte or at the field's size, so a field filled to its last byte
// without a terminator is not read past its end.
std::string boundedText(const void *p, size_t size)
{
    const char *text = static_cast<const char *>(p);
    return std::string(text, strnlen(text, size));
}

} // namespace

DevDownloadRecord::DevDownloadRecord(std::shared_ptr<DevConnection> connection, Kind kind)
    : CTransferJob(std::move(connection)), m_kind(kind), m_percent(kPercentIntervalMs)
{}

DevDownloadRecord::~DevDownloadRecord()
{
    stop();
}

KXNetNewDownloadRecordParam DevDownloadRecord::fullBlock(const KXNetDownloadRecordParamEx &p,
                                                         std::vector<uint8_t> &nameStore)
{
    // The result points into nameStore, so nameStore must outlive every use of the block. Without
    // name entries the pointer stays null and make() then refuses the block.
    KXNetNewDownloadRecordParam full{};
    full.channel = p.channel;
    full.entries = p.entries;
    full.count = p.count;
    full.merge_span = p.merge_span;
    full.new_form = p.new_form;
    full.status_callback = p.status_callback;
    full.user_param = p.user_param;
    if (p.name_entries) {
        // The wider entries start out zeroed and only the first 264 bytes are copied; the password
        // at offset 264 therefore reads as empty.
        nameStore.assign(size_t(p.count) * KXNET_DOWNLOAD_NEW_NAME_ENTRY_SIZE, 0);
        for (uint32_t i = 0; i < p.count; ++i)
            std::memcpy(&nameStore[i * KXNET_DOWNLOAD_NEW_NAME_ENTRY_SIZE],
                        static_cast<const uint8_t *>(p.name_entries) + i * KXNET_DOWNLOAD_NAME_ENTRY_SIZE,
                        KXNET_DOWNLOAD_NAME_ENTRY_SIZE);
        full.name_entries = nameStore.data();
    }
    return full;
}

std::shared_ptr<DevDownloadRecord> DevDownloadRecord::make(std::shared_ptr<DevConnection> connection,
                                                           const KXNetNewDownloadRecordParam &p, Kind kind,
                                                           KXNetDownloadStatusCallback3 callback3)
{
    if (!p.entries || !p.name_entries || p.count == 0)
        return nullptr;
    std::shared_ptr<DevDownloadRecord> job(new DevDownloadRecord(std::move(connection), kind));
    const auto *entries = static_cast<const uint8_t *>(p.entries);
    const auto *names = static_cast<const uint8_t *>(p.name_entries);
    // Entries, paths and passwords are copied into the job, so the worker does not depend on the
    // caller's arrays once make() has returned.
    for (uint32_t i = 0; i < p.count; ++i) {
        job->m_entries.emplace_back(entries + i * KXNET_RECORD_DETAIL_SIZE,
                                    entries + (i + 1) * KXNET_RECORD_DETAIL_SIZE);
        const uint8_t *name = names + size_t(i) * KXNET_DOWNLOAD_NEW_NAME_ENTRY_SIZE;
        job->m_paths.push_back(boundedText(name, kPathSize));
        job->m_passwords.push_back(boundedText(name + kPasswordAt, kPasswordSize));
    }
    job->m_channel = p.channel;
    job->m_merge = p.merge_span != 0;
    job->m_newForm = p.new_form != 0;
    job->m_requestWord = p.request_word;
    job->m_callback = p.status_callback;
    job->m_callback3 = callback3;
    job->m_user = p.user_param;
    return job;
}

void DevDownloadRecord::report(uint32_t status, uint32_t value)
{
    CNetLog::instance().write(LogSwitch::DownloadRecordStatus, "download channel=%u file=%zu %s value=%u\n",
                              m_channel, m_index, statusName(status), value);
    // After a stop the status is still logged but no longer delivered. Otherwise exactly one
    // receiver gets it: the callback3 first, which is given no file index, then the plain
    // callback, then the connection.
    if (stopped())
        return;
    if (m_callback3)
        m_callback3(status, value, m_user);
    else if (m_callback)
        m_callback(status, value, uint32_t(m_index), m_user);
    else
        m_connection->reportFor(status, m_user);
}

std::vector<uint8_t> DevDownloadRecord::request(bool &flagByte)
{
    // The first word holds the length of this fixed part alone, 24 or 12, because it is written
    // before the entries are appended.
    std::vector<uint8_t> payload(m_newForm ? 24 : 12, 0);
    wr32(payload.data(), uint32_t(payload.size()));
    wr32(payload.data() + 4, m_connection->sessionId());
    wr32(payload.data() + 8, m_channel);
    if (m_newForm) {
        payload[12] = 1;
        wr32(payload.data() + 20, m_requestWord);
    }
    flagByte = false;
    if (m_lastWrittenUs) {
        // Resumed after a lost connection: from a second before the last key frame; what was written is
        // skipped.
        setEntryBegin(m_entries[m_index], m_lastKeyUs / 1000000 - 1);
        m_skipUntilUs = m_lastWrittenUs;
        flagByte = true;
    }
    if (m_merge) {
        // A merged request sends a single entry: the current one, with the 8 bytes at offset 12
        // taken from the last entry. Working on a copy leaves m_entries as it was.
        std::vector<uint8_t> merged = m_entries[m_index];
        std::memcpy(merged.data() + 12, m_entries.back().data() + 12, 8);
        payload.insert(payload.end(), merged.begin(), merged.end());
        flagByte = true;
        return payload;
    }
    // Entries before m_index are finished, so a new request leaves them out.
    for (size_t i = m_index; i < m_entries.size(); ++i)
        payload.insert(payload.end(), m_entries[i].begin(), m_entries[i].end());
    return payload;
}

void DevDownloadRecord::run()
{
    // Another round needs a true result from attempt() and m_retry still set, which the first
    // finished file or a store failure clears. Failed connects do not count towards m_closes, so
    // they are retried until a stop.
    while (running() && attempt() && m_retry && m_closes < kCloses) {
    }
    m_target.close();
    report(KXNetMsgDownloadRecordClosed);
}

bool DevDownloadRecord::attempt()
{
    closeSocket();
    if (!waitForLogin())
        return false;
    bool flagByte = false;
    const std::vector<uint8_t> payload = request(flagByte);
    MsgHeadWrap head = requestHead(*m_connection, m_kind == Kind::Raw ? kMainRawDownload : kMainDownload, 0,
                                   uint32_t(payload.size()));
    head.flagByte = flagByte ? 1 : 0;
    auto answer = std::make_unique<MsgBuf>();
    const CStreamConnection::Open outcome = open(kOpenSocket, head, payload.data(), *answer);
    if (outcome == CStreamConnection::Open::Refused) {
        // A refusal that maps to a status ends the job; one that maps to 0 falls through and is
        // retried like a failed connect.
        if (const uint32_t status = downloadRefusal(answer->head.result)) {
            report(status);
            return false;
        }
    }
    if (outcome != CStreamConnection::Open::Accepted) {
        if (!m_retry)
            return false;
        // pause() is true when the job was stopped, hence the negation: a full pause means try
        // again.
        return !pause(kRetryPauseMs);
    }
    answer.reset();
    const StepEnd end = receive();
    // Stopped also stands for a lost login, and only then does the callback see this status, since
    // report() is silent after a real stop.
    if (end == StepEnd::Stopped && m_index < m_entries.size())
        report(KXNetMsgDownloadRecordFail);
    return end == StepEnd::LostSocket;
}

bool DevDownloadRecord::openTarget()
{
    // A target left open by a lost connection is used again, so the resumed frames follow those
    // already written.
    if (m_target.isOpen())
        return true;
    const std::string &password = m_passwords[m_index];
    return m_target.open(m_paths[m_index], 0, m_kind == Kind::Raw,
                         m_kind == Kind::Raw ? nullptr : password.c_str(), nullptr);
}

DevDownloadRecord::StepEnd DevDownloadRecord::receive()
{
    auto pack = std::make_unique<PackBuf>();
    CFrameAssembler assembler;
    const bool checking = m_kind == Kind::Record;
    while (m_index < m_entries.size()) {
        if (!openTarget()) {
            report(KXNetMsgDownloadRecordStoreFail);
            m_retry = false;
            return StepEnd::Failed;
        }
        // Cleared first so that a failure which leaves errno at 0 can be told from a socket error.
        // Only the former counts as a close, and the third one ends the job.
        errno = 0;
        if (!m_socket.RecvPack(*pack)) {
            if (errno == 0)
                ++m_closes;
            return running() && m_connection->isLoggedIn() ? StepEnd::LostSocket : StepEnd::Stopped;
        }
        if (pack->head.PackType == kPackFileEnd) {
            // The target is closed before success is reported, because a failing close turns the
            // finished file into a store failure.
            const bool closed = m_target.close();
            if (!closed) {
                report(KXNetMsgDownloadRecordStoreFail);
                m_retry = false;
                return StepEnd::Failed;
            }
            report(m_fileBytes ? KXNetMsgDownloadRecordOK : KXNetMsgDownloadRecordNoFile);
            // The next file must start from zero; a leftover m_skipUntilUs would drop its frames
            // up to that time.
            m_fileBytes = m_lastWrittenUs = m_lastKeyUs = m_skipUntilUs = 0;
            m_percent.reset();
            m_retry = false;
            ++m_index;
            continue;
        }
        if (assembler.addPack(*pack, checking) && !frameArrived(assembler.frame(), assembler.frameSize())) {
            report(KXNetMsgDownloadRecordStoreFail);
            m_retry = false;
            return StepEnd::Failed;
        }
        if (!running() || !m_connection->isLoggedIn())
            return StepEnd::Stopped;
    }
    return StepEnd::AllDone;
}

bool DevDownloadRecord::frameArrived(uint8_t *frame, uint32_t size)
{
    // Raw frames go out unparsed, so they set no resume times and give no percentages.
    if (m_kind == Kind::Raw) {
        m_fileBytes += size;
        return m_target.write(frame, size);
    }
    const FrameFacts f = frameFacts(frame);
    // With m_skipUntilUs at 52,000,000 a frame of exactly that time is dropped and one at
    // 52,040,000 is written. True means handled, not written; false is kept for a failed write.
    if (f.timeUs <= m_skipUntilUs)
        return true;
    if (!m_target.write(frame, size))
        return false;
    m_lastWrittenUs = f.timeUs;
    if (f.type == 'I' || f.type == 'V')
        m_lastKeyUs = f.timeUs;
    m_fileBytes += f.size;
    // An entry size of 0 gives no percentage and avoids a division by zero. Otherwise 5,000,000
    // bytes of 20,000,000 give 25, computed in 64 bits so that the product does not overflow.
    if (const uint32_t basis = entrySize(m_entries[m_index])) {
        const uint32_t percent = uint32_t(m_fileBytes * 100 / basis);
        if (m_percent.due(percent))
            report(KXNetMsgDownloadRecordPercent, percent);
    }
    return true;
}

} // namespace kxnet
