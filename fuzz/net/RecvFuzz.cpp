// Feeds fuzz bytes to the client's receivers through a local socket pair. The first byte picks the
// reader; for envelopes the rest is the plaintext, encrypted here with the key and IV of a socket that
// has not logged in (all zero), optionally with a correct check text so that the inner message is moved.
#include "CEnvelope.h"
#include "KXSyncSocketWrapper.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace kxnet;

namespace {

constexpr size_t kMaxInput = 65536;
const uint8_t kZero[16] = {};

struct Pair
{
    int fds[2] = {-1, -1};
    explicit Pair(bool stream)
    {
        socketpair(AF_UNIX, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0, fds);
    }
    ~Pair()
    {
        if (fds[1] >= 0)
            close(fds[1]);
    }
};

void writeAll(int fd, const uint8_t *data, size_t len)
{
    while (len > 0) {
        ssize_t n = send(fd, data, len, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        data += n;
        len -= size_t(n);
    }
}

// Writes the check text the receiver will compute, when the record and inner message lie in the data.
void fixCheckText(std::vector<uint8_t> &p)
{
    if (p.size() < CEnvelope::kTailOffset + MsgHeadWrap::kSize)
        return;
    uint32_t L;
    std::memcpy(&L, p.data(), 4);
    if (L < CEnvelope::kTailOffset || L > p.size() - MsgHeadWrap::kSize)
        return;
    MsgHeadWrap inner;
    std::memcpy(&inner, p.data() + L, sizeof inner);
    uint64_t innerLen = uint64_t(MsgHeadWrap::kSize) + inner.extLen() + inner.size;
    if (innerLen > p.size() - L)
        return;
    char text[41];
    if (CEnvelope::checkText(p.data(), p.data() + CEnvelope::kTailOffset, L - CEnvelope::kTailOffset,
                             p.data() + L, size_t(innerLen), text))
        std::memcpy(p.data() + CEnvelope::kCheckOffset, text, sizeof text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The readers print refusals on stdout; the fuzzer's own output goes to stderr.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > kMaxInput)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    static MsgBuf *buf = new MsgBuf;
    static PackBuf *pack = new PackBuf;

    switch (mode % 5) {
    case 0: { // stream messages, one after another
        Pair pair(true);
        KXSyncSocketWrapper socket;
        socket.adopt(pair.fds[0], true);
        writeAll(pair.fds[1], data, size);
        shutdown(pair.fds[1], SHUT_WR);
        for (int i = 0; i < 16 && socket.RecvMsg(*buf); ++i) {
        }
        break;
    }
    case 1: { // one datagram message
        Pair pair(false);
        KXSyncSocketWrapper socket;
        socket.adopt(pair.fds[0], false);
        if (size > 0 && send(pair.fds[1], data, size, 0) == ssize_t(size))
            socket.RecvMsg(*buf);
        break;
    }
    case 2: { // stream packs
        Pair pair(true);
        KXSyncSocketWrapper socket;
        socket.adopt(pair.fds[0], true);
        writeAll(pair.fds[1], data, size);
        shutdown(pair.fds[1], SHUT_WR);
        for (int i = 0; i < 16 && socket.RecvPack(*pack); ++i) {
        }
        break;
    }
    case 3: { // one datagram pack
        Pair pair(false);
        KXSyncSocketWrapper socket;
        socket.adopt(pair.fds[0], false);
        if (size > 0 && send(pair.fds[1], data, size, 0) == ssize_t(size))
            socket.RecvPack(*pack);
        break;
    }
    case 4: { // an envelope around the plaintext
        std::vector<uint8_t> payload(data, data + size);
        if (mode & 0x80)
            fixCheckText(payload);
        CEnvelope::crypt(kZero, kZero, payload.data(), payload.size());
        MsgHeadWrap outer;
        outer.mainType = kMainEnvelope;
        outer.size = uint32_t(payload.size());
        Pair pair(true);
        KXSyncSocketWrapper socket;
        socket.adopt(pair.fds[0], true);
        writeAll(pair.fds[1], reinterpret_cast<const uint8_t *>(&outer), sizeof outer);
        writeAll(pair.fds[1], payload.data(), payload.size());
        shutdown(pair.fds[1], SHUT_WR);
        if (socket.RecvMsg(*buf) && buf->head.size) {
            // The opened message must be readable where the buffer says it is.
            volatile uint8_t sink = buf->payload()[buf->head.size - 1];
            (void)sink;
        }
        break;
    }
    }
    return 0;
}
