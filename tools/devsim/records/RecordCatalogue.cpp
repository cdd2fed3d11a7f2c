/*
 * Turns command-line options into recorded spans, stored pictures and the record and playback
 * settings, then answers queries about them. Files are not stored: files() cuts the spans anew on
 * every call, and days() and fileAt() are built on it, so the three agree on where a file begins
 * and ends. Spans and the file length are read without a lock and so must be set before queries
 * start, while pictures are guarded by m_lock. Times are whole seconds since 1970 in UTC.
 */
#include "records/RecordCatalogue.h"

#include "core/Bytes.h"
#include "media/MediaConfig.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace devsim {
namespace {

constexpr int64_t kDay = 86400;

// Reads one time at the start of text and leaves what follows to the caller through rest, which is
// how a span's "..", end and type are parsed in turn. On failure out and rest keep their values.
bool parseTime(const char *text, int64_t &out, const char **rest)
{
    std::tm tm{};
    int n = 0;
    // %n does not count towards the six conversions, and n stays 0 unless all of them matched.
    // Requiring 19 characters rejects shortened fields such as "2024-3-05T10:00:00".
    if (std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec, &n) != 6 ||
        n != 19)
        return false;
    // std::tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    out = int64_t(timegm(&tm));
    *rest = text + n;
    return true;
}

// Reads the "CH=" prefix and points rest just past the '=', so "3=2024-..." gives channel 3 and
// the time text. The limit of 255 matches the eight mask words of a month search.
bool parseChannel(const char *text, int &channel, const char **rest)
{
    char *end = nullptr;
    const long ch = std::strtol(text, &end, 10);
    if (end == text || *end != '=' || ch < 0 || ch > 255)
        return false;
    channel = int(ch);
    *rest = end + 1;
    return true;
}

// The whole text must be one decimal number; an empty text or trailing characters fail. out is
// overwritten even on failure, so use it only after true.
bool parseNumber(const char *text, long min, long max, long &out)
{
    char *end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && !*end && out >= min && out <= max;
}

} // namespace

RecordCatalogue &RecordCatalogue::instance()
{
    static RecordCatalogue catalogue;
    return catalogue;
}

RecordConfig &recordConfig()
{
    static RecordConfig config;
    return config;
}

PlaybackConfig &playbackConfig()
{
    static PlaybackConfig config;
    return config;
}

// Reads seven bytes and ignores the eighth. timegm takes the fields as UTC, so the host's time
// zone has no effect.
int64_t secondsOfDateTime(const uint8_t *d)
{
    std::tm tm{};
    tm.tm_year = get16(d) - 1900;
    tm.tm_mon = d[2] - 1;
    tm.tm_mday = d[3];
    tm.tm_hour = d[4];
    tm.tm_min = d[5];
    tm.tm_sec = d[6];
    return int64_t(timegm(&tm));
}

