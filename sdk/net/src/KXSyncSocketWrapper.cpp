/*
 * Puts messages on a socket in one of three forms (plain, scrambled or sealed in an envelope) and
 * undoes that form on receipt, for both stream and datagram sockets. The current form is kept in
 * m_mode, which sends and the login path share: the first send and the first answer settle plain
 * or scrambled, and a finished SRP handshake switches to envelopes. The handshake leaves its key
 * and IV in m_srp, where sealing and opening fetch them, so it must succeed before an enveloped
 * message can pass. Frames, packs and raw bytes go past all this and are sent without scrambling
 * or sealing.
 */
#include "KXSyncSocketWrapper.h"

#include "CEnvelope.h"
#include "CNetLog.h"
#include "CScramble.h"
#include "CSocketOwner.h"
#include "LoginTypes.h"
#include "OpenSslProcess.h"
#include "SHA256.h"
#include "WireWords.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace kxnet {
namespace {

constexpr uint32_t kSendReserve = 1064;
constexpr uint16_t kResultSrpNeeded = 10000;
// Set on this side when the device's proof does not check out; it is not read from the wire.
constexpr uint16_t kResultProofMismatch = 10002;

// Client tag trailer: length 272, "TEDD", 3, then zeros.
void writeTrailer(uint8_t *p)
{
    std::memset(p, 0, KXSyncSocketWrapper::kTrailerSize);
    wr32(p, KXSyncSocketWrapper::kTrailerSize);
    std::memcpy(p + 4, "TEDD", 4);
    wr32(p + 8, 3);
}

// [u32 len + 1][text][NUL] appended to out.
void appendText(std::vector<uint8_t> &out, const std::string &text)
{
    // The stored length counts the NUL: "abc" gets length 4 and takes 8 bytes in all.
    size_t at = out.size();
    out.resize(at + 4 + text.size() + 1);
    wr32(out.data() + at, uint32_t(text.size() + 1));
    std::memcpy(out.data() + at + 4, text.data(), text.size());
    out.back() = 0;
}

// A NUL-terminated text at offset inside a payload of size bytes; false when it does not end there.
bool textAt(const uint8_t *payload, uint32_t size, uint64_t offset, std::string &out)
{
    // Tested before the subtraction below, which would wrap for an offset past the end.
    if (offset >= size)
        return false;
    const char *p = reinterpret_cast<const char *>(payload + offset);
    size_t room = size_t(size - offset);
    size_t len = strnlen(p, room);
    // No NUL within the payload: the text would run on past the received bytes, so it is refused.
    if (len == room)
        return false;
    out.assign(p, len);
    return true;
}

// Any nonzero bits mean scrambling. Envelope is never derived from header bits; only the SRP
// handshake selects it.
ProtMode modeFromBits(uint8_t bits)
{
    return bits ? ProtMode::Scramble : ProtMode::Plain;
}

} // namespace

KXSyncSocketWrapper::KXSyncSocketWrapper(CSocketOwner *owner) : m_owner(owner)
{
    kxnet::keepOpenSslAtExit(); // before any login or envelope touches OpenSSL
}

KXSyncSocketWrapper::~KXSyncSocketWrapper() = default;

bool KXSyncSocketWrapper::isLoginMainType(uint16_t mainType)
{
    return isLoginMain(mainType);
}

