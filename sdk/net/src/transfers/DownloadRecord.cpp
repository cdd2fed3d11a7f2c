/*
 * Downloads recordings from the device into local files and carries on after a lost connection.
 * byFile() and byTime() check the caller's block and copy it into a job; run() then repeats
 * attempt(), which requests the entries not yet finished and hands over to receive(). There packs
 * are assembled into frames for frameArrived(), while file-end packs go to fileComplete().
 * m_index, the open target and the times of the last frames written outlive a connection, so the
 * next attempt continues in the same file.
 */
#include "transfers/DownloadRecord.h"

#include "CNetLog.h"
#include "CStatusNames.h"
#include "DevConnection.h"
#include "PackBuf.h"
#include "WireWords.h"
#include "preview/CFrameAssembler.h"
#include "transfers/DownloadWire.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kxnet {
namespace {

constexpr uint16_t kMainDownload = 131;
constexpr uint32_t kHeadSize = 24;
constexpr uint64_t kRetryPauseMs = 1000;
constexpr uint64_t kPercentIntervalMs = 301;
constexpr StreamSettings kDownloadSocket{3000, 5000, 1 << 20, 5000};

} // namespace

DownloadRecord::DownloadRecord(std::shared_ptr<DevConnection> connection)
    : CTransferJob(std::move(connection)), m_percent(kPercentIntervalMs)
{}

DownloadRecord::~DownloadRecord()
{
    // Stopping has to happen in this body: the members that run() works on are destroyed as soon
    // as it ends.
    stop();
}

std::shared_ptr<DownloadRecord> DownloadRecord::byFile(std::shared_ptr<DevConnection> connection,
                                                       const KXNetDownloadByFileParam &p)
{
    if (!p.entries || !p.file_names || p.count <= 0 || (p.entry_kind != 1 && p.entry_kind != 2) ||
        !p.status_callback)
        return nullptr;
    std::shared_ptr<DownloadRecord> job(new DownloadRecord(std::move(connection)));
    const size_t entrySize = p.entry_kind == 1 ? KXNET_RECORD_DETAIL_SIZE : KXNET_NEW_RECORD_DETAIL_SIZE;
    const auto *entries = static_cast<const uint8_t *>(p.entries);
    for (int i = 0; i < p.count; ++i) {
        job->m_entries.emplace_back(entries + size_t(i) * entrySize, entries + size_t(i + 1) * entrySize);
        const char *name = p.file_names + size_t(i) * KXNET_DOWNLOAD_NAME_SIZE;
        // The length is capped one below the slot size, so a name that fills its slot without a
        // terminator does not run into the next one.
        job->m_names.emplace_back(name, strnlen(name, KXNET_DOWNLOAD_NAME_SIZE - 1));
        if (p.max_file_size > 0 && !CDownloadTarget::partNameFits(job->m_names.back()))
            return nullptr;
    }
    job->m_channel = p.channel;
    job->m_streamType = p.stream_type;
    job->m_requestWord = p.request_word;
    job->m_entryKind = p.entry_kind;
    job->m_callback = p.status_callback;
    job->m_user = p.user_param;
    // The limit is given in units of 2^20 bytes: 2 becomes 2,097,152. Without one, m_sizeLimit
    // stays at UINT64_MAX and no split happens.
    if (p.max_file_size > 0)
        job->m_sizeLimit = uint64_t(p.max_file_size) << 20;
    if (p.backup_info) {
        const auto *info = static_cast<const uint8_t *>(p.backup_info);
        job->m_backupInfo.assign(info, info + KXNET_BACKUP_INFO_SIZE);
    }
    return job;
}

