/*
 * Records the raw bytes a gSOAP context receives and writes them out just before the reply starts.
 * The receive hook collects them in m_bytes, and the response hook calls flush, which empties the
 * buffer for the next request.
 */
#include "core/RequestDump.h"

#include "soapH.h"

#include <atomic>
#include <cstdio>
#include <fstream>

namespace onvifsim {

namespace {

std::atomic<int> g_sequence{0};

// Readers polling the folder never see a file half written.
void writeWhole(const std::string &path, const std::string &bytes)
{
    const std::string partial = path + ".part";
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the rename.
    std::ofstream(partial, std::ios::binary) << bytes;
    std::rename(partial.c_str(), path.c_str());
}

} // namespace

RequestDump::RequestDump(soap *ctx, std::string dir) : m_ctx(ctx), m_dir(std::move(dir))
{
    if (m_dir.empty())
        return;
    m_originalRecv = ctx->frecv;
    m_originalResponse = ctx->fresponse;
    // The static hooks find their object through this pointer, so it must stay at its address
    // while ctx is in use.
    ctx->user = this;
    ctx->frecv = &RequestDump::recordingRecv;
    ctx->fresponse = &RequestDump::flushingResponse;
}

size_t RequestDump::recordingRecv(soap *ctx, char *buf, size_t len)
{
    auto *self = static_cast<RequestDump *>(ctx->user);
    const size_t n = self->m_originalRecv(ctx, buf, len);
    self->m_bytes.append(buf, n);
    return n;
}

int RequestDump::flushingResponse(soap *ctx, int status, uint64_t count)
{
    auto *self = static_cast<RequestDump *>(ctx->user);
    self->flush();
    return self->m_originalResponse(ctx, status, count);
}

void RequestDump::flush()
{
    if (m_dir.empty() || m_bytes.empty())
        return;
    char name[32];
    // The counter is shared by the process, so several recorders can use one folder.
    std::snprintf(name, sizeof name, "/%04d", ++g_sequence);
    writeWhole(m_dir + name + ".http", m_bytes);
    const size_t body = m_bytes.find("\r\n\r\n");
    const size_t xml = m_bytes.find('<');
    // A POST body starts after the blank line; otherwise the first '<' counts, and without one no
    // .xml is written.
    const size_t start = body != std::string::npos && m_bytes.compare(0, 5, "POST ") == 0 ? body + 4 : xml;
    if (start != std::string::npos)
        writeWhole(m_dir + name + ".xml", m_bytes.substr(start));
    m_bytes.clear();
}

} // namespace onvifsim
