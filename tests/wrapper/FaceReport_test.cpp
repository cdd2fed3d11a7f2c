// Face and object reports: the parser's reading of entries within the report, and the two face sessions
// against devsim's report stream and face-engine stand-in.
#include "FaceReport.h"
#include "support/Eventually.h"
#include "support/LoggedInDevice.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

using namespace kxwrap_test;

namespace {

// The four bytes go in as the host stores them, over bytes already there: the vector is not grown,
// so at + 4 must lie within it. Tests also use this to overwrite a field of a finished report.
void put32(Bytes &b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}

// Year since 2000, month, day, hour, minute, second.
void putDate(Bytes &b, size_t at, int year, int month, int day, int hour, int minute, int second)
{
    // The year takes 16 bits, so 2024 is stored as 24, and the month follows at at + 2. Seven
    // bytes are written in all; the eighth of each date field stays 0.
    const uint16_t y = uint16_t(year - 2000);
    std::memcpy(b.data() + at, &y, 2);
    b[at + 2] = uint8_t(month), b[at + 3] = uint8_t(day), b[at + 4] = uint8_t(hour);
    b[at + 5] = uint8_t(minute), b[at + 6] = uint8_t(second);
}

struct Picture
{
    Bytes bytes;
};

// One entry: a header of headerLength bytes, then the pictures given (as many as the version reads).
Bytes entry(uint32_t headerLength, uint8_t kind, uint32_t channel, const std::vector<Bytes> &pictures,
            std::vector<int32_t> lengths = {})
{
    // The zero fill makes every field not set below read as 0. The fixed fields reach up to byte
    // 56, so headerLength must be at least 57, whatever version the entry is for.
    Bytes e(headerLength, 0);
    put32(e, 0, headerLength);
    put32(e, 4, channel);
    put32(e, 16, 1000 + channel);
    // The two times lie one second apart, so a parser that mixed them up would show it. The first,
    // read as UTC, is the 1710498030 that the version test expects as StartTime.
    putDate(e, 36, 2024, 3, 15, 10, 20, 30);
    putDate(e, 44, 2024, 3, 15, 10, 20, 31);
    // Kind 0 comes back under FaceInfo; the tests' kinds 1 and 2 come back under SnapedObjInfo.
    // The 87 below is read back as Score.
    e[54] = kind;
    e[56] = 87;
    // Where the header holds each picture's length. The first two are in every header used here,
    // the other two only in longer ones, and there are four places, so at most four pictures may
    // be given.
    const size_t at[4] = {8, 12, 64, 68};
    for (size_t i = 0; i < pictures.size(); ++i) {
        // A length given by the caller replaces the true size in the header only. With lengths {7,
        // -5} the second picture claims -5 bytes while its real bytes still follow, which is how
        // the broken entries are made.
        const int32_t n = i < lengths.size() ? lengths[i] : int32_t(pictures[i].size());
        // A header too short for a length field goes without it: with 68 bytes, the fourth length
        // would end at 72 and is left out.
        if (at[i] + 4 <= headerLength)
            std::memcpy(e.data() + at[i], &n, 4);
        e.insert(e.end(), pictures[i].begin(), pictures[i].end());
    }
    return e;
}

// Puts a 12-byte header before the blocks: its own length at 0, the block count at 4, the version
// at 8 and the background flag at 10. The count is the number of blocks passed, so a background
// block at the end counts too: two entries and a background give 3.
Bytes report(uint16_t version, bool background, const std::vector<Bytes> &entries)
{
    Bytes r(12, 0);
    put32(r, 0, 12);
    put32(r, 4, uint32_t(entries.size()));
    std::memcpy(r.data() + 8, &version, 2);
    r[10] = background ? 1 : 0;
    for (const Bytes &e : entries)
        r.insert(r.end(), e.begin(), e.end());
    return r;
}

// The shared picture's block: a 12-byte header with its own length at 0 and the picture's size at
// 8, then the picture.
Bytes background(const Bytes &picture)
{
    Bytes b(12, 0);
    put32(b, 0, 12);
    put32(b, 8, uint32_t(picture.size()));
    b.insert(b.end(), picture.begin(), picture.end());
    return b;
}

// EVP_DecodeBlock gives three bytes for every four characters and counts the padding as data, so
// the '=' signs among the last two characters are taken off. The 7 bytes of kFace become 12
// characters ending in "==", which decode to 9, less 2. Text that does not decode gives an empty
// result.
Bytes unbase64(const std::string &text)
{
    Bytes out(text.size(), 0);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(text.data()), int(text.size()));
    out.resize(n < 0 ? 0 : size_t(n) - std::count(text.end() - std::min<size_t>(2, text.size()), text.end(), '='));
    return out;
}

