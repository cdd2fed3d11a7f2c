/*
 * Answers picture requests by collecting the stored pictures of each asked channel, sorting them
 * together and drawing the JPEGs of the asked window. Nothing is kept between requests, so each
 * page repeats the whole search. An index therefore means the same picture only while the
 * channels, the span and the store stay the same.
 */
#include "alarm/PictureSearch.h"

#include "media/MediaConfig.h"
#include "records/RecordCatalogue.h"
#include "transfers/StillPicture.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace devsim {
namespace {

bool secondsOfText(const std::string &text, int64_t &out)
{
    std::tm t{};
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                    &t.tm_min, &t.tm_sec, &tail) != 6)
        return false;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    out = int64_t(timegm(&t));
    return true;
}

// Called once a request has passed the checks, even if nothing is found, and records the window as
// asked, before it is cut to the matches.
void appendRequestLine(int64_t first, int64_t last)
{
    const std::string &dir = mediaConfig().dumpDir;
    if (dir.empty())
        return;
    if (std::FILE *f = std::fopen((dir + "/picplayback_requests.txt").c_str(), "ab")) {
        std::fprintf(f, "%lld-%lld\n", static_cast<long long>(first), static_cast<long long>(last));
        std::fclose(f);
    }
}

} // namespace

void pictureSearchAnswer(const Json::Value &request, Json::Value &answer)
{
    const Json::Value &data = request["data"];
    Json::Value &out = answer["data"];
    int64_t from = 0, to = 0;
    // The object test comes first because looking up a key is only valid on an object or null.
    if (!data.isObject() || !data["StartTime"].isString() || !data["EndTime"].isString() ||
        !secondsOfText(data["StartTime"].asString(), from) ||
        !secondsOfText(data["EndTime"].asString(), to) || !data["Channel"].isArray() ||
        !data["PicStartIndex"].isIntegral() || !data["PicEndIndex"].isIntegral()) {
        out["Result"] = -1;
        return;
    }
    const int64_t first = data["PicStartIndex"].asInt64();
    const int64_t last = data["PicEndIndex"].asInt64();
    appendRequestLine(first, last);

    std::vector<StoredPicture> found;
    for (const Json::Value &channel : data["Channel"]) {
        if (!channel.isIntegral())
            continue;
        const std::vector<StoredPicture> some =
            RecordCatalogue::instance().pictures(channel.asInt(), from, to);
        found.insert(found.end(), some.begin(), some.end());
    }
    // Pictures of the same second are ordered by channel, so the order in which channels are asked
    // does not shift the indexes.
    std::stable_sort(found.begin(), found.end(), [](const StoredPicture &a, const StoredPicture &b) {
        return a.timeSec != b.timeSec ? a.timeSec < b.timeSec : a.channel < b.channel;
    });
    out["Result"] = 0;
    out["Count"] = Json::Int64(found.size());
    out["Picture"] = Json::Value(Json::arrayValue);
    // With 4 pictures found, a window from 2 to 5 gives the indexes 2 and 3.
    for (int64_t i = std::max<int64_t>(first, 0); i < last && i < int64_t(found.size()); ++i) {
        const StoredPicture &p = found[size_t(i)];
        const std::vector<uint8_t> jpeg = stillPicture(StillFormat::Jpeg, 320, 180, int(i) + 1);
        dumpStill("picplayback_" + std::to_string(i) + ".jpg", jpeg);
        std::tm t{};
        const std::time_t seconds = std::time_t(p.timeSec);
        gmtime_r(&seconds, &t);
        Json::Value picture;
        picture["Image"] = base64(jpeg);
        picture["Channel"] = p.channel;
        // The year is sent as years since 2000, so 2026 becomes 26.
        const int parts[] = {t.tm_year + 1900 - 2000, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
        for (int part : parts)
            picture["Time"].append(part);
        out["Picture"].append(picture);
    }
}

} // namespace devsim