// data holds the ext bytes followed by head.size payload bytes. The mode is taken from the head's
// bits only on the first send; later the socket's own mode decides and the caller's bits are
// overwritten. The trailer is likewise added on the first send only.
bool KXSyncSocketWrapper::SendMsg(const MsgHeadWrap &head, const void *data, bool withTrailer, uint32_t chunk,
                                  uint32_t delayMs)
{
    if (head.size > MsgBuf::kMaxPayload)
        return false;
    MsgHeadWrap copy = head;
    const bool first = m_firstSend;
    const bool trailer = withTrailer && first;
    if (trailer)
        copy.size += kTrailerSize;

    bool envelope = false;
    if (first)
        m_mode = int(modeFromBits(copy.protBits()));
    else if (protMode() == ProtMode::Envelope)
        envelope = true;
    // Counts plain and scrambled messages too, so the first sealed message need not carry 1. The
    // same value goes into the seal and into the outer header's sequence number.
    const uint32_t counter = ++m_envCounter;
    // The bits on the wire always tell the receiver what was done to the message.
    copy.setProtBits(!envelope && protMode() == ProtMode::Scramble ? uint8_t(ProtBits::Scrambled) : 0);

    const uint32_t ext = copy.extLen();
    const size_t callerBytes = size_t(ext) + head.size;
    const size_t innerLen = MsgHeadWrap::kSize + ext + copy.size;
    // The inner message is built behind a gap for the outer header and the envelope record, so it
    // can be sealed in place without a second copy.
    const size_t room = MsgHeadWrap::kSize + (envelope ? CEnvelope::kRecordSize : 0);
    std::vector<uint8_t> buf;
    buf.reserve(std::max<size_t>(kSendReserve, room + innerLen));
    buf.resize(room + innerLen);
    uint8_t *inner = buf.data() + room;
    std::memcpy(inner, &copy, sizeof copy);
    // With no data the area keeps the zeros from resize, so zero bytes are sent.
    if (callerBytes && data)
        std::memcpy(inner + MsgHeadWrap::kSize, data, callerBytes);
    if (trailer)
        writeTrailer(inner + MsgHeadWrap::kSize + callerBytes);

    if (envelope) {
        const uint8_t *key = nullptr, *iv = nullptr;
        m_srp.get_key_iv(key, iv);
        uint8_t *sealed = buf.data() + MsgHeadWrap::kSize;
        if (!CEnvelope::seal(sealed, innerLen, counter, key, iv))
            return false;
        MsgHeadWrap outer;
        outer.flagByte = copy.flagByte;
        outer.mainType = kMainEnvelope;
        outer.size = uint32_t(CEnvelope::kRecordSize + innerLen);
        outer.seq = counter;
        std::memcpy(buf.data(), &outer, sizeof outer);
        return sendBuffer(buf.data(), buf.size(), chunk, delayMs);
    }
    if (protMode() == ProtMode::Scramble) {
        // The first two bytes stay readable because the receiver takes the ext length and the
        // protection bits from them before it can unscramble. Header rest plus ext is one run and
        // the payload another; the receive side splits them the same way.
        CScramble::scramble(inner + 2, MsgHeadWrap::kSize - 2 + ext);
        if (copy.size)
            CScramble::scramble(inner + MsgHeadWrap::kSize + ext, copy.size);
    }
    return sendBuffer(inner, innerLen, chunk, delayMs);
}

// Sends in pieces with a pause after each but the last: 2500 bytes with chunk 1000 go as 1000,
// 1000 and 500, with two pauses. Zero for chunk or delay sends everything at once.
bool KXSyncSocketWrapper::sendBuffer(const uint8_t *data, size_t len, uint32_t chunk, uint32_t delayMs)
{
    if (chunk == 0 || delayMs == 0)
        return sendAll(data, len);
    size_t left = len;
    while (left > chunk) {
        if (!sendAll(data, chunk))
            return false;
        data += chunk;
        left -= chunk;
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }
    return left == 0 || sendAll(data, left);
}

bool KXSyncSocketWrapper::RecvMsg(MsgBuf &buf)
{
    return isStream() ? recvStream(buf) : recvDatagram(buf);
}

