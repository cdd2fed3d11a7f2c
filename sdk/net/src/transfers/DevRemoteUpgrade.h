#pragma once
#include "transfers/CTransferJob.h"

#include <kxnet.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kxnet {

/** CRC-32 of the reflected IEEE table, started at crc (0 for a new sum), without a final inversion. */
uint32_t upgradeCrc(uint32_t crc, const uint8_t *data, size_t length);

/** A part of a parted firmware file. */
struct UpgradePart
{
    uint32_t offset, length, id;
};

/** Checks a parted file's head, entry table and checksum against its bytes; fills parts. */
bool readPartedFile(const std::vector<uint8_t> &file, std::vector<UpgradePart> &parts);

/** Sends a firmware file to the device with the protocol of its kind and reports progress and one outcome. */
class DevRemoteUpgrade : public CTransferJob
{
public:
    DevRemoteUpgrade(std::shared_ptr<DevConnection> connection, const KXNetRemoteUpgradeParam &param);
    ~DevRemoteUpgrade() override { stop(); }

private:
    void run() override;
    void report(uint32_t status, uintptr_t param = 0);
    /** Connects and exchanges the opening request; false (390 reported) when that fails. */
    bool open(uint16_t mainType, const std::vector<uint8_t> &payload, MsgBuf &answer);
    /** Sends length bytes from offset as chunks (or raw for kind 7); false (390 reported) on a failed send.
     */
    bool sendData(size_t offset, size_t length);
    void sendPercent(uint32_t percent);
    void finishTransfer();
    void parted(const std::vector<UpgradePart> &parts);
    void wholeFile();
    void raw();
    /** Data end (parted only), checksum and its answer; false when the job ended here. */
    bool checksum(bool dataEnd, MsgBuf &answer);
    MsgHeadWrap nextHead(uint16_t subType, uint32_t size);

    KXNetRemoteUpgradeParam m_param;
    std::string m_path;
    std::string m_baseName;
    uint16_t m_mainType = 0;
    std::vector<uint8_t> m_file;
    uint32_t m_seq = 1;
    uint64_t m_expected = 0;
    uint64_t m_sent = 0;
    uint32_t m_lastPercent = 0;
    uint64_t m_lastReportMs = 0;
    uint32_t m_crc = 0;
};

} // namespace kxnet