std::shared_ptr<DownloadRecord> DownloadRecord::byTime(std::shared_ptr<DevConnection> connection,
                                                       const KXNetDownloadByTimeParam &p)
{
    // A span's entry carries size 0, so total_size is the only basis for its percentage and must
    // not be 0.
    if (p.total_size == 0 || !p.status_callback)
        return nullptr;
    std::shared_ptr<DownloadRecord> job(new DownloadRecord(std::move(connection)));
    job->m_entries.push_back(byTimeEntry(p.begin_time, p.end_time, p.record_type));
    job->m_names.emplace_back(p.file_name, strnlen(p.file_name, sizeof p.file_name - 1));
    if (p.max_file_size > 0 && !CDownloadTarget::partNameFits(job->m_names.back()))
        return nullptr;
    job->m_byTime = true;
    job->m_channel = p.channel;
    job->m_streamType = p.stream_type;
    job->m_requestWord = p.request_word;
    job->m_fileEndsLeft = p.file_end_count;
    job->m_totalSize = p.total_size;
    job->m_callback = p.status_callback;
    job->m_user = p.user_param;
    if (p.max_file_size > 0)
        job->m_sizeLimit = uint64_t(p.max_file_size) << 20;
    if (p.backup_info) {
        const auto *info = static_cast<const uint8_t *>(p.backup_info);
        job->m_backupInfo.assign(info, info + KXNET_BACKUP_INFO_SIZE);
    }
    return job;
}

void DownloadRecord::report(uint32_t status, uint32_t value)
{
    CNetLog::instance().write(LogSwitch::DownloadRecordStatus, "download channel=%u file=%zu %s value=%u\n",
                              m_channel, m_index, statusName(status), value);
    // After a stop the status is still logged, but the caller no longer hears of it. The factories
    // refuse a null callback, so none is checked for here.
    if (!stopped())
        m_callback(status, value, uint32_t(m_index), m_user);
}

std::vector<uint8_t> DownloadRecord::request() const
{
    std::vector<uint8_t> payload(kHeadSize, 0);
    wr32(payload.data(), kHeadSize);
    wr32(payload.data() + 4, m_connection->sessionId());
    wr32(payload.data() + 8, m_channel);
    payload[12] = m_streamType;
    payload[13] = (m_entryKind == 2 && !m_byTime) ? 1 : 0;
    wr32(payload.data() + 20, m_requestWord);
    // Finished entries are left out, so a reconnect asks only for the current one and those behind
    // it. With two 48-byte entries left the payload is 24 + 96 = 120 bytes.
    for (size_t i = m_index; i < m_entries.size(); ++i)
        payload.insert(payload.end(), m_entries[i].begin(), m_entries[i].end());
    return payload;
}

void DownloadRecord::run()
{
    // m_attemptsLeft covers the whole job and is not refilled when a file completes. An attempt
    // that returns false with attempts left has already reported its outcome or was stopped.
    while (running() && m_attemptsLeft > 0 && attempt()) {
    }
    if (m_attemptsLeft == 0) {
        // The device kept closing the file short: what arrived is kept under a name that says it is
        // partial before the caller hears of the failure.
        m_target.abandon();
        report(KXNetMsgDownloadRecordFail);
    }
    // A target left open by a stop is kept as it is: partial, never reported complete.
    m_target.close();
}

bool DownloadRecord::attempt()
{
    closeSocket();
    if (!waitForLogin())
        return false;
    // Entry times are set in whole seconds: a last key frame at 1,700,000,005,400,000 us gives
    // 1,700,000,004. The overlap this asks for again is dropped in frameArrived(). The entry's
    // size word is untouched, so the percentage keeps its basis.
    if (m_lastKeyUs)
        setEntryBegin(m_entries[m_index], m_lastKeyUs / 1000000 - 1);
    const std::vector<uint8_t> payload = request();
    MsgHeadWrap head = requestHead(*m_connection, kMainDownload, 0, uint32_t(payload.size()));
    if (m_byTime)
        head.flagByte = 1;
    auto answer = std::make_unique<MsgBuf>();
    const CStreamConnection::Open outcome = open(kDownloadSocket, head, payload.data(), *answer);
    if (outcome == CStreamConnection::Open::Refused) {
        // A refusal that maps to no status is treated like a failed connect: it falls through to
        // the pause and is tried again.
        if (const uint32_t status = downloadRefusal(answer->head.result)) {
            report(status);
            return false;
        }
    }
    // These retries leave m_attemptsLeft alone, so a device that cannot be reached is tried until
    // the job is stopped. A pause that returns true ends the job.
    if (outcome != CStreamConnection::Open::Accepted)
        return !pause(kRetryPauseMs);
    answer.reset();
    return receive();
}