bool KXSyncSocketWrapper::recvStream(MsgBuf &buf)
{
    buf.clear();
    if (!recvExact(&buf.head, sizeof buf.head))
        return false;
    const uint32_t ext = buf.head.extLen();
    if (ext && !recvExact(buf.ext(), ext))
        return false;

    const bool scrambled = buf.head.protBits() == uint8_t(ProtBits::Scrambled);
    // The payload size is itself scrambled, so the header is decoded into a copy first to learn
    // how much to read. The bytes in buf are unscrambled only once the payload is there.
    MsgHeadWrap real = buf.head;
    if (scrambled) {
        uint8_t run[MsgHeadWrap::kSize - 2 + 252];
        std::memcpy(run, buf.bytes() + 2, MsgHeadWrap::kSize - 2 + ext);
        CScramble::unscramble(run, MsgHeadWrap::kSize - 2 + ext);
        std::memcpy(reinterpret_cast<uint8_t *>(&real) + 2, run, MsgHeadWrap::kSize - 2);
    }
    // The payload stays unread on this path, so a further read on the stream would not begin at a
    // header.
    if (real.size > MsgBuf::kMaxPayload) {
        CNetLog::instance().write(LogSwitch::NetErr, "**************Msgbuf is not big enough, and data is too big(%d), type:%d, sub type:%d, "
                    "size:%d, seq:%d\n",
                    int(real.size), real.mainType, real.subType, int(real.size), int(real.seq));
        return false;
    }
    uint8_t *dst = buf.inlineArea + ext;
    // Only the payload moves to the heap; the ext bytes already read stay in the inline area.
    if (ext + real.size > MsgBuf::kInlineSize) {
        if (!buf.allocHeap(real.size))
            return false;
        dst = buf.heap;
    }
    if (real.size && !recvExact(dst, real.size))
        return false;
    if (scrambled) {
        CScramble::unscramble(buf.bytes() + 2, MsgHeadWrap::kSize - 2 + ext);
        if (real.size)
            CScramble::unscramble(buf.payload(), real.size);
    }
    return finishMessage(buf);
}

bool KXSyncSocketWrapper::recvDatagram(MsgBuf &buf)
{
    buf.clear();
    size_t got = 0;
    if (!recvFrom(buf.bytes(), MsgBuf::kInlineSize, &got))
        return false;
    // Every length in the datagram must lie inside the bytes that arrived, before anything is unscrambled.
    const uint32_t ext = buf.head.extLen();
    // Unscrambling the header run touches the ext bytes as well, so they must have arrived first.
    if (got < MsgHeadWrap::kSize + size_t(ext)) {
        CNetLog::instance().write(LogSwitch::NetErr, "sock=%d, RecvFrom short datagram of %zu bytes\n", fd(),
                                  got);
        return false;
    }
    const bool scrambled = buf.head.protBits() == uint8_t(ProtBits::Scrambled);
    if (scrambled)
        CScramble::unscramble(buf.bytes() + 2, MsgHeadWrap::kSize - 2 + ext);
    // The size can be checked only now that the header is readable. The sum is 64-bit, since a
    // size near 4 GB would wrap in 32 bits and pass.
    if (uint64_t(MsgHeadWrap::kSize) + ext + buf.head.size > got) {
        CNetLog::instance().write(LogSwitch::NetErr,
                                  "sock=%d, RecvFrom size %u past the %zu bytes received\n", fd(),
                                  buf.head.size, got);
        return false;
    }
    if (scrambled && buf.head.size)
        CScramble::unscramble(buf.payload(), buf.head.size);
    return finishMessage(buf);
}

bool KXSyncSocketWrapper::finishMessage(MsgBuf &buf)
{
    if (buf.head.mainType != kMainEnvelope)
        return true;
    const uint8_t *key = nullptr, *iv = nullptr;
    m_srp.get_key_iv(key, iv);
    return CEnvelope::open(buf, key, iv);
}

// The frame comes without a length, so the caller's buffer must hold the frame head plus the data
// length read at offset 12. The frame head is cut up along with the data and travels in the first
// pack.
bool KXSyncSocketWrapper::SendFrame(const uint8_t *frame)
{
    if (!frame)
        return false;
    const uint32_t dataLen = rd32(frame + 12);
    const uint64_t total = uint64_t(kFrameHeadSize) + dataLen;
    // Rounds up: two full units plus one byte make 3 packs. The count must fit the 16-bit PackNum,
    // otherwise nothing is sent.
    const uint64_t packNum = (total + kPackUnit - 1) / kPackUnit;
    if (packNum > 0xFFFF)
        return false;
    PackHead head;
    head.PackNum = uint16_t(packNum);
    head.FrameNo = rd32(frame + 8);
    uint8_t piece[PackHead::kSize + kPackUnit];
    for (uint64_t offset = 0, no = 0; offset < total; offset += kPackUnit, ++no) {
        const uint32_t len = uint32_t(std::min<uint64_t>(kPackUnit, total - offset));
        head.PackNo = uint16_t(no);
        head.PackSize = uint16_t(len);
        std::memcpy(piece, &head, sizeof head);
        std::memcpy(piece + PackHead::kSize, frame + offset, len);
        if (!sendAll(piece, PackHead::kSize + len))
            return false;
    }
    return true;
}

