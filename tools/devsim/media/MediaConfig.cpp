/*
 * Turns command-line options into the one media configuration of the process, from which streams
 * are made later. parseMediaOption recognises an option, has the small helpers check the form and
 * range of its value, and stores the result in the object that mediaConfig returns. No lock guards
 * that object, so the options have to be parsed before other threads read it.
 */
#include "media/MediaConfig.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace devsim {
namespace {

// Accepts a decimal number within [min, max] with nothing after it: "25" passes, "25x" stops at
// the x, and an empty text leaves end at text. out is written only on success.
bool number(const char *text, long min, long max, long &out)
{
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a leftover error would
    // reject a good number.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < min || v > max)
        return false;
    out = v;
    return true;
}

// "WxH@FPS", even sizes.
bool videoFormat(const char *text, VideoFormat &out)
{
    int w = 0, h = 0, fps = 0;
    char tail = 0;
    // The extra %c catches trailing text: "640x360@25" fills three fields and passes,
    // "640x360@25p" fills four and is rejected.
    if (std::sscanf(text, "%dx%d@%d%c", &w, &h, &fps, &tail) != 3)
        return false;
    // The 4:2:0 chroma planes have half the width and height, hence the even sizes;
    // encodeTestPattern also refuses odd ones and anything below 16.
    if (w < 16 || h < 16 || w > 4096 || h > 4096 || w % 2 || h % 2 || fps < 1 || fps > 60)
        return false;
    out = VideoFormat{w, h, fps};
    return true;
}

// Names match exactly and in lower case; an unknown one leaves out as it was.
bool codecName(const char *text, VideoCodec &out)
{
    if (!std::strcmp(text, "h264"))
        out = VideoCodec::H264;
    else if (!std::strcmp(text, "h265"))
        out = VideoCodec::H265;
    else
        return false;
    return true;
}

// "CH=REST": the channel and a pointer to REST.
bool channelPrefix(const char *text, int &channel, const char *&rest)
{
    // The first '=' splits the text, so REST may contain more of them: "2=a=b.h264" gives channel
    // 2 and "a=b.h264".
    const char *eq = std::strchr(text, '=');
    if (!eq)
        return false;
    long ch = 0;
    // The limit of 127 fits the 128 channels --channels allows at most. The channel is not
    // compared with the configured count, so the order of the options does not matter.
    if (!number(std::string(text, eq).c_str(), 0, 127, ch))
        return false;
    channel = int(ch);
    rest = eq + 1;
    return true;
}

// "A:B" of two numbers.
bool pair(const char *text, long &a, long &b)
{
    const char *colon = std::strchr(text, ':');
    // Frames count from 1 and pack indexes from 0, so "3:0" is accepted and ":0" is not. The test
    // of colon comes first because both number calls depend on it.
    return colon && number(std::string(text, colon).c_str(), 1, 0xFFFFFFFFL, a) &&
           number(colon + 1, 0, 65535, b);
}

} // namespace

MediaConfig &mediaConfig()
{
    // Built on the first call with the defaults from the header; later calls return the same
    // object.
    static MediaConfig config;
    return config;
}

const char *mediaUsage()
{
    // Kept by hand: nothing ties this text to the options parsed below, so a new option has to be
    // added in both places.
    return "  live video: [--channels N] [--codec h264|h265|CH=h264|CH=h265] [--main-video WxH@FPS]\n"
           "              [--sub-video WxH@FPS] [--gop N] [--loop-frames N] [--video-file CH=PATH]\n"
           "              [--file-fps N] [--audio none|g711a|g711u] [--tone-hz CH=HZ] [--dump-source DIR]\n"
           "              [--pregenerate] [--fisheye-frames]\n"
           "  live faults: [--preview-refuse RESULT|CH=RESULT] [--max-streams N] [--drop-pack FRAME:PACK]\n"
           "              [--short-frame FRAME] [--hostile-pack FRAME] [--close-stream-after FRAMES]\n"
           "              [--stall-stream-after FRAMES] [--bad-pack-after FRAMES] [--start-mid-gop]\n"
           "              [--pack-unit 1400|8192] [--silent-datagram-join]\n";
}

