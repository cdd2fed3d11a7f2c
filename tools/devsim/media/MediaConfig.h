#pragma once
#include "media/AudioSource.h"
#include "media/LiveSender.h"
#include "media/VideoSource.h"

#include <cstdint>
#include <map>
#include <string>

namespace devsim {

/** The tone of a channel's audio unless --tone-hz sets another. */
constexpr int kDefaultToneHz = 1000;

struct VideoFormat
{
    int width;
    int height;
    int fps;
};

/** What the device's channels show and how its live streams misbehave on purpose. */
struct MediaConfig
{
    int channels = 4;
    VideoCodec codec = VideoCodec::H264;
    std::map<int, VideoCodec> channelCodec; // overrides codec per channel
    VideoFormat main{640, 360, 25};         // stream type 0
    VideoFormat sub{352, 288, 25};          // stream types 1 and 2
    int gop = 0;                            // pictures per group; 0 = one second
    int loopFrames = 250;                   // pictures of the generated loop
    std::map<int, std::string> files;       // channel -> Annex B file sent instead of the pattern
    int fileFps = 25;
    AudioKind audio = AudioKind::None;
    std::map<int, int> toneHz;             // channel -> its tone in Hz; kDefaultToneHz otherwise
    std::string dumpDir;                   // where each stream is written once it is made
    bool pregenerate = false;              // make every channel's streams at start-up
    int refuseAll = -1;                    // result of every live open, -1 = accept
    std::map<int, uint16_t> refuseChannel; // result of live opens of one channel
    int maxStreams = 0;                    // non-zero: more concurrent live streams get result 65
    bool silentDatagramJoin = false;       // datagram joins are counted but never answered
    bool fisheyeFrames = false;            // video frame heads carry the fisheye-lens bit
    LiveFaults faults;
};

/** The process's media configuration (one device per process). */
MediaConfig &mediaConfig();

enum class OptionResult
{
    NotMine,
    Taken,
    Bad
};

/** Takes one media option of the command line; takesValue tells whether value was consumed. */
OptionResult parseMediaOption(const char *opt, const char *value, bool &takesValue);

/** Usage lines of the media options. */
const char *mediaUsage();

} // namespace devsim
