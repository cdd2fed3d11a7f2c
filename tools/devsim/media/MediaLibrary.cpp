/*
 * Makes the streams of the channels on demand and keeps them in maps, so that later calls get the
 * same shared object. A video call looks in its slot first, then for a file set for the channel,
 * and only then encodes the test pattern in the configured format. One mutex covers lookup and
 * creation alike, so a long encode also holds up callers asking for other streams.
 */
#include "media/MediaLibrary.h"

#include "media/MediaConfig.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>

namespace devsim {

MediaLibrary &MediaLibrary::instance()
{
    // The lambda runs once, on the first call, so the log level is set before any caller has the
    // library. The returned temporary is built straight in the static, which the mutex member
    // needs because it can be neither copied nor moved.
    static MediaLibrary library = [] {
        av_log_set_level(AV_LOG_ERROR); // the encoders' statistics are no business of the device's output
        return MediaLibrary();
    }();
    return library;
}

std::string MediaLibrary::dumpName(int channel, int streamType, VideoCodec codec)
{
    // streamType indexes this table and has to be 0 to 2; video checks that before it calls.
    // Channel 3, type 1 in H.265 gives "ch3_sub.h265".
    static const char *const kTypes[] = {"main", "sub", "mobile"};
    return "ch" + std::to_string(channel) + "_" + kTypes[streamType] +
           (codec == VideoCodec::H264 ? ".h264" : ".h265");
}

std::shared_ptr<const VideoStream> MediaLibrary::video(int channel, int streamType, std::string &error)
{
    const MediaConfig &config = mediaConfig();
    // Checked before the map is touched, so a bad request leaves no empty slot behind.
    if (channel < 0 || channel >= config.channels || streamType < 0 || streamType > 2) {
        error = "no such channel or stream type";
        return nullptr;
    }
    // One lock for every stream: encoding happens once per stream, and a second client of the same stream
    // waits for the first one's encode instead of repeating it.
    std::lock_guard<std::mutex> hold(m_lock);
    // Creates an empty slot if there is none. A failure below leaves it empty, and the next call
    // tries again.
    auto &slot = m_video[{channel, streamType}];
    if (slot)
        return slot;

    auto file = config.files.find(channel);
    if (file != config.files.end()) {
        // Keyed by path: all stream types of a channel, and other channels with the same path,
        // share one loaded stream. Its codec comes from the file name, not from --codec, and it is
        // not dumped.
        auto &shared = m_files[file->second];
        if (!shared) {
            auto stream = std::make_shared<VideoStream>();
            if (!loadAnnexBFile(file->second, codecOfFileName(file->second), config.fileFps, *stream, error))
                return nullptr;
            shared = stream;
        }
        slot = shared;
        return slot;
    }
    const VideoFormat &format = streamType == 0 ? config.main : config.sub;
    auto codec = config.channelCodec.find(channel);
    PatternSpec spec;
    spec.codec = codec != config.channelCodec.end() ? codec->second : config.codec;
    spec.width = format.width;
    spec.height = format.height;
    spec.fps = format.fps;
    spec.gop = config.gop > 0 ? config.gop : format.fps;
    spec.frames = config.loopFrames;
    spec.channel = channel;
    auto stream = std::make_shared<VideoStream>();
    if (!encodeTestPattern(spec, *stream, error))
        return nullptr;
    if (!config.dumpDir.empty()) {
        const std::string path = config.dumpDir + "/" + dumpName(channel, streamType, stream->codec);
        // A failed dump is only reported; the encoded stream is still kept and returned.
        if (!writeAnnexB(*stream, path))
            std::fprintf(stderr, "devsim: cannot write %s\n", path.c_str());
    }
    slot = stream;
    return slot;
}

std::shared_ptr<const AudioStream> MediaLibrary::audio(int channel, int fps, std::string &error)
{
    const MediaConfig &config = mediaConfig();
    // Null without touching error means that no audio is configured; a failure further down
    // returns null as well.
    if (config.audio == AudioKind::None)
        return nullptr;
    const auto tone = config.toneHz.find(channel);
    const int hz = tone != config.toneHz.end() ? tone->second : kDefaultToneHz;
    std::lock_guard<std::mutex> hold(m_lock);
    // Channels with the same tone and frame rate share a loop. The audio kind is not in the key
    // because one setting holds for all channels.
    auto &slot = m_audio[{fps, hz}];
    if (slot)
        return slot;
    auto stream = std::make_shared<AudioStream>();
    const int perFrame = int(stream->sampleRate) / (fps > 0 ? fps : 25);
    if (!encodeTone(config.audio, perFrame, fps > 0 ? fps : 25, hz, *stream, error))
        return nullptr;
    slot = stream;
    return slot;
}

void MediaLibrary::makeAll()
{
    const MediaConfig &config = mediaConfig();
    for (int channel = 0; channel < config.channels; ++channel)
        for (int type = 0; type < 2; ++type) {
            std::string error;
            // A failure does not stop the others, and its empty slot is tried again when the
            // stream is next requested.
            if (!video(channel, type, error))
                std::fprintf(stderr, "devsim: channel %d stream %d: %s\n", channel, type, error.c_str());
        }
}

} // namespace devsim
