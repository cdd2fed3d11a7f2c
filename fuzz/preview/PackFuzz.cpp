// The input is a run of packs as a stream socket delivers them: a 12-byte header, then PackSize data bytes
// (as many as the input still has). Each pack that the receiver's checks would let through goes into the
// live receiver, which assembles frames and hands them on; every delivered frame is read whole.
#include "PackBuf.h"
#include "preview/CPreviewReceiver.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class Reader : public kxnet::CPreviewReceiver::Events
{
public:
    void deliverFrame(uint8_t *frame, uint32_t size, bool) override
    {
        for (uint32_t i = 0; i < size; ++i)
            m_sum += frame[i];
    }
    void frameLost(uint32_t) override {}
    uint32_t sum() const { return m_sum; }

private:
    uint32_t m_sum = 0;
};

volatile uint32_t g_sink; // keeps the reads of delivered frames

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kxnet::CPreviewReceiver receiver;
    Reader reader;
    receiver.startOpen();
    static kxnet::PackBuf pack;
    while (size >= kxnet::PackHead::kSize) {
        std::memcpy(&pack.head, data, kxnet::PackHead::kSize);
        data += kxnet::PackHead::kSize;
        size -= kxnet::PackHead::kSize;
        // What the socket's pack reader refuses never reaches the assembler.
        const size_t ext = pack.head.extLen();
        if (pack.head.PackSize > kxnet::PackBuf::kMaxData ||
            (pack.head.PackType == 0 && pack.head.PackNo >= pack.head.PackNum))
            break;
        const size_t body = ext + pack.head.PackSize;
        const size_t take = body < size ? body : size;
        std::memset(pack.body, 0, body);
        std::memcpy(pack.body, data, take);
        data += take;
        size -= take;
        receiver.onPack(pack, reader);
    }
    g_sink = reader.sum();
    return 0;
}
