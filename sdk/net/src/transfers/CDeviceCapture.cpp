/*
 * Fetches one snapshot from the device and stores it as a file. captureToFile sends the request,
 * checks the answer, reads the picture bytes that follow it on the same socket into memory and
 * only then calls writeWholeFile, so a broken transfer never touches the target file. It leaves
 * closing the socket to its caller. The worker form waits for the login, makes the same exchange
 * once and drops the outcome.
 */
#include "transfers/CDeviceCapture.h"

#include "CNetLog.h"
#include "DevConnection.h"
#include "WireWords.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace kxnet {
namespace {

constexpr uint16_t kMainSnapshot = 306;
constexpr uint32_t kRequestSize = 20;
constexpr uint32_t kLengthWordSize = 8;
constexpr StreamSettings kSnapshotSocket{5000, 15000, 1 << 20, 5000};

} // namespace

bool writeWholeFile(const std::string &path, const void *bytes, size_t length)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    // Only a partial picture file is removed; a device or pipe named as the target (/dev/full) stays.
    struct stat st;
    // Must be asked before fclose, which takes the descriptor away.
    const bool regular = ::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode);
    bool ok = std::fwrite(bytes, 1, length, file) == length;
    // Buffered bytes may reach the disk only here, so a full disk can first show in fclose. It
    // stands first in the expression so that the file is closed even after a failed fwrite.
    ok = std::fclose(file) == 0 && ok;
    if (!ok && regular)
        std::remove(path.c_str());
    return ok;
}

bool captureToFile(DevConnection &connection, KXSyncSocketWrapper &socket, std::mutex &socketLock,
                   const std::function<bool()> &stopping, const KXNetDevCaptureParam &param, bool checkResult)
{
    uint8_t payload[kRequestSize] = {};
    // The first word is the size of the request itself: three words of 4 bytes and the 8-byte
    // capture word make 20.
    wr32(payload, kRequestSize);
    wr32(payload + 4, connection.sessionId());
    wr32(payload + 8, param.channel);
    std::memcpy(payload + 12, &param.capture_word, 8);
    MsgHeadWrap head = requestHead(connection, kMainSnapshot, 0, kRequestSize);
    auto answer = std::make_unique<MsgBuf>();
    // A refused request still counts as answered here; whether its result matters is decided by
    // checkResult below.
    bool answered =
        CStreamConnection::connect(connection, socket, socketLock, kSnapshotSocket, stopping, true, true) &&
        CStreamConnection::request(connection, socket, head, payload, *answer) !=
            CStreamConnection::Open::Failed;
    const MsgHeadWrap &a = answer->head;
    // The answer must repeat the request's types and sequence number, and its size must cover the
    // length word before that word is read.
    answered = answered && a.mainType == head.mainType && a.subType == head.subType && a.seq == head.seq &&
               (!checkResult || a.result == 0) && a.size >= kLengthWordSize;
    const uint32_t length = answered ? rd32(answer->payload()) : 0;
    answer.reset();
    // The device chooses the length: a picture beyond the cap is refused before anything is allocated.
    if (length == 0 || length > KXNET_MAX_PICTURE_BYTES) {
        if (length)
            CNetLog::instance().write(LogSwitch::NetErr, "capture refused: picture length %u\n", length);
        return false;
    }
    std::vector<uint8_t> picture(length);
    if (!socket.recvExact(picture.data(), length))
        return false;
    // The path array may be filled to its last byte without a NUL, so the search for its end is
    // bounded.
    const std::string path(param.path, strnlen(param.path, sizeof param.path));
    return writeWholeFile(path, picture.data(), length);
}

void CAsyncDeviceCapture::run()
{
    if (!waitForLogin())
        return;
    captureToFile(
        *m_connection, m_socket, m_socketLock, [this] { return !running() || stopped(); }, m_param, false);
}

} // namespace kxnet