// Collects each callback's JSON and header as a pair, in the order the parser calls. An empty
// result means that it never called.
std::vector<std::pair<Json::Value, Json::Value>> parse(const Bytes &r)
{
    std::vector<std::pair<Json::Value, Json::Value>> out;
    kxwrap::parseFaceReport(r.data(), r.size(), [&](const std::string &json, const std::string &header) {
        out.emplace_back(parseJson(json), parseJson(header));
    });
    return out;
}

// The pictures have JPEG start and end markers, the feature has none. Their sizes of 7, 5 and 4
// bytes differ, so a picture read from the wrong place or with the wrong length cannot match.
const Bytes kFace = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
const Bytes kCrop = {0xFF, 0xD8, 4, 0xFF, 0xD9};
const Bytes kFeature = {9, 9, 9, 9};

TEST(FaceReportParser, VersionsReadTheirOwnFields)
{
    // Version 2: no picture-3 or picture-4 lengths; the next entry starts right after picture 2, even
    // though the header is long enough to hold them.
    const auto v2 = parse(report(2, false, {entry(72, 0, 1, {kFace, kCrop}), entry(72, 0, 2, {kFace, {}})}));
    // Both entries share one callback. The first takes 72 + 7 + 5 = 84 bytes after the 12-byte
    // report header, so channel 2 is only found if the reader goes on at byte 96.
    ASSERT_EQ(v2.size(), 1u);
    ASSERT_EQ(v2[0].first["FaceInfo"].size(), 2u);
    EXPECT_EQ(v2[0].first["FaceInfo"][1]["Chn"].asUInt(), 2u);
    EXPECT_FALSE(v2[0].first["FaceInfo"][0].isMember("Feature"));
    EXPECT_EQ(v2[0].second["report type"], 1);
    EXPECT_EQ(v2[0].second["version"], 2);
    EXPECT_EQ(v2[0].first["FaceInfo"][0]["StartTime"].asInt64(), 1710498030);
    EXPECT_EQ(v2[0].first["FaceInfo"][0]["Score"], 87);

    // Version 4 with the shared background filling every missing picture 4.
    const Bytes bg = {0xFF, 0xD8, 7, 7, 0xFF, 0xD9};
    const auto v4 = parse(report(4, true, {entry(72, 0, 1, {kFace, kCrop, kFeature, {}}),
                                           entry(72, 2, 3, {kCrop, {}, {}, kFace}), background(bg)}));
    // Faces and objects come in separate callbacks, the faces first, although both entries came in
    // one report.
    ASSERT_EQ(v4.size(), 2u);
    const Json::Value &face = v4[0].first["FaceInfo"][0];
    EXPECT_EQ(unbase64(face["Image2"].asString()), kFace);
    EXPECT_EQ(unbase64(face["Image3"].asString()), kCrop);
    EXPECT_EQ(unbase64(face["Feature"].asString()), kFeature);
    EXPECT_EQ(unbase64(face["Image4"].asString()), bg);
    const Json::Value &object = v4[1].first["SnapedObjInfo"][0];
    EXPECT_EQ(v4[1].second["report type"], 2);
    EXPECT_EQ(object["Type"].asUInt(), 2u);
    EXPECT_EQ(unbase64(object["ObjectImage"].asString()), kCrop);
    EXPECT_EQ(unbase64(object["Background"].asString()), kFace) << "its own picture 4 wins";
}