// The inverse of secondsOfDateTime; out must have room for eight bytes.
void dateTimeOf(int64_t seconds, uint8_t *out)
{
    const std::time_t t = std::time_t(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    put16(out, uint16_t(tm.tm_year + 1900));
    out[2] = uint8_t(tm.tm_mon + 1);
    out[3] = uint8_t(tm.tm_mday);
    out[4] = uint8_t(tm.tm_hour);
    out[5] = uint8_t(tm.tm_min);
    out[6] = uint8_t(tm.tm_sec);
    out[7] = 0;
}

std::vector<RecordFile> RecordCatalogue::files(int channel, int64_t fromSec, int64_t toSec,
                                               uint32_t mask) const
{
    std::vector<RecordFile> out;
    // The length is the loop's step and must stay above zero, or the loop would not end; the
    // option parser accepts 1 to 1440 minutes.
    const int64_t length = int64_t(m_fileMinutes) * 60;
    for (const RecordSpan &s : m_spans) {
        if (s.channel != channel || (mask && !(s.type & mask)))
            continue;
        // Files are cut from the span's own begin, not from the clock: 10:05 to 10:30 in
        // ten-minute files gives 10:05, 10:15 and a short one from 10:25 to 10:30.
        for (int64_t b = s.beginSec; b < s.endSec; b += length) {
            const int64_t e = std::min(s.endSec, b + length);
            // A file's end is exclusive but toSec is inclusive: a file ending exactly at fromSec
            // is left out, one beginning at toSec is taken. Files are returned whole, not clipped
            // to the range.
            if (e > fromSec && b <= toSec)
                out.push_back({channel, b, e, s.type, s.beginSec});
        }
    }
    // Spans lie in the order they were added, and fileAt() needs the earliest file first.
    std::sort(out.begin(), out.end(),
              [](const RecordFile &a, const RecordFile &b) { return a.beginSec < b.beginSec; });
    return out;
}

std::vector<int64_t> RecordCatalogue::days(const std::vector<uint32_t> &mask, int64_t fromSec,
                                           int64_t toSec) const
{
    std::vector<int64_t> out;
    // Rounds down to midnight. The second modulo keeps this right before 1970: for -1 the
    // remainder becomes 86399 and the day -86400.
    for (int64_t day = fromSec - ((fromSec % kDay) + kDay) % kDay; day <= toSec; day += kDay) {
        bool any = false;
        for (size_t word = 0; word < mask.size() && !any; ++word)
            for (int bit = 0; bit < 32 && !any; ++bit)
                if (mask[word] >> bit & 1)
                    any = !files(int(word * 32 + size_t(bit)), std::max(day, fromSec),
                                 std::min(day + kDay - 1, toSec), 0)
                               .empty();
        if (any)
            out.push_back(day);
    }
    return out;
}

// files() already drops what ended by timeSec, so the first entry in time order is the answer. In
// a gap that is a later file, so a caller that needs timeSec inside it must compare beginSec. out
// is untouched on false.
bool RecordCatalogue::fileAt(int channel, int64_t timeSec, RecordFile &out) const
{
    for (const RecordFile &f : files(channel, timeSec, INT64_MAX / 2, 0))
        if (f.endSec > timeSec) {
            out = f;
            return true;
        }
    return false;
}

void RecordCatalogue::addPicture(int channel, int64_t timeSec)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pictures.push_back({channel, timeSec});
}

// Both ends are inclusive. Copies are returned in the order added, so the caller works on them
// without holding the lock.
std::vector<StoredPicture> RecordCatalogue::pictures(int channel, int64_t fromSec, int64_t toSec)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<StoredPicture> out;
    for (const StoredPicture &p : m_pictures)
        if (p.channel == channel && p.timeSec >= fromSec && p.timeSec <= toSec)
            out.push_back(p);
    return out;
}

// Matches the same inclusive range as pictures() and returns how many were removed, 0 when none
// matched.
size_t RecordCatalogue::deletePictures(int channel, int64_t fromSec, int64_t toSec)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const size_t before = m_pictures.size();
    m_pictures.erase(std::remove_if(m_pictures.begin(), m_pictures.end(),
                                    [&](const StoredPicture &p) {
                                        return p.channel == channel && p.timeSec >= fromSec &&
                                               p.timeSec <= toSec;
                                    }),
                     m_pictures.end());
    return before - m_pictures.size();
}

