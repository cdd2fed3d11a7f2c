/*
 * Serves one picture over HTTP GET through gSOAP's fget hook. Installation loads the picture and
 * keeps a pointer to the configuration in file-level state; each GET then passes a path check and
 * an authorisation check before the answer is written straight to the connection. That state is
 * shared by the whole process, so a later installation replaces the configuration for earlier
 * contexts too.
 */
#include "snapshot/SnapshotService.h"

#include "core/PeerShapes.h"
#include "soapH.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>

namespace onvifsim {

namespace {

const SimConfig *g_config = nullptr;
std::string g_picture;

bool sendRaw(soap *ctx, const std::string &bytes)
{
    return ctx->fsend(ctx, bytes.data(), bytes.size()) == SOAP_OK;
}

bool authorised(soap *ctx)
{
    const SimConfig &config = *g_config;
    if (config.snapshotAuth == SnapshotAuth::None)
        return true;
    // Applies to Basic and Digest alike: a request without a user name is refused before any
    // password check.
    if (!ctx->userid || config.user != ctx->userid)
        return false;
    if (config.snapshotAuth == SnapshotAuth::Basic)
        return ctx->passwd && config.password == ctx->passwd;
    // Digest: the plugin checks the response against the nonce it issued for this realm.
    return digestAccepted(ctx, config, false);
}

void answer(soap *ctx)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\n";
    const std::string length = "Content-Length: " + std::to_string(g_picture.size()) + "\r\n\r\n";
    switch (g_config->snapshotAnswer) {
    case SnapshotAnswer::Whole:
        sendRaw(ctx, head + length + g_picture);
        break;
    case SnapshotAnswer::Chunked: {
        char size[32];
        // Chunk sizes are hexadecimal: a 1000-byte picture is announced as 3e8.
        std::snprintf(size, sizeof size, "%zx\r\n", g_picture.size());
        sendRaw(ctx, head + "Transfer-Encoding: chunked\r\n\r\n" + size + g_picture + "\r\n0\r\n\r\n");
        break;
    }
    case SnapshotAnswer::Cut:
        // Announces the full length but sends half, rounded down: 500 bytes of 1001.
        sendRaw(ctx, head + length + g_picture.substr(0, g_picture.size() / 2));
        break;
    case SnapshotAnswer::Close:
        // With no length given, only the closing of the connection marks the picture's end.
        sendRaw(ctx, head + "\r\n" + g_picture);
        break;
    case SnapshotAnswer::Silent: {
        // Holds the connection without a word until the client gives up (or a minute passes).
        char byte;
        pollfd fd{ctx->socket, POLLIN, 0};
        // Each byte received restarts the 60-second wait; a closed connection makes frecv return 0
        // and ends it.
        while (poll(&fd, 1, 60000) > 0 && ctx->frecv(ctx, &byte, 1) > 0) {
        }
        break;
    }
    }
}

int snapshotGet(soap *ctx)
{
    const char *path = ctx->path;
    // The query is ignored, but the rest must match in full, so a longer path with the same
    // beginning gets 404.
    const std::size_t length = std::strcspn(path, "?");
    if (std::strlen(kSnapshotPath) != length || std::strncmp(path, kSnapshotPath, length) != 0)
        return 404;
    if (!authorised(ctx)) {
        // gSOAP names this realm in the challenge it sends with the 401.
        ctx->authrealm = kDigestRealm;
        return 401;
    }
    answer(ctx);
    return SOAP_STOP; // answered: nothing more to send on this connection
}

} // namespace

bool installSnapshotService(soap *ctx, const SimConfig &config)
{
    g_config = &config;
    if (!config.snapshotFile.empty()) {
        std::ifstream file(config.snapshotFile, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "onvifsim: cannot read the snapshot picture\n");
            return false;
        }
        g_picture.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    ctx->fget = snapshotGet;
    return installDigest(ctx, config);
}

} // namespace onvifsim
