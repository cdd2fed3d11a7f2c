/*
 * Turns the command line into a SimConfig and gives the whole process a shiftable clock.
 * parseConfig works in stages: it parses the option names, checks numbers and choice words, copies
 * the plain values, then tests the combinations that depend on the user name. The first problem
 * stops it with false, leaving config partly filled, so a caller must not use config after a
 * failure. The clock offset is only stored in config here; it takes effect once setClockOffset is
 * called, after which this file's time() adds it to the real time.
 */
#include "core/SimConfig.h"

#include "kxtool/Options.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <random>
#include <vector>
#include <utility>

namespace onvifsim {

namespace {

// Atomic, since time() can be called from any thread while the offset is being changed. It is
// initialized at compile time, so calls to time() during static initialization already find 0.
std::atomic<int64_t> g_clockOffset{0};

std::string randomUuid()
{
    std::random_device rd;
    char text[64];
    // The fixed 4 and a mark a random (version 4) UUID in the standard layout. The last group of
    // 12 digits is printed in two parts, 4 and 8, as one rd() call yields only 32 bits. The text
    // is 45 characters long and fits the buffer.
    std::snprintf(text, sizeof text, "urn:uuid:%08x-%04x-4%03x-a%03x-%04x%08x", rd(), rd() & 0xFFFF,
                  rd() & 0xFFF, rd() & 0xFFF, rd() & 0xFFFF, rd());
    return text;
}

std::vector<std::string> commaWords(const std::string &text)
{
    std::vector<std::string> words;
    // Empty words are kept: "a,,b" gives "a", "" and "b", and a trailing comma gives a last empty
    // word. The <= lets the loop run once more at the end of the text, which produces that word.
    for (size_t at = 0; at <= text.size();) {
        // Without a further comma find returns npos, which min turns into the end of the text.
        const size_t end = std::min(text.find(',', at), text.size());
        words.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

// The value of a choice option (absent: out keeps its default); false with a message for another word.
template <class Value>
bool choose(const kxtool::Options &options, const char *name,
            std::initializer_list<std::pair<const char *, Value>> words, Value &out)
{
    // An absent option is no error: out is left untouched, so the default set in SimConfig holds.
    if (!options.has(name))
        return true;
    const std::string given = options.text(name);
    std::string known;
    for (const auto &word : words) {
        if (given == word.first) {
            out = word.second;
            return true;
        }
        // Collects the words passed over so far; when none matches, the list is complete for the
        // message, for example "both|md5|sha256".
        known += known.empty() ? word.first : std::string("|") + word.first;
    }
    std::fprintf(stderr, "onvifsim: %s is %s\n", name, known.c_str());
    return false;
}

} // namespace

bool SimConfig::offers(const std::string &service) const
{
    // Whole words are compared, so "media2" alone does not offer "media". The device service is
    // offered whatever the list says, since clients find the other services through it.
    const std::vector<std::string> offered = commaWords(services);
    return service == "device" || std::find(offered.begin(), offered.end(), service) != offered.end();
}

void setClockOffset(int64_t seconds)
{
    // Applies to the whole process from the next time() call on; a negative value sets the clock
    // back.
    g_clockOffset = seconds;
}

// Written by hand, apart from the option lists in parseConfig: a new option has to be added here,
// to the matching list there, and to the code that stores its value.
const char kUsage[] =
    "usage: onvifsim --port N [--port-file F] [--user U] [--password P | --password-file F]\n"
    "                [--clock-offset S] [--no-utc] [--report-host H] [--report-port P] [--dump-requests "
    "DIR]\n"
    "                [--discovery] [--uuid URN] [--scopes S] [--xaddrs X | --no-xaddrs]\n"
    "                [--snapshot FILE] [--snapshot-auth none|basic|digest]\n"
    "                [--snapshot-answer whole|chunked|cut|silent|close]\n"
    "                [--stream-main URI] [--stream-sub URI] [--stream-third URI] [--profiles 1-5]\n"
    "                [--fault-profiles] [--fault-services] [--no-media] [--no-imaging]\n"
    "                [--mixed-case-paths] [--time-zone TZ] [--no-local-time] [--marker]\n"
    "                [--bitrate-max KBPS] [--hostname NAME] [--fault-clock] [--events-push]\n"
    "                [--services device,media,media2,events,imaging,ptz,analytics]\n"
    "                [--preset-tokens number|name|padded]\n"
    "                [--soap-auth token|digest] [--digest-algorithm both|md5|sha256]\n"
    "                [--discovery-junk cut|deep] [--trickle-ms MS] [--gzip-bomb MIB | --deep-answer N]\n"
    "                [--h265-main] [--pull-hold] [--event-log FILE]\n"
    "                [--soap-auth both] [--no-sharpness-range]\n";

bool parseConfig(int argc, char **argv, SimConfig &config)
{
    kxtool::Options options("onvifsim", "ONVIFSIM_PASSWORD");
    // The program name is skipped. The first list holds options that take a value, the second bare
    // flags; an option in the wrong list would swallow the next argument or lose its own.
    if (!options.parse(
            argc - 1, argv + 1,
            {"--port",         "--port-file",   "--user",         "--password",         "--password-file",
             "--clock-offset", "--report-host", "--report-port",  "--dump-requests",    "--uuid",
             "--scopes",       "--xaddrs",      "--snapshot",     "--snapshot-auth",    "--snapshot-answer",
             "--stream-main",  "--stream-sub",  "--stream-third", "--profiles",         "--time-zone",
             "--bitrate-max",  "--hostname",    "--soap-auth",    "--digest-algorithm", "--discovery-junk",
             "--trickle-ms",   "--gzip-bomb",   "--deep-answer", "--services", "--preset-tokens", "--event-log"},
            {"--no-utc", "--discovery", "--no-xaddrs", "--fault-profiles", "--fault-services", "--no-media",
             "--mixed-case-paths", "--no-imaging", "--no-local-time", "--marker", "--fault-clock",
             "--events-push", "--h265-main", "--pull-hold", "--no-sharpness-range"})) {
        kxtool::usageExit(options, kUsage);
        // Lets the caller tell a request for help from a usage error, as both return false.
        config.helpShown = options.helpAsked();
        return false;
    }
    uint64_t port = 0, reportPort = 0, profiles = 3, bitrateMax = 4096, trickleMs = 0, bombMiB = 0,
             deepAnswer = 0;
    int64_t offset = 0;
    // The limits also make the later casts lossless: ports fit 16 bits and the other counts fit an
    // int. The clock offset reaches 400 years of 365 days either way, 12,614,400,000 seconds,
    // which is why it is computed and kept in 64 bits.
    if (!options.number("--port", 0, 65535, 0, port) ||
        !options.number("--report-port", 0, 65535, 0, reportPort) ||
        !options.number("--clock-offset", int64_t(-400LL * 86400 * 365), int64_t(400LL * 86400 * 365),
                        int64_t(0), offset) ||
        !options.number("--profiles", 1, 5, 3, profiles) ||
        !options.number("--bitrate-max", 32, 16384, 4096, bitrateMax) ||
        !options.number("--trickle-ms", 0, 10000, 0, trickleMs) ||
        !options.number("--gzip-bomb", 0, 4096, 0, bombMiB) ||
        !options.number("--deep-answer", 0, 10000000, 0, deepAnswer) || !options.password(config.password))
        return false;
    config.trickleMs = int(trickleMs);
    config.gzipBombMiB = int(bombMiB);
    config.deepAnswer = int(deepAnswer);
    // Each call leaves its field alone when the option is absent and prints its own message on an
    // unknown word, so this only has to stop.
    if (!choose(
            options, "--soap-auth",
            {{"token", SoapAuth::Token}, {"digest", SoapAuth::Digest}, {"both", SoapAuth::DigestAndToken}},
            config.soapAuth) ||
        !choose(options, "--digest-algorithm",
                {{"both", DigestAlgorithm::Both},
                 {"md5", DigestAlgorithm::Md5},
                 {"sha256", DigestAlgorithm::Sha256}},
                config.digestAlgorithm) ||
        !choose(options, "--discovery-junk",
                {{"none", DiscoveryJunk::None}, {"cut", DiscoveryJunk::Cut}, {"deep", DiscoveryJunk::Deep}},
                config.discoveryJunk))
        return false;
    config.bitrateMax = int(bitrateMax);
    config.timeZone = options.text("--time-zone", "UTC0");
    config.noLocalDateTime = options.has("--no-local-time");
    config.marker = options.has("--marker");
    config.hostName = options.text("--hostname", "onvifsim");
    config.faultClock = options.has("--fault-clock");
    config.profiles = int(profiles);
    config.streamUris[0] = options.text("--stream-main");
    config.streamUris[1] = options.text("--stream-sub");
    config.streamUris[2] = options.text("--stream-third");
    config.faultProfiles = options.has("--fault-profiles");
    config.faultServices = options.has("--fault-services");
    config.noMedia = options.has("--no-media");
    config.mixedCasePaths = options.has("--mixed-case-paths");
    config.noImaging = options.has("--no-imaging");
    config.eventsPush = options.has("--events-push");
    config.h265Main = options.has("--h265-main");
    config.pullHold = options.has("--pull-hold");
    config.eventLog = options.text("--event-log");
    if (!config.eventLog.empty()) {
        // A log that cannot be written would leave a test reading nothing: refused at the start.
        std::FILE *log = std::fopen(config.eventLog.c_str(), "a");
        if (!log) {
            std::fprintf(stderr, "onvifsim: --event-log %s cannot be written: %s\n", config.eventLog.c_str(),
                         std::strerror(errno));
            return false;
        }
        std::fclose(log);
    }
    config.noSharpnessRange = options.has("--no-sharpness-range");
    // Kept as a string rather than an enum, so the accepted words are checked here and not through
    // choose.
    config.presetTokens = options.text("--preset-tokens", "number");
    if (config.presetTokens != "number" && config.presetTokens != "name" && config.presetTokens != "padded") {
        std::fprintf(stderr, "onvifsim: --preset-tokens is number, name or padded\n");
        return false;
    }
    // Without the option, the default list from SimConfig stays in force.
    if (options.has("--services")) {
        config.services = options.text("--services");
        static const std::vector<std::string> kKnown = {"device",  "media", "media2",   "events",
                                                         "imaging", "ptz",   "analytics"};
        // An empty word is not in the list of known names either, so "media," is refused just like
        // a misspelt service.
        for (const std::string &name : commaWords(config.services))
            if (std::find(kKnown.begin(), kKnown.end(), name) == kKnown.end()) {
                std::fprintf(stderr, "onvifsim: --services lists device, media, media2, events, imaging, ptz "
                                     "and analytics, comma-separated\n");
                return false;
            }
    }
    config.port = uint16_t(port);
    config.reportPort = uint16_t(reportPort);
    config.clockOffsetSeconds = offset;
    config.portFile = options.text("--port-file");
    config.user = options.text("--user");
    config.noUtcDateTime = options.has("--no-utc");
    config.reportHost = options.text("--report-host");
    config.dumpDir = options.text("--dump-requests");
    config.discovery = options.has("--discovery");
    // Without --uuid each start gets a new identity; a client that should recognise the device
    // across restarts needs a fixed one.
    config.uuid = options.text("--uuid", randomUuid());
    config.scopes =
        options.text("--scopes", "onvif://www.onvif.org/type/video_encoder "
                                 "onvif://www.onvif.org/name/IPCam onvif://www.onvif.org/hardware/SIM-1");
    config.xaddrs = options.text("--xaddrs");
    config.noXAddrs = options.has("--no-xaddrs");
    config.snapshotFile = options.text("--snapshot");
    // The default depends on the account: digest with --user, none without. So config.user has to
    // be filled before this line.
    const std::string auth = options.text("--snapshot-auth", config.user.empty() ? "none" : "digest");
    const std::string answer = options.text("--snapshot-answer", "whole");
    if (auth == "none")
        config.snapshotAuth = SnapshotAuth::None;
    else if (auth == "basic")
        config.snapshotAuth = SnapshotAuth::Basic;
    else if (auth == "digest")
        config.snapshotAuth = SnapshotAuth::Digest;
    else {
        std::fprintf(stderr, "onvifsim: --snapshot-auth is none, basic or digest\n");
        return false;
    }
    // Only an explicit basic or digest can get here without a user, since the default is none in
    // that case.
    if (config.snapshotAuth != SnapshotAuth::None && config.user.empty()) {
        std::fprintf(stderr, "onvifsim: --snapshot-auth %s needs --user\n", auth.c_str());
        return false;
    }
    // Tested this late because --soap-auth is read well before --user is stored. Digest compares
    // the request's user name with the configured one, so it needs an account.
    if (config.soapAuth != SoapAuth::Token && config.user.empty()) {
        std::fprintf(stderr, "onvifsim: --soap-auth digest or both needs --user\n");
        return false;
    }
    // whole is the default, so the final else is reached only for a word the user typed.
    if (answer == "whole")
        config.snapshotAnswer = SnapshotAnswer::Whole;
    else if (answer == "chunked")
        config.snapshotAnswer = SnapshotAnswer::Chunked;
    else if (answer == "cut")
        config.snapshotAnswer = SnapshotAnswer::Cut;
    else if (answer == "silent")
        config.snapshotAnswer = SnapshotAnswer::Silent;
    else if (answer == "close")
        config.snapshotAnswer = SnapshotAnswer::Close;
    else {
        std::fprintf(stderr, "onvifsim: --snapshot-answer is whole, chunked, cut, silent or close\n");
        return false;
    }
    return true;
}

} // namespace onvifsim

// The whole process reads the camera's clock: gSOAP's WS-Security check compares a token's creation
// time with time(), as firmware built on it compares it with the camera's own clock.
extern "C" time_t time(time_t *out)
{
    // The real time comes from clock_gettime, because calling time() here would recurse. Code that
    // reads clock_gettime or std::chrono itself does not see the offset.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Whole seconds only, the fraction is dropped: with an offset of -3600, a real time of 10000.9
    // reads as 6400.
    const time_t t = time_t(now.tv_sec + onvifsim::g_clockOffset.load());
    // Callers may pass null, as in time(nullptr), and use just the returned value.
    if (out)
        *out = t;
    return t;
}