// The plain switches come first and leave takesValue false, as does an option that is not known
// here. A known option that needs a value sets takesValue even when the result is Bad. Repeating
// an option replaces a single setting, but adds to the maps and sets, so several --drop-pack
// options pile up.
OptionResult parseMediaOption(const char *opt, const char *value, bool &takesValue)
{
    MediaConfig &c = mediaConfig();
    takesValue = false;
    if (!std::strcmp(opt, "--pregenerate")) {
        c.pregenerate = true;
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--start-mid-gop")) {
        c.faults.startMidGroup = true;
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--fisheye-frames")) {
        c.fisheyeFrames = true;
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--silent-datagram-join")) {
        c.silentDatagramJoin = true;
        return OptionResult::Taken;
    }
    // This table decides whether an option belongs here. One with a branch below but no entry
    // would end as NotMine; one with an entry but no branch would be Taken and have no effect.
    static const char *const kWithValue[] = {"--channels",
                                             "--codec",
                                             "--main-video",
                                             "--sub-video",
                                             "--gop",
                                             "--loop-frames",
                                             "--video-file",
                                             "--file-fps",
                                             "--audio",
                                             "--tone-hz",
                                             "--dump-source",
                                             "--preview-refuse",
                                             "--max-streams",
                                             "--drop-pack",
                                             "--short-frame",
                                             "--hostile-pack",
                                             "--close-stream-after",
                                             "--stall-stream-after",
                                             "--bad-pack-after",
                                             "--pack-unit"};
    bool known = false;
    for (const char *name : kWithValue)
        known = known || !std::strcmp(opt, name);
    if (!known)
        return OptionResult::NotMine;
    takesValue = true;
    // The option was the last word of the command line.
    if (!value)
        return OptionResult::Bad;

    long n = 0, m = 0;
    int channel = 0;
    const char *rest = nullptr;
    bool ok = true;
    if (!std::strcmp(opt, "--channels")) {
        ok = number(value, 1, 128, n);
        c.channels = int(n);
    } else if (!std::strcmp(opt, "--codec")) {
        VideoCodec codec;
        // "2=h265" overrides channel 2 alone, "h265" changes the default. A bad prefix such as
        // "200=h265" falls through to codecName, which knows no such name. The comma expression
        // creates the map entry only after the name was accepted.
        if (channelPrefix(value, channel, rest))
            ok = codecName(rest, codec) && (c.channelCodec[channel] = codec, true);
        else
            ok = codecName(value, c.codec);
    } else if (!std::strcmp(opt, "--main-video")) {
        ok = videoFormat(value, c.main);
    } else if (!std::strcmp(opt, "--sub-video")) {
        ok = videoFormat(value, c.sub);
    } else if (!std::strcmp(opt, "--gop")) {
        // 1 makes every generated picture a key frame. 0 cannot be given: it is the default that
        // stands for one second of pictures.
        ok = number(value, 1, 600, n);
        c.gop = int(n);
    } else if (!std::strcmp(opt, "--loop-frames")) {
        ok = number(value, 1, 100000, n);
        c.loopFrames = int(n);
    } else if (!std::strcmp(opt, "--video-file")) {
        // An empty path is refused here, but the file itself is not opened until the stream is
        // first made.
        ok = channelPrefix(value, channel, rest) && *rest;
        if (ok)
            c.files[channel] = rest;
    } else if (!std::strcmp(opt, "--file-fps")) {
        ok = number(value, 1, 60, n);
        c.fileFps = int(n);
    } else if (!std::strcmp(opt, "--audio")) {
        if (!std::strcmp(value, "none"))
            c.audio = AudioKind::None;
        else if (!std::strcmp(value, "g711a"))
            c.audio = AudioKind::G711A;
        else if (!std::strcmp(value, "g711u"))
            c.audio = AudioKind::G711U;
        else
            ok = false;
    } else if (!std::strcmp(opt, "--tone-hz")) {
        // Whole hertz up to the Nyquist limit keep the one-second loop seamless.
        ok = channelPrefix(value, channel, rest) && number(rest, 100, 3900, n);
        if (ok)
            c.toneHz[channel] = int(n);
    } else if (!std::strcmp(opt, "--dump-source")) {
        c.dumpDir = value;
    } else if (!std::strcmp(opt, "--preview-refuse")) {
        // "3=7" refuses channel 3 with result 7, a plain "7" refuses all channels. The results
        // start at 1, so they never collide with the -1 that means accept.
        if (channelPrefix(value, channel, rest)) {
            ok = number(rest, 1, 65535, n);
            c.refuseChannel[channel] = uint16_t(n);
        } else {
            ok = number(value, 1, 65535, n);
            c.refuseAll = int(n);
        }
    } else if (!std::strcmp(opt, "--max-streams")) {
        ok = number(value, 1, 100000, n);
        c.maxStreams = int(n);
    } else if (!std::strcmp(opt, "--drop-pack")) {
        ok = pair(value, n, m);
        c.faults.dropPacks.insert({uint32_t(n), uint16_t(m)});
    } else if (!std::strcmp(opt, "--short-frame")) {
        ok = number(value, 1, 0xFFFFFFFFL, n);
        c.faults.shortFrames.insert(uint32_t(n));
    } else if (!std::strcmp(opt, "--hostile-pack")) {
        ok = number(value, 1, 0xFFFFFFFFL, n);
        c.faults.hostileFrames.insert(uint32_t(n));
    } else if (!std::strcmp(opt, "--close-stream-after")) {
        ok = number(value, 1, 0xFFFFFFFFL, n);
        c.faults.closeAfterFrames = uint32_t(n);
    } else if (!std::strcmp(opt, "--stall-stream-after")) {
        ok = number(value, 1, 0xFFFFFFFFL, n);
        c.faults.stallAfterFrames = uint32_t(n);
    } else if (!std::strcmp(opt, "--bad-pack-after")) {
        ok = number(value, 1, 0xFFFFFFFFL, n);
        c.faults.badPackAfterFrames = uint32_t(n);
    } else if (!std::strcmp(opt, "--pack-unit")) {
        // Only the two ends of the range are valid; 2000 passes number and fails the second test.
        ok = number(value, 1400, 8192, n) && (n == 1400 || n == 8192);
        c.faults.packUnit = uint16_t(n);
    }
    return ok ? OptionResult::Taken : OptionResult::Bad;
}

} // namespace devsim
