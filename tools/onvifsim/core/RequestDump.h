// Writes every request a context receives into a folder, numbered in arrival order: the whole HTTP
// request as NNNN.http and its body as NNNN.xml, for checks that do not go through our bindings.
// A request's files are complete before its reply starts, so a client that has its answer finds them.
#pragma once
#include <cstdint>
#include <string>

struct soap;

namespace onvifsim {

class RequestDump
{
public:
    /** Starts recording what ctx receives; nothing when dir is empty. */
    RequestDump(soap *ctx, std::string dir);
    /** Writes what was received since the last call, if anything. */
    void flush();

private:
    static size_t recordingRecv(soap *ctx, char *buf, size_t len);
    static int flushingResponse(soap *ctx, int status, uint64_t count);
    soap *m_ctx;
    std::string m_dir;
    std::string m_bytes;
    size_t (*m_originalRecv)(soap *, char *, size_t) = nullptr;
    int (*m_originalResponse)(soap *, int, uint64_t) = nullptr;
};

} // namespace onvifsim