// Settings change only once their value has parsed, so a Bad result leaves them as they were.
OptionResult parseRecordOption(const char *opt, const char *value, bool &takesValue)
{
    takesValue = true;
    if (!std::strcmp(opt, "--record-silent")) {
        takesValue = false;
        recordConfig().silent = true;
        return OptionResult::Taken;
    }
    const bool record = !std::strcmp(opt, "--record");
    const bool picture = !std::strcmp(opt, "--picture");
    const bool minutes = !std::strcmp(opt, "--record-file-minutes");
    const bool size = !std::strcmp(opt, "--record-size");
    const bool result = !std::strcmp(opt, "--record-result");
    const bool delay = !std::strcmp(opt, "--record-delay");
    const bool refuse = !std::strcmp(opt, "--playback-refuse");
    const bool close = !std::strcmp(opt, "--playback-close-after");
    const bool silent = !std::strcmp(opt, "--playback-silent");
    if (!record && !picture && !minutes && !size && !result && !delay && !refuse && !close && !silent)
        return OptionResult::NotMine;
    // Tested after the name, so an unknown option without a value is still NotMine, not Bad.
    if (!value)
        return OptionResult::Bad;
    if (silent) {
        if (std::strcmp(value, "open") && std::strcmp(value, "stream"))
            return OptionResult::Bad;
        playbackConfig().silent = value;
        return OptionResult::Taken;
    }
    long n = 0;
    if (refuse) {
        // R@N refuses only the N-th open, so that a group of playbacks fails part-way.
        std::string text(value);
        // "5@2" gives result 5 for open 2. Without '@', find returns npos, substr takes the whole
        // text and nth stays 0, which means every open. Result 0 is rejected because it stands for
        // no refusal.
        const size_t at = text.find('@');
        long nth = 0;
        if (at != std::string::npos && !parseNumber(text.c_str() + at + 1, 1, 0x7FFFFFFF, nth))
            return OptionResult::Bad;
        if (!parseNumber(text.substr(0, at).c_str(), 1, 65535, n))
            return OptionResult::Bad;
        playbackConfig().refuse = uint16_t(n);
        playbackConfig().refuseOpen = uint32_t(nth);
        return OptionResult::Taken;
    }
    if (close) {
        if (!parseNumber(value, 1, 0x7FFFFFFF, n))
            return OptionResult::Bad;
        playbackConfig().closeAfterFrames = uint32_t(n);
        return OptionResult::Taken;
    }
    if (delay) {
        if (!parseNumber(value, 0, 60000, n))
            return OptionResult::Bad;
        recordConfig().delayMs = int(n);
        return OptionResult::Taken;
    }
    if (minutes) {
        if (!parseNumber(value, 1, 1440, n))
            return OptionResult::Bad;
        RecordCatalogue::instance().setFileMinutes(int(n));
        return OptionResult::Taken;
    }
    if (size) {
        // Four bytes hold the record's own length field, the least that detail() can write; 28 is
        // the full record.
        if (!parseNumber(value, 4, 28, n))
            return OptionResult::Bad;
        recordConfig().recordSize = uint32_t(n);
        return OptionResult::Taken;
    }
    if (result) {
        // "CH=R" refuses one channel's searches, a bare "R" every search.
        if (const char *eq = std::strchr(value, '=')) {
            int channel = 0;
            const char *rest = nullptr;
            if (!parseChannel(value, channel, &rest) || rest != eq + 1 || !parseNumber(rest, 0, 65535, n))
                return OptionResult::Bad;
            // A channel's entry wins over the bare result, even when it is 0: "5" together with
            // "2=0" refuses every channel but 2.
            recordConfig().channelResult[channel] = int(n);
            return OptionResult::Taken;
        }
        if (!parseNumber(value, 0, 65535, n))
            return OptionResult::Bad;
        recordConfig().result = int(n);
        return OptionResult::Taken;
    }
    // Only --record and --picture get this far, and both begin with CH=TIME.
    int channel = 0;
    const char *rest = nullptr;
    int64_t begin = 0;
    if (!parseChannel(value, channel, &rest) || !parseTime(rest, begin, &rest))
        return OptionResult::Bad;
    if (picture) {
        if (*rest)
            return OptionResult::Bad;
        RecordCatalogue::instance().addPicture(channel, begin);
        return OptionResult::Taken;
    }
    RecordSpan span;
    span.channel = channel;
    span.beginSec = begin;
    // An end at or before the begin is refused, so no span is empty.
    if (std::strncmp(rest, "..", 2) || !parseTime(rest + 2, span.endSec, &rest) || span.endSec <= begin)
        return OptionResult::Bad;
    if (*rest) {
        // Without ":TYPE" the span keeps type 1. Zero is refused since it would match no search
        // that gives a type mask.
        if (*rest != ':' || !parseNumber(rest + 1, 1, 0xFFFFFFF, n))
            return OptionResult::Bad;
        span.type = uint32_t(n);
    }
    RecordCatalogue::instance().addSpan(span);
    return OptionResult::Taken;
}

const char *recordUsage()
{
    return "  recordings: [--record CH=YYYY-MM-DDTHH:MM:SS..YYYY-MM-DDTHH:MM:SS[:TYPE]]...\n"
           "              [--record-file-minutes N] [--picture CH=YYYY-MM-DDTHH:MM:SS]...\n"
           "              [--record-size BYTES] [--record-result [CH=]RESULT]... [--record-silent]\n"
           "              [--record-delay MS]\n"
           "  playback:   [--playback-refuse RESULT[@N]] [--playback-close-after FRAMES]\n"
           "              [--playback-silent open|stream]\n";
}

} // namespace devsim
