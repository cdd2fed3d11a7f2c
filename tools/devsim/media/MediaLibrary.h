#pragma once
#include "media/AudioSource.h"
#include "media/VideoSource.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace devsim {

/** The streams of the device's channels, made (encoded or read from a file) on first use and kept for the
 *  life of the process; every connection of one channel and stream type sends the same loop. */
class MediaLibrary
{
public:
    static MediaLibrary &instance();

    /** The loop of a channel's stream type (0 main, 1 sub, 2 mobile); null with error on failure. */
    std::shared_ptr<const VideoStream> video(int channel, int streamType, std::string &error);
    /** The audio loop of a channel sent beside a stream of fps pictures per second; null when there is no
     *  audio. */
    std::shared_ptr<const AudioStream> audio(int channel, int fps, std::string &error);

    /** Makes every channel's main and sub stream now, reporting failures on stderr. */
    void makeAll();

    /** File name of a dumped stream: ch<channel>_<main|sub|mobile>.<h264|h265>. */
    static std::string dumpName(int channel, int streamType, VideoCodec codec);

private:
    std::mutex m_lock;
    std::map<std::pair<int, int>, std::shared_ptr<const VideoStream>> m_video;
    std::map<std::string, std::shared_ptr<const VideoStream>>
        m_files; // a file shared by channels is read once
    std::map<std::pair<int, int>, std::shared_ptr<const AudioStream>> m_audio; // by (fps, tone)
};

} // namespace devsim
