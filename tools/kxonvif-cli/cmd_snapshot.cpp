// snapshot: downloads a camera's snapshot URL with the snapshot client into a file, written only when
// the whole picture arrived.
#include "CliOptions.h"
#include "http/HttpClient.h"
#include "http/ServiceUri.h"
#include "kxtool/ToolCommand.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Fetches one picture over HTTP and stores it whole or not at all. The URL is parsed and, if
// needed, redirected to the login host before the request is built from it. The client reports
// through two callbacks, one for the body and one for the end of the request, which fill a shared
// Download while runSnapshot waits. The file is written under a temporary name and then renamed
// into place.
const char kUsage[] =
    "usage: kxonvif-cli snapshot --url http://HOST[:PORT]/PATH [--host LOGIN_HOST] [--user U]\n"
    "                            [--password W | --password-file F] --out FILE [--timeout S]\n"
    "  The password is sent only to the camera's own address: with --host, a URL naming another host is\n"
    "  asked from LOGIN_HOST instead (port and path kept). S bounds each attempt (default 30).\n";

// Meeting point of the client's callbacks and the waiting function. The fields below the mutex are
// read and written under it.
struct Download
{
    std::mutex lock;
    std::condition_variable changed;
    // Set by the end callback whether or not a picture came, so the wait also ends after a failed
    // request.
    bool finished = false;
    // Set only by the body callback; finished without answered means that the request ended with
    // no body.
    bool answered = false;
    std::vector<uint8_t> body;
};

// The picture goes to a temporary name first, so that FILE never holds a part of one.
bool writeFile(const std::string &path, const std::vector<uint8_t> &body)
{
    // Placed beside the target so that the rename stays within one file system, where it replaces
    // an existing FILE in one step.
    const std::string temporary = path + ".part";
    std::FILE *file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(body.data(), 1, body.size(), file) == body.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // because buffered data may fail to reach the disk only at this point.
    ok = std::fclose(file) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    // An earlier FILE is still intact here, since only the temporary one was touched.
    return false;
}

// Returns 0 once the picture is in place, 1 if the download or the write fails, and a usage code
// for bad arguments.
int runSnapshot(int argc, char **argv)
{
    kxonvifcli::Options options;
    if (!options.parse(argc, argv,
                       {"--url", "--host", "--user", "--password", "--password-file", "--out", "--timeout"}, {}) ||
        !options.has("--url") || !options.has("--out"))
        return kxtool::usageExit(options, kUsage);
    uint64_t timeout = 0;
    std::string password;
    if (!options.number("--timeout", 1, 3600, 30, timeout) || !options.password(password))
        return kxtool::kExitUsage;
    kxonvif::ServiceUri uri;
    if (!kxonvif::parseServiceUri(options.text("--url"), uri) || uri.scheme != "http") {
        std::fprintf(stderr, "kxonvif-cli: \"%s\" is not an http:// address\n",
                     kxonvif::maskUserinfo(options.text("--url")).c_str());
        return kxtool::kExitUsage;
    }
    // May change uri.host, so it has to run before the request parameters are copied from uri.
    if (kxonvif::pinToLoginHost(uri, options.text("--host")))
        std::fprintf(stderr, "kxonvif-cli: the address names another host; asking %s instead\n", uri.host.c_str());

    kxonvif::http_client::request_param param;
    param.host = uri.host;
    param.port = kxonvif::effectivePort(uri);
    param.path = uri.path;
    param.user = options.text("--user");
    param.password = password;

    // Shared with the client's thread, which may outlive this function if the wait below gives up.
    auto shared = std::make_shared<Download>();
    Download &download = *shared;
    // Both callbacks capture shared by value, so the Download stays alive until the last of them
    // is gone, even after this function has returned.
    std::make_shared<kxonvif::http_client::request>()->start(
        param,
        [shared](std::vector<uint8_t> &body) {
            std::lock_guard<std::mutex> lock(shared->lock);
            shared->answered = true;
            // Swapping takes over the picture's buffer without copying it.
            shared->body.swap(body);
        },
        unsigned(timeout),
        [shared] {
            std::lock_guard<std::mutex> lock(shared->lock);
            shared->finished = true;
            shared->changed.notify_all();
        });
    // With the default of 30 the wait lasts at most 2 * 30 + 10 = 70 seconds. The lock is held
    // again once the wait ends and until the function returns, so a late callback cannot change
    // the body while it is being written.
    std::unique_lock<std::mutex> lock(download.lock);
    // The request ends by itself within its time-out per attempt; the margin only guards against a bug.
    if (!download.changed.wait_for(lock, std::chrono::seconds(2 * timeout + 10), [&] { return download.finished; }))
        std::fprintf(stderr, "kxonvif-cli: the download did not end\n");
    // Also decides after a wait that ran out: a body that had already arrived is still saved.
    if (!download.answered || download.body.empty()) {
        std::fprintf(stderr, "kxonvif-cli: no picture from %s:%u\n", param.host.c_str(), unsigned(param.port));
        return 1;
    }
    if (!writeFile(options.text("--out"), download.body)) {
        std::perror("kxonvif-cli: writing the picture");
        return 1;
    }
    std::printf("snapshot: %zu bytes\n", download.body.size());
    return 0;
}

// Registers runSnapshot under "snapshot" during static initialisation.
const kxtool::CommandRegistrar
    kSnapshot("snapshot", "--url URL [--host LOGIN_HOST] [--user U] [--password-file F] --out FILE [--timeout S]",
              "download a camera's snapshot into FILE, written only when the whole picture arrived (password also "
              "from KXONVIF_PASSWORD)",
              runSnapshot, kxtool::CommandHelp::Own);

} // namespace
