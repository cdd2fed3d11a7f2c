#pragma once
#include "transfers/CDownloadTarget.h"
#include "transfers/CTransferJob.h"

#include <kxnet.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kxnet {

/** The older download: record entries into targets named by 584-byte name entries (path and password),
 *  every end reported with 290; or the raw variant, which writes the frames as they arrive. */
class DevDownloadRecord : public CTransferJob
{
public:
    enum class Kind
    {
        Record,
        Raw
    };

    /** Null for a block without entries, names or count. */
    static std::shared_ptr<DevDownloadRecord> make(std::shared_ptr<DevConnection> connection,
                                                   const KXNetNewDownloadRecordParam &param, Kind kind,
                                                   KXNetDownloadStatusCallback3 callback3 = nullptr);
    /** The full block of a short one: 264-byte name entries become 584-byte ones with an empty text. */
    static KXNetNewDownloadRecordParam fullBlock(const KXNetDownloadRecordParamEx &param,
                                                 std::vector<uint8_t> &nameStore);
    ~DevDownloadRecord() override;

    static constexpr uint32_t kCloses = 3;

private:
    DevDownloadRecord(std::shared_ptr<DevConnection> connection, Kind kind);
    void run() override;
    /** One connection; false when the job ends. */
    bool attempt();
    enum class StepEnd
    {
        LostSocket,
        Stopped,
        Failed,
        AllDone
    };
    StepEnd receive();
    bool openTarget();
    bool frameArrived(uint8_t *frame, uint32_t size);
    void report(uint32_t status, uint32_t value = 0);
    std::vector<uint8_t> request(bool &flagByte);

    const Kind m_kind;
    uint32_t m_channel = 0;
    std::vector<std::vector<uint8_t>> m_entries;
    std::vector<std::string> m_paths;
    std::vector<std::string> m_passwords;
    bool m_merge = false;
    bool m_newForm = false;
    uint32_t m_requestWord = 0;
    KXNetDownloadStatusCallback m_callback = nullptr;
    KXNetDownloadStatusCallback3 m_callback3 = nullptr;
    void *m_user = nullptr;

    size_t m_index = 0;
    uint64_t m_fileBytes = 0;
    uint64_t m_lastWrittenUs = 0;
    uint64_t m_lastKeyUs = 0;
    uint64_t m_skipUntilUs = 0;
    uint32_t m_closes = 0;
    bool m_retry = true;
    CDownloadTarget m_target;
    CPercentReporter m_percent;
};

} // namespace kxnet
