/*
 * Exports and imports the device configuration, each as one blocking exchange on a socket that
 * lives for a single call. Both directions check the login, connect, and send an 8-byte opening
 * request that carries the session id. An export is finished by the answer to that opening, whose
 * payload goes to the callback; an import then sends its data as a second message on the same
 * socket and waits for a second answer. Apart from this, a process-wide path text is kept under a
 * mutex of its own.
 */
#include "transfers/CConfigTransfer.h"

#include "CNetLog.h"
#include "CStreamConnection.h"
#include "DevConnection.h"
#include "WireWords.h"
#include "transfers/CTransferJob.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace kxnet {
namespace {

constexpr uint16_t kMainExport = 415;
constexpr uint16_t kMainImport = 414;
constexpr uint16_t kResultNoRight = 50;
constexpr uint32_t kRequestSize = 8;
constexpr StreamSettings kExchangeSocket{5000, 15000, 1 << 20, 5000};
constexpr size_t kPathBuffer = 260;

std::mutex g_pathLock;
char g_path[kPathBuffer] = {};

// One socket of the exchange, shut down whatever the outcome.
struct ExchangeSocket
{
    explicit ExchangeSocket(DevConnection &c) : socket(&c) {}
    ~ExchangeSocket()
    {
        socket.shutdown();
        socket.close();
    }
    KXSyncSocketWrapper socket;
    std::mutex lock;
};

// The result word is looked at only for a refused opening: Refused with result 50 gives
// KXNET_NO_AUTHORITY, Refused with any other result or a failed exchange gives KXNET_FAILED.
int refusalResult(CStreamConnection::Open outcome, const MsgBuf &answer)
{
    return outcome == CStreamConnection::Open::Refused && answer.head.result == kResultNoRight
               ? KXNET_NO_AUTHORITY
               : KXNET_FAILED;
}

} // namespace

int CConfigTransfer::exportBackup(DevConnection &c, const KXNetExportBackupParam &param)
{
    if (!c.isLoggedIn())
        return KXNET_FAILED;
    uint8_t payload[kRequestSize] = {};
    wr32(payload, c.sessionId());
    MsgHeadWrap head = requestHead(c, kMainExport, 0, kRequestSize);
    ExchangeSocket s(c);
    auto answer = std::make_unique<MsgBuf>();
    // Stays Failed when connect does not succeed, so that refusalResult never depends on an answer
    // that was not received.
    CStreamConnection::Open outcome = CStreamConnection::Open::Failed;
    if (CStreamConnection::connect(c, s.socket, s.lock, kExchangeSocket, [] { return false; }))
        outcome = CStreamConnection::request(c, s.socket, head, payload, *answer);
    if (outcome != CStreamConnection::Open::Accepted)
        return refusalResult(outcome, *answer);
    if (!param.callback)
        return KXNET_FAILED;
    // The payload belongs to the answer buffer, which is freed on return, so the callback must
    // copy what it wants to keep. An empty answer arrives as null with size 0.
    param.callback(answer->head.size ? answer->payload() : nullptr, answer->head.size, param.user_param);
    return KXNET_OK;
}

int CConfigTransfer::import(DevConnection &c, const void *block)
{
    const auto *in = static_cast<const uint8_t *>(block);
    // The block is a head of KXNET_IMPORT_HEAD_SIZE bytes, with the data length at offset 4,
    // followed by that many data bytes; the caller must supply all of them.
    const uint32_t dataLength = rd32(in + 4);
    // The head size is subtracted from the limit, not added to dataLength, because a length near
    // the 32-bit maximum would wrap in the sum and pass.
    if (!c.isLoggedIn() || dataLength > MsgBuf::kMaxPayload - KXNET_IMPORT_HEAD_SIZE)
        return KXNET_FAILED;
    uint8_t payload[kRequestSize] = {};
    wr32(payload, c.sessionId());
    MsgHeadWrap head = requestHead(c, kMainImport, 0, kRequestSize);
    ExchangeSocket s(c);
    auto answer = std::make_unique<MsgBuf>();
    CStreamConnection::Open outcome = CStreamConnection::Open::Failed;
    if (CStreamConnection::connect(c, s.socket, s.lock, kExchangeSocket, [] { return false; }))
        outcome = CStreamConnection::request(c, s.socket, head, payload, *answer);
    if (outcome != CStreamConnection::Open::Accepted)
        return refusalResult(outcome, *answer);

    const uint32_t total = KXNET_IMPORT_HEAD_SIZE + dataLength;
    // A copy is needed because the first word is overwritten with the total size, and the caller's
    // block is const.
    std::vector<uint8_t> data(in, in + total);
    wr32(data.data(), total);
    head.size = total; // the same main type, sub type and sequence number as the opening
    if (!c.isLoggedIn() || !s.socket.SendMsg(head, data.data()))
        return KXNET_FAILED;
    answer->clear();
    const bool answered = s.socket.RecvMsg(*answer);
    CNetLog::instance().write(LogSwitch::RemoteParamImportStatus, "import %u bytes: result %d\n", dataLength,
                              answered ? int(answer->head.result) : -1);
    // A refusal at this stage is plain KXNET_FAILED; only the opening can yield
    // KXNET_NO_AUTHORITY.
    return answered && CStreamConnection::accepts(head, answer->head) ? KXNET_OK : KXNET_FAILED;
}

void CConfigTransfer::setP2PPath(const char *path)
{
    std::lock_guard<std::mutex> guard(g_pathLock);
    // Zeroing first and copying at most 259 characters keeps the text terminated; a null path
    // leaves it empty.
    std::memset(g_path, 0, sizeof g_path);
    if (path)
        std::strncpy(g_path, path, sizeof g_path - 1);
}

std::string CConfigTransfer::p2pPath()
{
    std::lock_guard<std::mutex> guard(g_pathLock);
    return g_path;
}

} // namespace kxnet
