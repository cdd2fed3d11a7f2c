#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace devsim {

/** A recorded span of one channel: the channel's video loop laid over [beginSec, endSec). */
struct RecordSpan
{
    int channel = 0;
    int64_t beginSec = 0, endSec = 0; // UTC seconds
    uint32_t type = 1;
};

/** One record file of the catalogue. */
struct RecordFile
{
    int channel;
    int64_t beginSec, endSec;
    uint32_t type;
    int64_t spanBeginSec; // where the loop starts
};

struct StoredPicture
{
    int channel;
    int64_t timeSec;
};

/** What the device recorded: spans cut into files of filesMinutes, and stored pictures. Thread-safe. */
class RecordCatalogue
{
public:
    static RecordCatalogue &instance();

    void addSpan(const RecordSpan &span) { m_spans.push_back(span); }
    void addPicture(int channel, int64_t timeSec);
    void setFileMinutes(int minutes) { m_fileMinutes = minutes; }

    /** Files of channel overlapping [fromSec, toSec], of a type within mask (0 = any), in time order. */
    std::vector<RecordFile> files(int channel, int64_t fromSec, int64_t toSec, uint32_t mask) const;
    /** Days (UTC midnight seconds) within [fromSec, toSec] holding a file of a channel of mask. */
    std::vector<int64_t> days(const std::vector<uint32_t> &channelMask, int64_t fromSec, int64_t toSec) const;
    /** The file of channel that holds timeSec, or the next one after it; false when there is none. */
    bool fileAt(int channel, int64_t timeSec, RecordFile &out) const;

    std::vector<StoredPicture> pictures(int channel, int64_t fromSec, int64_t toSec);
    size_t deletePictures(int channel, int64_t fromSec, int64_t toSec);

private:
    std::vector<RecordSpan> m_spans; // set at start-up only
    int m_fileMinutes = 10;
    std::mutex m_lock;
    std::vector<StoredPicture> m_pictures;
};

/** Record options of the command line. */
struct RecordConfig
{
    uint32_t recordSize = 28;         // bytes of a sent day record (shorter to test the client's padding)
    int result = 0;                   // result of every record search
    std::map<int, int> channelResult; // result of the searches of one channel (day and month)
    bool silent = false;              // searches go unanswered
    int delayMs = 0;                  // searches are answered this long after their request

    /** The result a search of channel gets. */
    int resultFor(int channel) const
    {
        auto it = channelResult.find(channel);
        return it == channelResult.end() ? result : it->second;
    }
};

RecordConfig &recordConfig();

/** Playback knobs. */
struct PlaybackConfig
{
    uint16_t refuse = 0;           // non-zero: the result of every playback open
    uint32_t refuseOpen = 0;       // non-zero: refuse only the open of this number (1 the first)
    uint32_t closeAfterFrames = 0; // non-zero: the first playback connection closes after this many frames
    std::string silent;            // "open": opens go unanswered; "stream": answered, then nothing is sent
};

PlaybackConfig &playbackConfig();

/** Seconds since 1970 (UTC) of a search date-time (u16 year, month, day, hour, minute, second, 0). */
int64_t secondsOfDateTime(const uint8_t *dateTime);
void dateTimeOf(int64_t seconds, uint8_t *out);

enum class OptionResult;
/** --record CH=BEGIN..END[:TYPE] (times YYYY-MM-DDTHH:MM:SS, UTC), --record-file-minutes N,
 *  --picture CH=TIME, --record-size BYTES, --record-result [CH=]R, --record-silent, --record-delay MS,
 *  --playback-refuse R[@N],
 *  --playback-close-after FRAMES, --playback-silent open|stream. */
OptionResult parseRecordOption(const char *opt, const char *value, bool &takesValue);
const char *recordUsage();

} // namespace devsim
