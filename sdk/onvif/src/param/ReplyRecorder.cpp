#include "param/ReplyRecorder.h"

#include "soapH.h"

namespace kxonvif {

namespace {
// A reply is scanned for a short text: the first part of it is enough and bounds the copy.
constexpr std::size_t kKeptBytes = 1 << 20;
} // namespace

ReplyRecorder::ReplyRecorder(soap *ctx) : m_ctx(ctx), m_oldUser(ctx->user), m_oldRecv(ctx->frecv)
{
    ctx->user = this;
    ctx->frecv = &ReplyRecorder::recordingRecv;
}

ReplyRecorder::~ReplyRecorder()
{
    m_ctx->frecv = m_oldRecv;
    m_ctx->user = m_oldUser;
}

std::size_t ReplyRecorder::recordingRecv(soap *ctx, char *buf, std::size_t len)
{
    auto *self = static_cast<ReplyRecorder *>(ctx->user);
    const std::size_t n = self->m_oldRecv(ctx, buf, len);
    if (n > 0 && self->m_bytes.size() < kKeptBytes)
        self->m_bytes.append(buf, std::min(n, kKeptBytes - self->m_bytes.size()));
    return n;
}

} // namespace kxonvif
