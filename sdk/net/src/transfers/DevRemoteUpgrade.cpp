/*
 * Sends a firmware file to a device and follows the upgrade to its final status. run() loads the
 * whole file into memory, checks it as far as its kind allows, and picks one of three exchanges:
 * parted() sends just the parts the device asks for, wholeFile() sends everything for a set of
 * cameras, raw() streams bare bytes. All three open the request first, push data through
 * sendData(), and report each outcome where it arises, so a false return needs no further report.
 * sendData() also builds the running checksum that checksum() hands to the device afterwards.
 */
#include "transfers/DevRemoteUpgrade.h"

#include "CNetLog.h"
#include "CStatusNames.h"
#include "DevConnection.h"
#include "WireWords.h"
#include "transfers/CDownloadTarget.h"

#include <kxcommon/TimeScale.h>

#include <sys/socket.h>

#include <array>
#include <cstdio>
#include <cstring>

namespace kxnet {
namespace {

constexpr uint16_t kMainParted3 = 5139;
constexpr uint16_t kMainParted6 = 729;
constexpr uint16_t kMainWhole = 5140;
constexpr uint16_t kMainRaw = 730;
constexpr uint16_t kSubChunk = 761;
constexpr uint16_t kSubChecksum = 762;
constexpr uint16_t kSubDataEnd = 763;
constexpr uint16_t kSubProgress = 764;
constexpr uint16_t kSubDone = 765;
constexpr size_t kHeadBytes = 276;
constexpr size_t kEntryBytes = 92;
constexpr size_t kNameBytes = 256;
constexpr size_t kChunk = 4096;
constexpr uint64_t kReportIntervalMs = 300;
constexpr int kTransferTimeoutMs = 30000;
constexpr StreamSettings kUpgradeSocket{15000, 15000, 1 << 20, 15000};

// Lookup table for the reflected CRC-32 polynomial, built once on first use; the initialisation of
// a function's static is thread-safe. Entry 128 shows the rule: seven shifts bring it down to 1,
// and the eighth step yields 0xEDB88320 itself.
const std::array<uint32_t, 256> &crcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Maps the result of a refused opening request for the parted and whole-file kinds. The caller
// deals with 0 beforehand; a result without its own case becomes the general closed status.
uint32_t openingStatus(uint16_t result)
{
    switch (result) {
    case 60:
        return KXNetMsgRemoteUpgrading;
    case 61:
        return KXNetMsgRemoteUpgradeVerError;
    case 63:
        return KXNetMsgRemoteUpgradeVerSame;
    case 64:
        return KXNetMsgRemoteUpgradeLanguageError;
    case 67:
        return KXNetMsgRemoteInUserInterface;
    default:
        return KXNetMsgRemoteUpgradeClosed;
    }
}

// The raw kind numbers its results differently, for example 3 and not 63 for an equal version. It
// serves both the refused opening and the final answer, which is why 0 has a case here.
uint32_t rawFinalStatus(uint16_t result)
{
    switch (result) {
    case 0:
        return KXNetMsgRemoteUpgradeOK;
    case 2:
        return KXNetMsgRemoteUpgradeInvalidFile;
    case 3:
        return KXNetMsgRemoteUpgradeVerSame;
    case 60:
        return KXNetMsgRemoteUpgrading;
    case 67:
        return KXNetMsgRemoteInUserInterface;
    default:
        return KXNetMsgRemoteUpgradeClosed;
    }
}

std::string baseNameOf(const std::string &path)
{
    // A backslash is looked for only when the path has no slash: "/tmp/fw/a.bin" gives "a.bin",
    // and a path with neither is returned whole.
    size_t cut = path.rfind('/');
    if (cut == std::string::npos)
        cut = path.rfind('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void putName(std::vector<uint8_t> &payload, const std::string &name)
{
    std::vector<uint8_t> field(kNameBytes, 0);
    // At most 255 bytes are copied into the zeroed 256-byte field, so a longer name is cut and the
    // field still ends in a zero byte.
    std::memcpy(field.data(), name.data(), std::min(name.size(), kNameBytes - 1));
    payload.insert(payload.end(), field.begin(), field.end());
}

void put32(std::vector<uint8_t> &payload, uint32_t v)
{
    uint8_t b[4];
    wr32(b, v);
    payload.insert(payload.end(), b, b + 4);
}

} // namespace

// Continues from crc and inverts nothing at the start or end, unlike the common CRC-32. Data may
// therefore be fed in pieces, passing each result into the next call, and gives the same value as
// in one run.
uint32_t upgradeCrc(uint32_t crc, const uint8_t *data, size_t length)
{
    const std::array<uint32_t, 256> &table = crcTable();
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

bool readPartedFile(const std::vector<uint8_t> &file, std::vector<UpgradePart> &parts)
{
    parts.clear();
    if (file.size() < kHeadBytes)
        return false;
    // Held in 64 bits so that the size test below cannot wrap. A count of 3 needs 276 + 3 * 92 =
    // 552 bytes.
    const uint64_t count = rd32(file.data() + 12);
    // Every count, offset and length is the file's word: each is held against the bytes there.
    if (kHeadBytes + count * kEntryBytes > file.size())
        return false;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t *entry = file.data() + kHeadBytes + i * kEntryBytes;
        // The id is reduced to 0..31 because parted() shifts a 32-bit one by it, and a shift of 32
        // or more is undefined.
        const UpgradePart part{rd32(entry + 8), rd32(entry + 12), rd32(entry + 16) % 32};
        if (uint64_t(part.offset) + part.length > file.size())
            return false;
        parts.push_back(part);
    }
    // The stored checksum sits in bytes 4 to 7 and cannot cover itself, so the sum runs over bytes
    // 0 to 3 and then from byte 8 to the end.
    uint32_t crc = upgradeCrc(0, file.data(), 4);
    crc = upgradeCrc(crc, file.data() + 8, file.size() - 8);
    return crc == rd32(file.data() + 4);
}

DevRemoteUpgrade::DevRemoteUpgrade(std::shared_ptr<DevConnection> connection,
                                   const KXNetRemoteUpgradeParam &param)
    : CTransferJob(std::move(connection)), m_param(param), m_path(param.file_path),
      m_baseName(baseNameOf(m_path))
{
    // The path now lives in m_path; clearing the copied pointer keeps the job from using the
    // caller's string later on.
    m_param.file_path = nullptr;
}

void DevRemoteUpgrade::report(uint32_t status, uintptr_t param)
{
    std::string host;
    uint16_t port = 0;
    m_connection->currentAddress(host, port);
    CNetLog::instance().write(LogSwitch::RemoteUpgradeStatus, "dev(%s,%u) DownloadRecord=%p %s param=%u\n",
                              host.c_str(), unsigned(port), static_cast<void *>(this), statusName(status),
                              unsigned(param));
    // A stopped job still logs its statuses but no longer calls back.
    if (!stopped() && m_param.callback)
        m_param.callback(status, param, m_param.user_param);
}

void DevRemoteUpgrade::run()
{
    std::FILE *f = std::fopen(m_path.c_str(), "rb");
    if (!f) {
        report(KXNetMsgRemoteUpgradeReadFileFail);
        return;
    }
    bool readable = std::fseek(f, 0, SEEK_END) == 0;
    const long size = readable ? std::ftell(f) : -1;
    readable = readable && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    // The opening requests carry the size in 32 bits.
    if (readable && uint64_t(size) > 0xFFFFFFFFull) {
        std::fclose(f);
        report(KXNetMsgRemoteUpgradeInvalidFile);
        return;
    }
    if (readable) {
        // Caught here so that the file gets closed and the caller told; otherwise the worker's
        // handler would merely log it and the job would end without a status.
        try {
            m_file.resize(size_t(size));
        } catch (const std::bad_alloc &) {
            readable = false;
        }
    }
    // Reads in steps of 4096 with a shorter last one: 10,000 bytes take 4096, 4096 and 1808. Any
    // short read ends the loop and counts as a read failure.
    for (size_t at = 0; readable && at < m_file.size(); at += kChunk)
        readable = std::fread(m_file.data() + at, 1, std::min(kChunk, m_file.size() - at), f) ==
                   std::min(kChunk, m_file.size() - at);
    std::fclose(f);
    if (!readable) {
        report(KXNetMsgRemoteUpgradeReadFileFail);
        return;
    }
    m_expected = m_file.size();
    // Starts the clock for sendPercent(), so the first percentage also waits out the report
    // interval.
    m_lastReportMs = monotonicMs();
    switch (m_param.kind) {
    case 3:
    case 6: {
        std::vector<UpgradePart> parts;
        if (!readPartedFile(m_file, parts)) {
            report(KXNetMsgRemoteUpgradeInvalidFile);
            return;
        }
        m_mainType = m_param.kind == 3 ? kMainParted3 : kMainParted6;
        parted(parts);
        return;
    }
    case 4:
    case 5: {
        // With no camera chosen the device would flash none and the job would end as a success.
        bool anyCamera = m_param.chn_mask != 0;
        // Word 0 is passed over because the first 32 cameras are taken from chn_mask; words 1 to 7
        // stand for channels 32 to 255.
        for (int word = 1; word < 8; ++word)
            anyCamera = anyCamera || m_param.chn_mask_ex[word] != 0;
        if (!anyCamera) {
            report(KXNetMsgRemoteUpgradeClosed);
            return;
        }
        m_mainType = kMainWhole;
        wholeFile();
        return;
    }
    case 7:
        m_mainType = kMainRaw;
        raw();
        return;
    default:
        report(KXNetMsgRemoteUpgradeClosed);
        return;
    }
}

bool DevRemoteUpgrade::open(uint16_t mainType, const std::vector<uint8_t> &payload, MsgBuf &answer)
{
    StreamSettings settings = kUpgradeSocket;
    // The raw kind sends no checksum request and sets no later receive timeout, so this longer one
    // also covers the wait for its final answer.
    if (m_param.kind == 7)
        settings.recvTimeoutMs = 35000;
    settings.recvTimeoutMs = int(kxcommon::scaledMs(uint64_t(settings.recvTimeoutMs)));
    MsgHeadWrap head = requestHead(*m_connection, mainType, 0, uint32_t(payload.size()));
    // Replaces the fresh number from requestHead(): the opening request goes out as 0, and the
    // messages after it are numbered by nextHead().
    head.seq = 0;
    if (stopped())
        return false;
    // Only a failed connect or exchange is dealt with here. A refusal still returns true, so each
    // caller must check the result in the answer before sending data.
    if (CTransferJob::open(settings, head, payload.data(), answer) == CStreamConnection::Open::Failed) {
        CNetLog::instance().write(LogSwitch::RemoteUpgradeStatus, "SendReq fail\n");
        report(KXNetMsgRemoteUpgradeClosed);
        return false;
    }
    return true;
}

// Numbers the job's messages in a row from m_seq; checksum() relies on this to match the answer to
// its request.
MsgHeadWrap DevRemoteUpgrade::nextHead(uint16_t subType, uint32_t size)
{
    MsgHeadWrap head = requestHead(*m_connection, m_mainType, subType, size);
    head.seq = m_seq++;
    return head;
}

void DevRemoteUpgrade::sendPercent(uint32_t percent)
{
    const uint64_t now = monotonicMs();
    // Reports only a changed value, and only once more than 300 ms have passed since the last one.
    // A quick step to 100 can be swallowed here, which finishTransfer() makes up for.
    if (percent == m_lastPercent || now - m_lastReportMs <= kReportIntervalMs)
        return;
    m_lastPercent = percent;
    m_lastReportMs = now;
    report(KXNetMsgRemoteUpgradePercent, percent);
}

bool DevRemoteUpgrade::sendData(size_t offset, size_t length)
{
    for (size_t done = 0; done < length;) {
        const size_t chunk = std::min(kChunk, length - done);
        const uint8_t *bytes = m_file.data() + offset + done;
        bool sent;
        // The raw kind has no message heads and no checksum. The others wrap each chunk in a head
        // of its own, with the protection bits cleared for this message only.
        if (m_param.kind == 7) {
            sent = m_socket.sendAll(bytes, chunk);
        } else {
            MsgHeadWrap head = nextHead(kSubChunk, uint32_t(chunk));
            head.setProtBits(0);
            sent = m_socket.SendRaw(&head, sizeof head, bytes, uint32_t(chunk));
            // Covers the bytes in the order they are sent, running on across calls. For a parted
            // file it is thus the sum of the chosen parts, not of the file.
            m_crc = upgradeCrc(m_crc, bytes, chunk);
        }
        if (!sent) {
            report(KXNetMsgRemoteUpgradeClosed);
            return false;
        }
        done += chunk;
        m_sent += chunk;
        // m_expected is 0 for an empty file, and the guard avoids dividing by it.
        if (m_expected)
            sendPercent(uint32_t(m_sent * 100 / m_expected));
        // pause() returns true when the job is stopped; the false that follows goes unreported, as
        // callbacks are silent by then.
        if (m_param.delay && pause(m_param.delay))
            return false;
    }
    return true;
}

void DevRemoteUpgrade::finishTransfer()
{
    if (m_lastPercent != 100) {
        m_lastPercent = 100;
        report(KXNetMsgRemoteUpgradePercent, 100);
    }
}

// True means only that the device has begun writing and the caller must follow its progress. False
// means the job is over and its status already reported, which includes success.
bool DevRemoteUpgrade::checksum(bool dataEnd, MsgBuf &answer)
{
    if (dataEnd && !m_socket.SendMsg(nextHead(kSubDataEnd, 0), nullptr)) {
        report(KXNetMsgRemoteUpgradeClosed);
        return false;
    }
    uint8_t crc[4];
    wr32(crc, m_crc);
    const MsgHeadWrap head = nextHead(kSubChecksum, sizeof crc);
    // Set just before the wait, replacing the shorter receive timeout from the opening.
    m_socket.setTimeout(SO_RCVTIMEO, int(kxcommon::scaledMs(kTransferTimeoutMs)));
    answer.clear();
    // The answer must repeat the request's types and sequence number; a message that belongs to
    // something else counts as a failure.
    if (!m_socket.SendMsg(head, crc) || !m_socket.RecvMsg(answer) || answer.head.mainType != head.mainType ||
        answer.head.subType != head.subType || answer.head.seq != head.seq) {
        report(KXNetMsgRemoteUpgradeClosed);
        return false;
    }
    if (answer.head.result != 0) {
        CNetLog::instance().write(LogSwitch::RemoteUpgradeStatus, "check end rsp ack = %u\n",
                                  answer.head.result);
        report(KXNetMsgRemoteUpgradeClosed);
        return false;
    }
    // An accepting answer without a payload says the upgrade is complete, so there is no writing
    // phase to follow.
    if (answer.head.size == 0) {
        report(KXNetMsgRemoteUpgradeOK);
        return false;
    }
    if (answer.payload()[0] == 0) {
        report(KXNetMsgRemoteUpgradeClosed);
        return false;
    }
    report(MsgRemoteUpgradeWriteFlashInProgress);
    return true;
}

void DevRemoteUpgrade::parted(const std::vector<UpgradePart> &parts)
{
    std::vector<uint8_t> payload;
    put32(payload, m_connection->sessionId());
    // The device gets the head and the entry table to choose from. readPartedFile() has proved
    // that this range lies inside the file.
    payload.insert(payload.end(), m_file.begin(), m_file.begin() + kHeadBytes + parts.size() * kEntryBytes);
    putName(payload, m_baseName);
    auto answer = std::make_unique<MsgBuf>();
    if (!open(m_mainType, payload, *answer))
        return;
    if (answer->head.result != 0) {
        report(openingStatus(answer->head.result));
        return;
    }
    // An answer shorter than 8 bytes counts as asking for nothing: no part is sent, and the job
    // goes straight to the checksum.
    const uint32_t mask = answer->head.size >= 8 ? rd32(answer->payload()) : 0;
    const uint32_t wanted = answer->head.size >= 8 ? rd32(answer->payload() + 4) : 0;
    CNetLog::instance().write(LogSwitch::RemoteUpgradeStatus, "Rsp want %llu data\n",
                              (unsigned long long)wanted);
    // Percentages now refer to what the device wants: if it asks for 10 MB of a 40 MB file, 5 MB
    // sent is 50 percent.
    m_expected = wanted;
    if (wanted) {
        m_socket.setTimeout(SO_SNDTIMEO, int(kxcommon::scaledMs(kTransferTimeoutMs)));
        // Bit n of the mask asks for the parts with id n, so id 5 is sent when 0x20 is set. Parts
        // go out in the order of the file's table.
        for (const UpgradePart &part : parts)
            if (mask & (1u << part.id) && !sendData(part.offset, part.length))
                return;
        finishTransfer();
    }
    if (!checksum(true, *answer))
        return;
    for (;;) {
        answer->clear();
        // A device that drops the connection or falls silent before its done notice may not have the
        // firmware: that is no success.
        if (!m_socket.RecvMsg(*answer)) {
            CNetLog::instance().write(LogSwitch::RemoteUpgradeStatus, "RecvRsp fail\n");
            report(KXNetMsgRemoteUpgradeClosed);
            return;
        }
        if (answer->head.subType == kSubDone)
            break;
        if (answer->head.subType != kSubProgress) {
            CNetLog::instance().write(LogSwitch::RemoteUpgradeStatus, "check end rsp ack = %u\n",
                                      answer->head.subType);
            report(KXNetMsgRemoteUpgradeClosed);
            return;
        }
        // The device's own writing progress, passed on without the rate limit; an empty notice
        // counts as 0. The percentage thus starts again after the 100 of the transfer.
        report(KXNetMsgRemoteUpgradePercent, answer->head.size ? answer->payload()[0] : 0);
    }
    report(KXNetMsgRemoteUpgradeOK);
}

void DevRemoteUpgrade::wholeFile()
{
    std::vector<uint8_t> payload;
    put32(payload, m_connection->sessionId());
    put32(payload, uint32_t(m_file.size()));
    put32(payload, m_param.chn_mask);
    put32(payload, 0);
    putName(payload, m_baseName);
    for (uint32_t word : m_param.chn_mask_ex)
        put32(payload, word);
    auto answer = std::make_unique<MsgBuf>();
    if (!open(m_mainType, payload, *answer))
        return;
    if (answer->head.result != 0) {
        report(openingStatus(answer->head.result));
        return;
    }
    m_socket.setTimeout(SO_SNDTIMEO, int(kxcommon::scaledMs(kTransferTimeoutMs)));
    if (!sendData(0, m_file.size()))
        return;
    finishTransfer();
    if (!checksum(false, *answer))
        return;
    uint32_t masks[8];
    // One bit for each camera still to finish, built from the same words that run() tested. The
    // loop below ends when all bits are cleared, so every chosen camera must send its finished
    // flag.
    masks[0] = m_param.chn_mask;
    std::memcpy(masks + 1, m_param.chn_mask_ex + 1, 7 * 4);
    auto pending = [&] {
        for (uint32_t m : masks)
            if (m)
                return true;
        return false;
    };
    while (pending()) {
        answer->clear();
        if (!m_socket.RecvMsg(*answer)) {
            report(KXNetMsgRemoteUpgradeClosed);
            return;
        }
        const uint32_t size = answer->head.size;
        const uint8_t *p = answer->payload();
        // The first record's length is used as the step for the whole message. Messages under 4
        // bytes give 0 and are passed over, and the wait goes on.
        const uint32_t recordLength = size >= 4 ? rd32(p) : 0;
        // A record shorter than its channel and flag, or a zero length, carries nothing usable.
        if (recordLength < 9)
            continue;
        for (uint32_t at = 0; at + recordLength <= size; at += recordLength) {
            KXNetUpgradeChannelProgress progress{};
            std::memcpy(&progress, p + at, sizeof progress - 3);
            // The callback gets a pointer into the answer buffer, valid only during the call
            // because the next message reuses that buffer.
            report(KXNetMsgRemoteUpgradeIPCPercent, reinterpret_cast<uintptr_t>(p + at));
            // Channel 37 clears bit 5 of masks[1]. The limit of 256 keeps the index within the
            // eight words, and a repeated finished notice changes nothing.
            if (progress.finished && progress.channel < 256)
                masks[progress.channel / 32] &= ~(1u << (progress.channel % 32));
        }
    }
    report(KXNetMsgRemoteUpgradeOK);
}

void DevRemoteUpgrade::raw()
{
    std::vector<uint8_t> payload;
    // The request's total length, which the fields below must add up to: 4 + 4 + 32 + 256 + 4 + 28
    // = 328.
    put32(payload, 328);
    put32(payload, m_connection->sessionId());
    payload.resize(payload.size() + 32, 0);
    putName(payload, m_baseName);
    put32(payload, uint32_t(m_file.size()));
    payload.resize(payload.size() + 28, 0);
    auto answer = std::make_unique<MsgBuf>();
    if (!open(m_mainType, payload, *answer))
        return;
    if (answer->head.result != 0) {
        report(rawFinalStatus(answer->head.result));
        return;
    }
    if (!sendData(0, m_file.size()))
        return;
    finishTransfer();
    answer->clear();
    if (!m_socket.RecvMsg(*answer)) {
        CNetLog::instance().write(LogSwitch::RemoteUpgradeStatus, "RecvRsp fail\n");
        report(KXNetMsgRemoteUpgradeClosed);
        return;
    }
    // There is no checksum exchange or progress phase here; this one answer decides the outcome.
    report(rawFinalStatus(answer->head.result));
}

} // namespace kxnet
