/*
 * Decodes a little-endian binary report into JSON and hands it to a sink. parseFaceReport checks
 * the report header, then lets readEntry walk the entries one after another, each starting where
 * the previous one's pictures ended. The optional shared background then fills in for entries that
 * lack a fourth picture of their own. Only after this are the entries sorted by kind into two
 * arrays, so the sink runs at most twice, faces first. No state survives between calls.
 */
#include "FaceReport.h"

#include "CJsonRequest.h"
#include "LoginAnswer.h"

#include <openssl/evp.h>

#include <vector>

namespace kxwrap {
namespace {

constexpr size_t kReportHeader = 11;   // through the background flag
// The score is the byte at offset 56, so 57 bytes are the least an entry header of any version
// needs.
constexpr size_t kEntryFields = 57;    // through the score
constexpr uint8_t kFace = 0;

std::string base64(const uint8_t *bytes, size_t length)
{
    // EVP_EncodeBlock also writes a terminating zero that its return value leaves out, hence the
    // extra byte here and the resize below. Four input bytes need 4 * 2 + 1 = 9 bytes of room and
    // leave 8 characters.
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(&out[0]), bytes, int(length));
    out.resize(size_t(n));
    return out;
}

struct Entry
{
    uint32_t channel = 0, snapId = 0;
    int64_t begin = 0, end = 0;
    uint8_t kind = 0, score = 0;
    std::string pictures[4]; // Base64, empty when absent or not used
};

// The version's header fields: picture 3's length from version 3, picture 4's from version 4.
size_t entryMinimum(uint16_t version)
{
    return version >= 4 ? 72 : version >= 3 ? 68 : kEntryFields;
}

// One entry at pos; false when it does not lie whole inside the report. pos moves past its pictures.
bool readEntry(const uint8_t *data, size_t length, size_t &pos, uint16_t version, Entry &e)
{
    // The caller keeps pos at or below length, so this subtraction cannot wrap; the check at the
    // end of the size sum preserves that for the next entry.
    if (length - pos < 4)
        return false;
    const uint32_t headerLength = le32(data + pos);
    if (headerLength < entryMinimum(version) || headerLength > length - pos)
        return false;
    const uint8_t *h = data + pos;
    int64_t sizes[4] = {int32_t(le32(h + 8)), int32_t(le32(h + 12)), version >= 3 ? int32_t(le32(h + 64)) : 0,
                        version >= 4 ? int32_t(le32(h + 68)) : 0};
    // Summed in 64 bits: four sizes near 2^31 plus the header length would wrap a 32-bit total and
    // pass the bounds check below.
    uint64_t total = headerLength;
    for (int64_t s : sizes) {
        if (s < 0)
            return false;
        total += uint64_t(s);
    }
    if (total > length - pos)
        return false;
    e.channel = le32(h + 4);
    e.snapId = le32(h + 16);
    e.begin = faceReportTime(h + 36);
    e.end = faceReportTime(h + 44);
    e.kind = h[54];
    e.score = h[56];
    // Decides only which pictures are encoded. The loop below still steps over the bytes of unused
    // ones, otherwise the next picture and the next entry would be read from the wrong place.
    const bool used[4] = {true, e.kind == kFace, e.kind == kFace && version >= 3, version >= 4};
    size_t at = pos + headerLength;
    for (int i = 0; i < 4; ++i) {
        if (used[i] && sizes[i] > 0)
            e.pictures[i] = base64(data + at, size_t(sizes[i]));
        at += size_t(sizes[i]);
    }
    pos = at;
    return true;
}

// The shared background: the same header length field and one picture.
bool readBackground(const uint8_t *data, size_t length, size_t pos, std::string &out)
{
    if (length - pos < 12)
        return false;
    const uint32_t headerLength = le32(data + pos);
    const int64_t size = int32_t(le32(data + pos + 8));
    // The header length is compared first, so the last subtraction cannot wrap.
    if (headerLength < 12 || size < 0 || headerLength > length - pos || uint64_t(size) > length - pos - headerLength)
        return false;
    out = base64(data + pos + headerLength, size_t(size));
    return true;
}

std::string header(int type, uint16_t version)
{
    Json::Value h(Json::objectValue);
    h["report type"] = type;
    h["version"] = version;
    return writeJson(h);
}

} // namespace

int64_t faceReportTime(const uint8_t *d)
{
    // Days from civil (proleptic Gregorian), no time zone.
    int64_t y = int64_t(le16(d)) + 2000;
    const int64_t m = d[2], day = d[3];
    // January and February count as months 10 and 11 of the previous year, which puts the leap day
    // at the year's end. For 15 January 2024, y becomes 2023 and doy is (153 * 10 + 2) / 5 + 14 =
    // 320.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 2000-03-01, era is 5 and doe
    // is 0, giving 730485 - 719468 = 11017 days.
    const int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + d[4] * 3600 + d[5] * 60 + d[6];
}

void parseFaceReport(const uint8_t *data, size_t length, const FaceReportSink &sink)
{
    if (!data || length < kReportHeader)
        return;
    const uint32_t headerLength = le32(data);
    if (headerLength < kReportHeader || headerLength > length)
        return;
    const uint32_t count = le32(data + 4);
    const uint16_t version = le16(data + 8);
    const bool background = data[10] != 0;
    // With the flag set, the count includes the background: 3 means two entries and a background.
    // A count of 0 stays 0 instead of wrapping to the largest value.
    const uint32_t entries = background && count > 0 ? count - 1 : count;
    std::vector<Entry> read;
    size_t pos = headerLength;
    // Each entry takes at least its header's bytes, so the count cannot outrun the report.
    for (uint32_t i = 0; i < entries; ++i) {
        Entry e;
        if (!readEntry(data, length, pos, version, e))
            break;
        read.push_back(std::move(e));
    }
    std::string shared;
    if (!read.empty() && background && readBackground(data, length, pos, shared))
        for (Entry &e : read)
            if (e.pictures[3].empty())
                e.pictures[3] = shared;

    Json::Value faces(Json::arrayValue), objects(Json::arrayValue);
    for (const Entry &e : read) {
        Json::Value v(Json::objectValue);
        v["SnapId"] = e.snapId;
        v["Chn"] = e.channel;
        v["StartTime"] = Json::Int64(e.begin);
        v["EndTime"] = Json::Int64(e.end);
        if (e.kind == kFace) {
            v["Score"] = e.score;
            // Same order as Entry::pictures, so the third picture goes out as "Feature" and the
            // fourth as "Image4". Empty ones get no key.
            const char *keys[4] = {"Image2", "Image3", "Feature", "Image4"};
            for (int i = 0; i < 4; ++i)
                if (!e.pictures[i].empty())
                    v[keys[i]] = e.pictures[i];
            faces.append(v);
        } else if (e.kind == 1 || e.kind == 2) {
            v["Type"] = e.kind;
            if (!e.pictures[0].empty())
                v["ObjectImage"] = e.pictures[0];
            if (!e.pictures[3].empty())
                v["Background"] = e.pictures[3];
            objects.append(v);
        }
    }
    if (!faces.empty()) {
        Json::Value out(Json::objectValue);
        out["FaceInfo"] = faces;
        sink(writeJson(out), header(1, version));
    }
    if (!objects.empty()) {
        Json::Value out(Json::objectValue);
        out["SnapedObjInfo"] = objects;
        sink(writeJson(out), header(2, version));
    }
}

} // namespace kxwrap
