// Keeps the raw bytes a gSOAP context receives while it lives, for checks on the reply as sent (texts a
// camera puts outside the elements the bindings model).
#pragma once
#include <cstddef>
#include <string>

struct soap;

namespace kxonvif {

class ReplyRecorder
{
public:
    /** Records from now on; the context's user pointer is taken for the recorder while it lives. */
    explicit ReplyRecorder(soap *ctx);
    ~ReplyRecorder();
    ReplyRecorder(const ReplyRecorder &) = delete;
    ReplyRecorder &operator=(const ReplyRecorder &) = delete;

    const std::string &bytes() const { return m_bytes; }
    void clear() { m_bytes.clear(); }

private:
    static std::size_t recordingRecv(soap *ctx, char *buf, std::size_t len);
    soap *m_ctx;
    void *m_oldUser;
    std::size_t (*m_oldRecv)(soap *, char *, std::size_t);
    std::string m_bytes;
};

} // namespace kxonvif