bool KXSyncSocketWrapper::RecvPack(PackBuf &pack)
{
    if (isStream()) {
        if (!recvExact(&pack.head, sizeof pack.head))
            return false;
        const uint32_t ext = pack.head.extLen();
        if (ext && !recvExact(pack.body, ext))
            return false;
        if (pack.head.PackSize > PackBuf::kMaxData)
            return false;
        if (pack.head.PackSize && !recvExact(pack.data(), pack.head.PackSize))
            return false;
    } else {
        size_t got = 0;
        if (!recvFrom(&pack, sizeof pack, &got))
            return false;
        // A datagram must match its stated lengths exactly; missing and surplus bytes are both
        // refused.
        if (got < PackHead::kSize || got != PackHead::kSize + size_t(pack.head.extLen()) + pack.head.PackSize)
            return false;
    }
    // The numbering is checked for type 0 only. There PackNo counts from 0, so a PackNum of 3
    // allows 0 to 2, and a PackNum of 0 is refused.
    if (pack.head.PackType != 0)
        return true;
    if (pack.head.PackNo < pack.head.PackNum && pack.head.PackSize <= PackBuf::kMaxData)
        return true;
    CNetLog::instance().write(LogSwitch::NetErr, "***Invalid pack PackType:%d, PackNum:%d, PackNo:%d, PackSize:%d***\n", 0, pack.head.PackNum,
                pack.head.PackNo, pack.head.PackSize);
    return false;
}

bool KXSyncSocketWrapper::SendRaw(const void *first, uint32_t firstLen, const void *second,
                                  uint32_t secondLen)
{
    // Both parts are joined so that they leave in a single send. Either may be null when its
    // length is 0.
    std::vector<uint8_t> buf(size_t(firstLen) + secondLen);
    if (firstLen)
        std::memcpy(buf.data(), first, firstLen);
    if (secondLen)
        std::memcpy(buf.data() + firstLen, second, secondLen);
    return sendAll(buf.data(), buf.size());
}

// True means that an answer arrived, not that the device accepted the request; the caller has to
// look at the result in its header.
bool KXSyncSocketWrapper::SendAndRecvMsg(const MsgHeadWrap &head, const void *data, MsgBuf &answer,
                                         bool trySrp)
{
    if (trySrp && m_owner) {
        if (isLoginMainType(head.mainType)) {
            // Probe: the login with its credentials zeroed tells an SRP device (result 10000) from another.
            const uint32_t ext = head.extLen();
            std::vector<uint8_t> probe(size_t(ext) + head.size);
            if (!probe.empty() && data)
                std::memcpy(probe.data(), data, probe.size());
            const uint32_t credentials =
                head.subType == kHashedLoginSub ? kHashedCredentialBytes : kPlainCredentialBytes;
            // The ext bytes are kept; the min stops the wipe at the payload's end when it is
            // shorter than the credentials.
            if (!probe.empty())
                std::memset(probe.data() + ext, 0, std::min(credentials, head.size));
            const bool wasFresh = m_fresh;
            if (!SendMsg(head, probe.data(), true) || !RecvMsg(answer))
                return false;
            if (answer.head.result != kResultSrpNeeded) {
                // This answer belongs to the login with zeroed credentials, so its result says
                // nothing about the real ones.
                if (wasFresh)
                    m_mode = int(modeFromBits(answer.head.protBits()));
                return true;
            }
            m_mode = int(ProtMode::Plain);
            return srpExchange(head, data, answer);
        }
        // Once the control socket uses envelopes, another socket of the same owner runs its own
        // handshake before its message goes out.
        if (m_owner->controlSocketEnveloped())
            return srpExchange(head, data, answer);
    }
    const bool wasFresh = m_fresh;
    bool ok = SendMsg(head, data) && RecvMsg(answer);
    if (ok && wasFresh)
        m_mode = int(modeFromBits(answer.head.protBits()));
    return ok;
}