bool DownloadRecord::receive()
{
    auto pack = std::make_unique<PackBuf>();
    CFrameAssembler assembler;
    for (;;) {
        // A successful call need not clear errno, so an old value would make an orderly close look
        // like an error and cost no attempt.
        errno = 0;
        if (!m_socket.RecvPack(*pack)) {
            // An orderly close by the device costs an attempt; a reset or a time-out does not.
            if (errno == 0 && --m_attemptsLeft == 0)
                return false;
            // While the job runs, this leads straight to a new connection, without a pause.
            return running();
        }
        if (pack->head.PackType == kPackFileEnd) {
            if (!fileComplete())
                return false;
            continue;
        }
        if (assembler.addPack(*pack, true) && !frameArrived(assembler.frame(), assembler.frameSize()))
            return false;
        if (!running())
            return false;
    }
}

bool DownloadRecord::fileComplete()
{
    if (m_byTime) {
        // A span may cover several recorded files that all go into one target. With a count of 3,
        // the first two ends only count down and the third closes the target; 0 or 1 finishes at
        // the first end.
        if (m_fileEndsLeft > 1) {
            --m_fileEndsLeft;
            return true;
        }
        if (!m_target.close()) {
            report(KXNetMsgDownloadRecordStoreFail);
            return false;
        }
        // The closing status carries index 0, whichever file came last.
        m_index = 0;
        report(KXNetMsgDownloadRecordClosed);
        return false;
    }
    if (!m_target.close()) {
        report(KXNetMsgDownloadRecordStoreFail);
        return false;
    }
    report(KXNetMsgDownloadRecordOK);
    // The next entry has its own times: old values would drop its earlier frames as repeats and
    // move its begin on a reconnect.
    m_lastKeyUs = m_lastWrittenUs = 0;
    m_countedBytes = 0;
    m_percent.reset();
    // The request already named the following entries, so their frames arrive on this same
    // connection.
    if (++m_index < m_entries.size())
        return true;
    m_index = 0;
    report(KXNetMsgDownloadRecordClosed);
    return false;
}

bool DownloadRecord::frameArrived(uint8_t *frame, uint32_t size)
{
    const FrameFacts f = frameFacts(frame);
    const bool key = f.type == 'I' || f.type == 'V';
    // The size is tested only at an 'I' frame, so that each further part starts with one; a part
    // may therefore outgrow the limit until the next 'I' frame. The new part is opened with that
    // frame's time, the first one with 0.
    if (m_target.isOpen() && f.type == 'I' && m_target.bytes() > m_sizeLimit) {
        if (!m_target.close()) {
            report(KXNetMsgDownloadRecordStoreFail);
            return false;
        }
        if (!m_target.open(m_names[m_index], f.timeUs, false, nullptr,
                           m_backupInfo.empty() ? nullptr : m_backupInfo.data())) {
            report(KXNetMsgDownloadRecordStoreFail);
            return false;
        }
    }
    // The target stays open across reconnects, so this runs for the first frame of an entry and
    // not after a resume.
    if (!m_target.isOpen()) {
        if (!m_target.open(m_names[m_index], 0, false, nullptr,
                           m_backupInfo.empty() ? nullptr : m_backupInfo.data())) {
            report(KXNetMsgDownloadRecordStoreFail);
            return false;
        }
        report(KXNetMsgDownloadRecordPercent, 1);
    }
    // Frames up to the last one written came again after a resume.
    if (f.timeUs <= m_lastWrittenUs)
        return true;
    if (!m_target.write(frame, size)) {
        report(KXNetMsgDownloadRecordStoreFail);
        return false;
    }
    m_lastWrittenUs = f.timeUs;
    if (key)
        m_lastKeyUs = f.timeUs;
    // Repeated frames returned above, so a resume does not count bytes twice.
    m_countedBytes += f.size;
    const uint64_t basis = m_byTime ? m_totalSize : entrySize(m_entries[m_index]);
    if (basis) {
        // The cap is needed because the basis is only what the entry or caller stated: 500 of
        // 2,000 bytes gives 25, while 2,100 would give 105 and is reported as 100.
        const uint32_t percent = uint32_t(std::min<uint64_t>(m_countedBytes * 100 / basis, 100));
        if (m_percent.due(percent))
            report(KXNetMsgDownloadRecordPercent, percent);
    }
    return true;
}

} // namespace kxnet
