/*
 * Adds HTTP Digest checks and misshapen answers to a gSOAP context by replacing its callbacks. The
 * callbacks are plain functions, so the saved originals, the configuration pointer and the
 * prepared answer live in globals that serve a single hooked context. For a shaped answer the
 * response hook sends the prepared bytes, the send hook then swallows what gSOAP writes of the
 * real answer, and the parse hook ends that state when the next request is read.
 */
#include "core/PeerShapes.h"

#include "httpda.h"
#include "soapH.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace onvifsim {

namespace {

const SimConfig *g_config = nullptr;
int (*g_challengeHeader)(soap *, const char *, const char *) = nullptr;
int (*g_send)(soap *, const char *, std::size_t) = nullptr;
int (*g_response)(soap *, int, ULONG64) = nullptr;
int (*g_parse)(soap *) = nullptr;
std::string g_answer;    // the whole HTTP answer sent in place of every SOAP answer ("" = the real one)
bool g_dropping = false; // the real answer's bytes, once the shaped one went out

const char kEnvelopeOpen[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\">"
                             "<SOAP-ENV:Body>";
const char kEnvelopeClose[] = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// With SHA-256 alone, the MD5 challenge the plugin always adds beside it is left out.
int sha256ChallengeOnly(soap *ctx, const char *key, const char *value)
{
    // Returning SOAP_OK without forwarding counts as sent, so the plugin carries on with its next
    // header. Headers other than the MD5 challenge go on to the saved callback.
    if (key && value && std::strcmp(key, "WWW-Authenticate") == 0 && std::strstr(value, "algorithm=MD5,"))
        return SOAP_OK;
    return g_challengeHeader(ctx, key, value);
}

int shapedSend(soap *ctx, const char *data, std::size_t size)
{
    // Success is reported for the swallowed bytes, because an error would make gSOAP abort the
    // exchange.
    if (g_dropping)
        return SOAP_OK;
    if (g_config->trickleMs == 0)
        return g_send(ctx, data, size);
    // One send call per byte with a pause after each: at 10 ms, an answer of 1000 bytes takes
    // about 10 seconds. The first failed send, such as a client that hung up, ends the loop.
    for (std::size_t i = 0; i < size; ++i) {
        if (int error = g_send(ctx, data + i, 1))
            return error;
        ::usleep(useconds_t(g_config->trickleMs) * 1000);
    }
    return SOAP_OK;
}

int shapedResponse(soap *ctx, int status, ULONG64 count)
{
    if (g_answer.empty())
        return g_response(ctx, status, count);
    // The flag is set only after this send; set before, shapedSend would swallow the shaped answer
    // itself.
    const int error = shapedSend(ctx, g_answer.data(), g_answer.size());
    g_dropping = true;
    return error;
}

int shapedParse(soap *ctx)
{
    // A connection or context may serve several requests, so dropping has to end before the next
    // one is answered.
    g_dropping = false;
    return g_parse(ctx);
}

std::string httpAnswer(const std::string &body, const char *extraHeaders)
{
    // Content-Length counts the body as it goes over the wire, so for gzip it is the compressed
    // size. Extra headers must be empty or end in CRLF, since the next header follows directly.
    return "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\n" +
           std::string(extraHeaders) + "Content-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// A fault whose reason text inflates to about mib MiB: small on the wire, huge once read.
std::string gzipBomb(int mib)
{
    z_stream z{};
    // 15 is zlib's largest window and the added 16 selects a gzip wrapper instead of a zlib one,
    // to match the Content-Encoding header.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out;
    auto put = [&](const std::string &in, int flush) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
        z.avail_in = uInt(in.size());
        char chunk[65536];
        // An output chunk filled to the end may mean more is pending, so deflate runs again until
        // it leaves room. By then it has consumed the input, so callers may pass temporaries.
        do {
            z.next_out = reinterpret_cast<Bytef *>(chunk);
            z.avail_out = sizeof chunk;
            deflate(&z, flush);
            out.append(chunk, sizeof chunk - z.avail_out);
        } while (z.avail_out == 0);
    };
    put(std::string(kEnvelopeOpen) + "<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Receiver</"
                                     "SOAP-ENV:Value></SOAP-ENV:Code>"
                                     "<SOAP-ENV:Reason><SOAP-ENV:Text xml:lang=\"en\">",
        Z_NO_FLUSH);
    // One block is fed again and again, so the plain text never has to fit in memory. Deflate
    // shrinks such a run by about 1000 to 1, so 100 MiB becomes roughly 100 KB.
    const std::string mebibyte(1 << 20, 'A');
    for (int i = 0; i < mib; ++i)
        put(mebibyte, Z_NO_FLUSH);
    put(std::string("</SOAP-ENV:Text></SOAP-ENV:Reason></SOAP-ENV:Fault>") + kEnvelopeClose, Z_FINISH);
    deflateEnd(&z);
    return out;
}

std::string deepBody(int depth)
{
    std::string body = kEnvelopeOpen;
    // Each level takes 7 bytes, 3 for the opening and 4 for the closing tag: a depth of 1000 adds
    // 7000 bytes.
    body.reserve(body.size() + std::size_t(depth) * 7 + 64);
    for (int i = 0; i < depth; ++i)
        body += "<a>";
    for (int i = 0; i < depth; ++i)
        body += "</a>";
    return body + kEnvelopeClose;
}

bool algorithmAllowed(soap *ctx, const SimConfig &config)
{
    const auto *data = static_cast<const http_da_data *>(soap_lookup_plugin(ctx, http_da_id));
    // A Digest answer that names no algorithm means MD5 by the HTTP standard.
    const char *algorithm = data && data->alg ? data->alg : "MD5";
    switch (config.digestAlgorithm) {
    case DigestAlgorithm::Both:
        return true;
    case DigestAlgorithm::Md5:
        return std::strcmp(algorithm, "MD5") == 0;
    case DigestAlgorithm::Sha256:
        return std::strcmp(algorithm, "SHA-256") == 0;
    }
    return false;
}

} // namespace

bool installDigest(soap *ctx, const SimConfig &config)
{
    // Digest is needed for the snapshot URL or for SOAP requests; with neither, there is nothing
    // to register and that is a success.
    if (config.snapshotAuth != SnapshotAuth::Digest && config.soapAuth == SoapAuth::Token)
        return true;
    // The plugin offers SHA-256 first and MD5 beside it unless told MD5 alone.
    void *option = config.digestAlgorithm == DigestAlgorithm::Md5 ? http_da_md5() : http_da_sha256();
    if (soap_register_plugin_arg(ctx, http_da, option) != SOAP_OK) {
        std::fprintf(stderr, "onvifsim: the Digest plugin did not register\n");
        return false;
    }
    if (config.digestAlgorithm == DigestAlgorithm::Sha256) {
        auto *data = static_cast<http_da_data *>(soap_lookup_plugin(ctx, http_da_id));
        // The filter goes into the plugin's own saved callback, the one it uses to emit its
        // challenge headers, and the callback found there is kept for forwarding.
        g_challengeHeader = data->fposthdr;
        data->fposthdr = sha256ChallengeOnly;
    }
    return true;
}

bool digestAccepted(soap *ctx, const SimConfig &config, bool post)
{
    // The null checks come first, because a request without an Authorization header leaves these
    // fields null and comparing them would crash.
    if (!ctx->authrealm || !ctx->userid || config.user != ctx->userid ||
        std::strcmp(ctx->authrealm, kDigestRealm) != 0 || !algorithmAllowed(ctx, config))
        return false;
    const char *password = config.password.c_str();
    // The HTTP method is part of the Digest hash, so the verifier has to match the request's
    // method.
    return (post ? http_da_verify_post(ctx, password) : http_da_verify_get(ctx, password)) == SOAP_OK;
}

int checkSoapDigest(soap *ctx, const SimConfig &config)
{
    if (digestAccepted(ctx, config, true))
        return SOAP_OK;
    // gSOAP builds the challenge of a 401 from this realm. It stores just the pointer, which is
    // fine for a constant with static lifetime.
    ctx->authrealm = kDigestRealm;
    return 401;
}

void installAnswerShapes(soap *ctx, const SimConfig &config)
{
    // Only the address is kept, so config must outlive the context's use. Call this once: a second
    // call on the same context would save the hooks as their own originals and recurse.
    g_config = &config;
    if (config.gzipBombMiB > 0)
        g_answer = httpAnswer(gzipBomb(config.gzipBombMiB), "Content-Encoding: gzip\r\n");
    else if (config.deepAnswer > 0)
        g_answer = httpAnswer(deepBody(config.deepAnswer), "");
    // With nothing to shape, gSOAP's own callbacks stay in place.
    if (g_answer.empty() && config.trickleMs == 0)
        return;
    g_send = ctx->fsend;
    ctx->fsend = shapedSend;
    g_response = ctx->fresponse;
    ctx->fresponse = shapedResponse;
    g_parse = ctx->fparse;
    ctx->fparse = shapedParse;
}

} // namespace onvifsim
