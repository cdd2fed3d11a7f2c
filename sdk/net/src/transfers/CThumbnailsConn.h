#pragma once
#include "transfers/CTransferJob.h"

#include <kxnet.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace kxnet {

/** Thumbnails of record entries (playback: a delivery worker writes the files and calls back) or of channels
 *  (the receive worker does it itself), over a socket of their own. */
class CThumbnailsConn : public CTransferJob
{
public:
    enum class Kind
    {
        Playback,
        Channel
    };

    /** Null for a block the export refuses; makes the directory. */
    static std::shared_ptr<CThumbnailsConn> make(std::shared_ptr<DevConnection> connection,
                                                 const KXNetThumbnailsParam &param, Kind kind);
    ~CThumbnailsConn() override { stop(); }

    static constexpr uint32_t kAttempts = 3;

    /** Writes a picture into directory under a name no other picture has: the time in milliseconds, then a
     *  counter when that name exists. Returns the name, empty when the file could not be written. */
    static std::string writePicture(const std::string &directory, const uint8_t *bytes, size_t length,
                                    bool png);

private:
    struct Record
    {
        std::vector<uint8_t> info;
        std::vector<uint8_t> frame; // empty: no picture
        bool end = false;
        uint32_t entry = 0; // the index of the entry answered
    };

    CThumbnailsConn(std::shared_ptr<DevConnection> connection, Kind kind)
        : CTransferJob(std::move(connection)), m_kind(kind)
    {}
    void run() override;
    void wake() override;
    /** Receives one accepted request's answers; false when the device said the transfer ended. */
    bool receive();
    void handOver(Record record);
    void deliver(const Record &record);
    static long deliveryThunk(void *self);
    void deliveryLoop();

    const Kind m_kind;
    uint32_t m_slotSize = 0;
    uint32_t m_infoSize = 0;
    std::vector<uint8_t> m_slots;
    uint32_t m_count = 0;
    uint32_t m_next = 0;
    KXNetThumbnailsCallback m_callback = nullptr;
    void *m_user = nullptr;
    std::string m_directory;

    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<Record> m_queue;
    bool m_deliveryEnded = true;
};

} // namespace kxnet
