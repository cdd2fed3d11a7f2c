#pragma once
#include "transfers/CDownloadTarget.h"
#include "transfers/CTransferJob.h"

#include <kxnet.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kxnet {

/** A download by file list or by time span into local record files: frames of each entry are assembled and
 *  written through the record-file interface, a target is split at a key frame past the size limit, and a
 *  lost connection resumes one second before the last key frame written. */
class DownloadRecord : public CTransferJob
{
public:
    /** Null when the block is refused (see the export's contract). */
    static std::shared_ptr<DownloadRecord> byFile(std::shared_ptr<DevConnection> connection,
                                                  const KXNetDownloadByFileParam &param);
    static std::shared_ptr<DownloadRecord> byTime(std::shared_ptr<DevConnection> connection,
                                                  const KXNetDownloadByTimeParam &param);
    ~DownloadRecord() override;

    /** Attempts an orderly close by the device may still cost. */
    static constexpr uint32_t kAttempts = 6;

private:
    explicit DownloadRecord(std::shared_ptr<DevConnection> connection);
    void run() override;
    /** One connection: false when the job ends, true to connect again. */
    bool attempt();
    bool receive();
    bool frameArrived(uint8_t *frame, uint32_t size);
    bool fileComplete();
    void report(uint32_t status, uint32_t value = 0);
    std::vector<uint8_t> request() const;

    uint32_t m_channel = 0;
    uint8_t m_streamType = 0;
    uint32_t m_requestWord = 0;
    int m_entryKind = 2;
    bool m_byTime = false;
    std::vector<std::vector<uint8_t>> m_entries;
    std::vector<std::string> m_names;
    uint32_t m_fileEndsLeft = 0;
    uint64_t m_totalSize = 0;
    KXNetDownloadStatusCallback m_callback = nullptr;
    void *m_user = nullptr;
    uint64_t m_sizeLimit = UINT64_MAX;
    std::vector<uint8_t> m_backupInfo;

    uint32_t m_attemptsLeft = kAttempts;
    size_t m_index = 0;
    CDownloadTarget m_target;
    uint64_t m_lastKeyUs = 0;     // time of the last key frame written: a resume asks from one second before
    uint64_t m_lastWrittenUs = 0; // frames up to this time are already in the target
    uint64_t m_countedBytes = 0;
    CPercentReporter m_percent;
};

} // namespace kxnet