// Needs m_owner to be set. Proves both sides to each other in two round trips, then sends the
// caller's message as the first one in an envelope and leaves its answer in answer.
bool KXSyncSocketWrapper::srpExchange(const MsgHeadWrap &head, const void *data, MsgBuf &answer)
{
    std::string identity = SHA256::sha256(m_owner->srpUserName());
    std::transform(identity.begin(), identity.end(), identity.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    std::string password = m_owner->srpPassword();
    const bool ready =
        !identity.empty() && m_srp.init_user_password(identity.c_str(), password.c_str(), "1024");
    // Wiped before the result is tested, so the local copy is cleared on failure too.
    if (!password.empty())
        OPENSSL_cleanse(&password[0], password.size());
    if (!ready)
        return false;

    // Wrapped in a lambda so that every early return still passes through the result mapping
    // below.
    bool ok = [&] {
        m_mode = int(ProtMode::Plain);
        std::string A;
        m_srp.get_A(A);
        // The leading 4 bytes hold the total length, themselves included, and are filled in once
        // the texts are appended.
        std::vector<uint8_t> hello(4);
        appendText(hello, A);
        appendText(hello, identity);
        wr32(hello.data(), uint32_t(hello.size()));
        MsgHeadWrap srpHead;
        srpHead.mainType = kMainSrp;
        srpHead.subType = kSubSrpHello;
        srpHead.size = uint32_t(hello.size());
        if (!SendMsg(srpHead, hello.data()) || !RecvMsg(answer))
            return false;
        // A refusal by the device ends the handshake but returns true, with the device's result
        // left for the caller.
        if (answer.head.result != 0)
            return true;

        const uint8_t *p = answer.payload();
        const uint32_t n = answer.head.size;
        std::string B, salt;
        // After two length words B starts at 8; the salt follows B and its own length word. A B
        // length of 257 puts the salt at 269. The 64-bit sum keeps a huge length from wrapping
        // back into the payload.
        if (n < 8 || !textAt(p, n, 8, B) || !textAt(p, n, uint64_t(rd32(p + 4)) + 12, salt))
            return false;
        std::string M1;
        if (!m_srp.get_M1(B.c_str(), salt.c_str(), M1))
            return false;

        std::vector<uint8_t> proof(4);
        appendText(proof, M1);
        wr32(proof.data(), uint32_t(proof.size()));
        srpHead.subType = kSubSrpProof;
        srpHead.size = uint32_t(proof.size());
        if (!SendMsg(srpHead, proof.data()) || !RecvMsg(answer))
            return false;
        if (answer.head.result != 0)
            return true;

        const uint8_t *q = answer.payload();
        const uint32_t m = answer.head.size;
        std::string M2;
        if (m > 8)
            M2.assign(reinterpret_cast<const char *>(q + 8),
                      strnlen(reinterpret_cast<const char *>(q + 8), m - 8));
        // The device's proof is checked before the caller's message is sent, so a device that
        // fails it never receives the real login data.
        if (!m_srp.authenticated(M2.c_str())) {
            answer.head.result = kResultProofMismatch;
            return false;
        }
        m_mode = int(ProtMode::Envelope);
        return SendMsg(head, data) && RecvMsg(answer);
    }();

    // Applies to whichever answer came last, be it to the hello, the proof or the caller's
    // message.
    if (answer.head.result == 11)
        answer.head.result = 10004;
    else if (answer.head.result == 12)
        answer.head.result = 10005;
    return ok;
}

} // namespace kxnet