// Each report breaks at one point, and the entries read before that point must still be delivered.
TEST(FaceReportParser, HostileEntriesEndTheReading)
{
    struct Case
    {
        const char *name;
        Bytes report;
        size_t faces; // entries read before the fault
    };
    Bytes countless = report(4, false, {entry(72, 0, 1, {kFace, {}, {}, {}})});
    // The count alone would ask for over four billion entries, so the bytes that are there have to
    // end the loop.
    put32(countless, 4, 0xFFFFFFFF);
    Bytes shortHeader = report(4, false, {entry(72, 0, 1, {kFace, {}, {}, {}}), entry(68, 0, 2, {kFace, {}, {}})});
    // A block of 80 zeros gives a header length of 0, by which a reader would never move on.
    Bytes zeroHeader = report(3, false, {entry(72, 0, 1, {kFace, {}, {}}), Bytes(80, 0)});
    const Case cases[] = {
        {"entry count far past the bytes", countless, 1},
        {"a header shorter than version 4's fields", shortHeader, 1},
        {"a header length of 0", zeroHeader, 1},
        {"a negative picture length", report(4, false, {entry(72, 0, 1, {kFace, kCrop, {}, {}}, {7, -5})}), 0},
        {"a picture past the end", report(4, false, {entry(72, 0, 1, {kFace, {}, {}, {}}, {1 << 20})}), 0},
        {"report header past the end", Bytes{200, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0}, 0},
        {"nothing", Bytes{}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = parse(c.report);
        // No callback at all counts as no faces, so the case passes whether the parser stays
        // silent or reports an empty list.
        const size_t faces = out.empty() ? 0 : out[0].first["FaceInfo"].size();
        EXPECT_EQ(faces, c.faces);
    }
}

// A file that cannot be opened gives an empty vector, not an error, so the caller has to check the
// size.
Bytes fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The user object behind both sessions' callbacks. It must outlive the sessions, since they hold
// its address, and the lock guards the three lists against the test reading them while a callback
// adds.
struct FaceReceiver
{
    std::mutex lock;
    std::vector<std::pair<Json::Value, Json::Value>> reports;
    std::vector<Json::Value> answers, statuses;
    static void onReport(const char *data, int length, const char *header, void *user)
    {
        auto *self = static_cast<FaceReceiver *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->reports.emplace_back(parseJson(std::string(data, size_t(length))), parseJson(header));
    }
    static void onAnswer(const char *data, int length, void *user)
    {
        auto *self = static_cast<FaceReceiver *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->answers.push_back(parseJson(std::string(data, size_t(length))));
    }
    static void onStatus(const char *json, void *user)
    {
        auto *self = static_cast<FaceReceiver *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->statuses.push_back(parseJson(json));
    }
    // Takes the lock itself, so it must not be called with the lock held: std::mutex cannot be
    // locked twice by one thread.
    template <typename T> size_t count(const std::vector<T> &v)
    {
        std::lock_guard<std::mutex> guard(lock);
        return v.size();
    }
};

TEST(FaceSessions, ReportOfRealPicturesAndTheFaceEngine)
{
    LoggedInDevice device;
    for (const char *name : {"face", "object"})
        ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=96x64 -frames:v 1 " + device.path(name) +
                               ".jpg")
                                  .c_str()),
                  0);
    const Bytes face = fileBytes(device.path("face.jpg")), object = fileBytes(device.path("object.jpg"));
    ASSERT_GT(face.size(), 100u);
    const Bytes r = report(4, false, {entry(72, 0, 4, {face, {}, kFeature, {}}), entry(72, 1, 5, {object, {}, {}, {}})});
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // devsim is started with its path.
    std::ofstream(device.path("report.bin"), std::ios::binary).write(reinterpret_cast<const char *>(r.data()),
                                                                     std::streamsize(r.size()));
    device.writeStore("{}");
    ASSERT_TRUE(device.start({"--face-report", device.path("report.bin")}));

    FaceReceiver got;
    human_face_alarm_report_param reportParam{device.handle(), FaceReceiver::onReport, nullptr, &got};
    kx_session_handle reports = kx_start_human_face_alarm_report(&reportParam);
    ASSERT_NE(reports, nullptr);
    EXPECT_EQ(kx_start_human_face_alarm_report(&reportParam), nullptr) << "one report session per device";
    ASSERT_TRUE(kxtest::eventually([&] { return got.count(got.reports) == 2; }));
    {
        std::lock_guard<std::mutex> guard(got.lock);
        EXPECT_EQ(got.reports[0].second["report type"], 1);
        EXPECT_EQ(unbase64(got.reports[0].first["FaceInfo"][0]["Image2"].asString()), face);
        EXPECT_EQ(got.reports[0].first["FaceInfo"][0]["Chn"].asUInt(), 4u);
        EXPECT_EQ(got.reports[1].second["report type"], 2);
        EXPECT_EQ(unbase64(got.reports[1].first["SnapedObjInfo"][0]["ObjectImage"].asString()), object);
    }
    EXPECT_EQ(kx_stop_human_face_alarm_report(reports), KX_OK);
    kx_session_handle again = kx_start_human_face_alarm_report(&reportParam);
    EXPECT_NE(again, nullptr) << "a new one once the first stopped";
    EXPECT_EQ(kx_stop_human_face_alarm_report(again), KX_OK);

    human_face_param paramParam{device.handle(), FaceReceiver::onAnswer, FaceReceiver::onStatus, &got};
    kx_session_handle engine = kx_start_human_face_param(&paramParam);
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(kxtest::eventually([&] { return got.count(got.statuses) == 1; }));
    EXPECT_EQ(got.statuses[0]["status"], "success");
    // The send only answers for the sending. Even the request type the engine does not know gets
    // KX_OK here, and its failure shows in the answer's Result.
    for (const std::string request : {R"({"msgType": "AI_getGroupConfig", "MsgId": 7})",
                                      R"({"msgType": "AI_searchAddedFaces", "MsgId": 8})",
                                      R"({"msgType": "AI_deleteEverything", "MsgId": 9})"})
        EXPECT_EQ(kx_send_human_face_param(engine, request.c_str(), int(request.size())), KX_OK);
    EXPECT_EQ(kx_send_human_face_param(engine, "{}", 0), KX_OK) << "nothing to send";
    // Three answers for four sends, as the one of length 0 produces none. They are checked in the
    // order of the requests.
    ASSERT_TRUE(kxtest::eventually([&] { return got.count(got.answers) == 3; }));
    {
        std::lock_guard<std::mutex> guard(got.lock);
        EXPECT_EQ(got.answers[0]["MsgId"], 7);
        EXPECT_EQ(got.answers[0]["data"]["Group"].size(), 3u);
        EXPECT_EQ(got.answers[1]["data"]["Count"], 33) << "every face of the library";
        EXPECT_NE(got.answers[2]["data"]["Result"], 0);
    }
    // A stopped handle stays recognisable: a second stop or a send on it answers KX_NULL_SESSION.
    EXPECT_EQ(kx_stop_human_face_param(engine), KX_OK);
    EXPECT_EQ(kx_stop_human_face_param(engine), KX_NULL_SESSION);
    EXPECT_EQ(kx_send_human_face_param(engine, "{}", 2), KX_NULL_SESSION);
    EXPECT_EQ(kx_start_human_face_param(nullptr), nullptr);
}

} // namespace
