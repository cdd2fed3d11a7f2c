// The parameter classes' conversions (zone texts and times, bit-rate masks) and, against onvifsim, the
// stream start's encoder query, the session's refusal of parameter requests it cannot serve, the clock
// check and the host name.
#include "param/ParamDevice.h"
#include "param/ParamDispatch.h"
#include "param/ParamLive.h"
#include "param/ParamNetwork.h"
#include "param/ParamStream.h"
#include "OnvifLog.h"
#include "session/ClKXDevice.h"
#include "session/LocalTimeZone.h"
#include "support/Eventually.h"
#include "support/MediaFixtures.h"
#include "support/OnvifSim.h"
#include "support/ScopedTz.h"

#include <kxcommon/TimeScale.h>
#include <kxonvif.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using boost::posix_time::ptime;
using boost::posix_time::time_from_string;
using kxonvif::CKXParamMainStream;

// A POSIX zone offset is what must be added to local time to reach UTC, so "CST-8" lies eight
// hours ahead and midnight UTC reads 08:00. With the sign taken the other way the same row would
// read 16:00 of the day before, sixteen hours off. Each row is converted there and back, so an
// error in just one direction shows as well.
TEST(ParamZones, CameraTextsAreReadWithTheirSignTurnedOnce)
{
    struct Case
    {
        const char *text;
        const char *utc;
        const char *local; // "" = the UTC time unchanged (no zone)
    };
    const Case cases[] = {
        {"CST-8", "2020-01-01 00:00:00", "2020-01-01 08:00:00"},
        {"CST+8", "2020-01-01 08:00:00", "2020-01-01 00:00:00"},
        {"CST-05:30", "2020-01-01 00:00:00", "2020-01-01 05:30:00"},
        {"NST+03:30", "2020-01-01 00:00:00", "2019-12-31 20:30:00"},
        {"UTC0", "2020-06-01 12:00:00", "2020-06-01 12:00:00"},
        // Summer time from the last Sunday of March: an hour more in June.
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2020-06-01 12:00:00", "2020-06-01 14:00:00"},
        {"", "2020-01-01 00:00:00", ""},
        {"not a zone", "2020-01-01 00:00:00", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const kxonvif::PosixZone zone = kxonvif::zoneFromCameraText(c.text);
        // An empty or unreadable text gives an empty zone, which tests false. It is not an error
        // for the conversions below: with such a zone they hand the time back unchanged, both
        // ways.
        EXPECT_EQ(bool(zone), c.local[0] != 0);
        const ptime utc = time_from_string(c.utc);
        const ptime local = kxonvif::get_utc_to_local(utc, zone);
        EXPECT_EQ(local, c.local[0] ? time_from_string(c.local) : utc);
        // And back: the set converts the record's local time with the same zone.
        EXPECT_EQ(kxonvif::get_local_to_utc(local, zone), utc);
    }
    EXPECT_EQ(kxonvif::invertZoneSign("CST-8"), "CST+8");
    // Just the first sign in the text is turned: "+1" becomes "-1" while the later "-2" stays. A
    // text without a sign, as in the next check, comes back as it was.
    EXPECT_EQ(kxonvif::invertZoneSign("A+1B-2"), "A-1B-2");
    EXPECT_EQ(kxonvif::invertZoneSign("UTC"), "UTC");
    // A local time that the spring change skips has no UTC time.
    EXPECT_TRUE(kxonvif::get_local_to_utc(time_from_string("2020-03-29 02:30:00"),
                                          kxonvif::zoneFromCameraText("CET-1CEST,M3.5.0,M10.5.0/3"))
                    .is_not_a_date_time());
}

// The expected texts carry the POSIX sign, so Kolkata, five and a half hours ahead of UTC, gives
// "-05:30" and St. John's, behind it, gives "+03:30". An offset of zero gives an empty text rather
// than a zone of "00:00".
TEST(ParamZones, HostZoneTextFollowsTheCameraConvention)
{
    // This is 30 November 2026 in UTC, a date on which St. John's keeps standard time. In summer
    // its offset would be 2:30 and the expected "+03:30" would not hold, so a replacement must be
    // a winter moment too.
    const std::time_t december = 1796000000;
    const std::pair<const char *, const char *> cases[] = {
        {"Asia/Kolkata", "IST-05:30"}, {"America/St_Johns", "IST+03:30"}, {"Asia/Shanghai", "IST-08:00"},
        {"UTC", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        ScopedTz tz(c.first);
        // The letters come from the name passed in, cut to three: "ISTANBUL" gives "IST" in each
        // row that has an offset, even for St. John's. Sign and hours come from the TZ in force,
        // which is why it must be set before this call.
        EXPECT_EQ(kxonvif::CKXParamSystemTime::hostZoneText("ISTANBUL", december), c.second);
    }
}

// A mask has one bit for each table position from that of min to that of max, both included. It
// covers positions, not values: since 3072 sits at 28, the range 512 to 3072 sets bits 13 to 28
// and so takes in 4096 at 22 and 12288 as well.
TEST(ParamStreams, BitrateMasksCoverTheTablePositionsOfTheRange)
{
    struct Case
    {
        int min, max;
        uint32_t mask;
    };
    // The first mask can be checked by hand: bits 13 to 22 are 2^23 - 2^13 = 0x7FE000. An end that
    // is not in the table, or a min that stands after max, gives 0, while equal ends give the
    // single bit of that rate.
    const Case cases[] = {
        {512, 4096, 0x7FE000},                      // positions 13 to 22
        {512, 3072, (1u << 29) - (1u << 13)},       // 3072 sits at 28, after 12288
        {32, 16384, 0x3FFFFFFF},                    // the whole table
        {4096, 512, 0},                             // upside down
        {500, 4096, 0},                             // not in the table
        {1024, 1024, 1u << 17},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CKXParamMainStream::bitrateMask(c.min, c.max), c.mask) << c.min << "-" << c.max;
}

TEST(ParamNetwork, AddressesMasksAndPrefixes)
{
    using N = kxonvif::CKXParamNetInfo;
    // A prefix of 20 fills two bytes and four bits of the third, and 11110000 is 240. The ends 0
    // and 32 are valid lengths and belong in the list, because a shift by the full width is where
    // such code tends to break.
    const std::pair<int, const char *> masks[] = {
        {24, "255.255.255.0"}, {32, "255.255.255.255"}, {20, "255.255.240.0"}, {0, "0.0.0.0"}, {8, "255.0.0.0"},
    };
    for (const auto &m : masks) {
        uint8_t bytes[4];
        ASSERT_EQ(N::PrefixLengthToNetMask(bytes, m.first), 0);
        EXPECT_EQ(N::ByteArrTocharArr(bytes), m.second);
        int prefix = -1;
        EXPECT_EQ(N::NetMaskToPrefixLength(bytes, prefix), 0);
        EXPECT_EQ(prefix, m.first);
    }
    // A length outside 0 to 32 is refused with -1 and the four bytes stay as they were. The caller
    // must therefore look at the result, since the buffer does not tell a refusal from an earlier
    // mask.
    uint8_t kept[4] = {1, 2, 3, 4};
    EXPECT_EQ(N::PrefixLengthToNetMask(kept, 33), -1);
    EXPECT_EQ(N::PrefixLengthToNetMask(kept, -1), -1);
    EXPECT_EQ(N::ByteArrTocharArr(kept), "1.2.3.4");
    // Starting from 7 shows that a null mask does more than return -1: the prefix is set to 0, so
    // no older value survives in it.
    int prefix = 7;
    EXPECT_EQ(N::NetMaskToPrefixLength(nullptr, prefix), -1);
    EXPECT_EQ(prefix, 0);
    // Bits are counted up to the first zero byte.
    const uint8_t holes[4] = {255, 0, 255, 255};
    N::NetMaskToPrefixLength(holes, prefix);
    EXPECT_EQ(prefix, 8);
    uint8_t parsed[4];
    ASSERT_TRUE(N::charArrToByteArr("192.168.1.10", parsed));
    EXPECT_EQ(N::ByteArrTocharArr(parsed), "192.168.1.10");
    EXPECT_FALSE(N::charArrToByteArr("camera.local", parsed));
    // The whole text has to be an address. Four good numbers followed by anything else are
    // refused, not read up to the first odd character.
    EXPECT_FALSE(N::charArrToByteArr("1.2.3.4x", parsed));
}

// ONVIF positions run from -1 to 1 with y pointing up, while the frame counts pixels from its top
// left corner. So X = (x + 1) / 2 * 704 and Y = (1 - y) / 2 * 576: the point (-0.5, 0.5) gives 176
// and 144. Losing the turn of the y axis would still pass at the centre, which is why corners and
// an uneven point are listed.
TEST(ParamLive, PositionsMapBetweenTheFrameAndOnvif)
{
    const kxonvif::CKXParamLive live(704, 576);
    const struct
    {
        float x, y;
        uint16_t X, Y;
    } cases[] = {{0, 0, 352, 288}, {-1, 1, 0, 0}, {1, -1, 704, 576}, {-0.5f, 0.5f, 176, 144}};
    for (const auto &c : cases) {
        uint16_t X, Y;
        live.toElement(c.x, c.y, X, Y);
        EXPECT_EQ(X, c.X);
        EXPECT_EQ(Y, c.Y);
        float x, y;
        live.toOnvif(c.X, c.Y, x, y);
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
    }
    EXPECT_STREQ(kxonvif::CKXParamLive::get_dateMode(2), "dd/MM/yyyy");
    EXPECT_STREQ(kxonvif::CKXParamLive::get_dateMode(7), "MM/dd/yyyy");
    EXPECT_STREQ(kxonvif::CKXParamLive::get_timeMode(1), "hh:mm:ss tt");
    EXPECT_STREQ(kxonvif::CKXParamLive::get_timeMode(3), "HH:mm:ss");
}

// Sessions against a simulator of their own. The library's state outlives a single test, so it is
// put back in TearDown, which googletest also runs when a failed ASSERT has left the test before
// its logout. The members still exist at that point, so the flag handed to the status callback is
// valid until the release is done.
class ParamSession : public ::testing::Test
{
protected:
    // The divisor is set outside the fixture and would stay at 100 for the tests that follow, so
    // TearDown must return it to 1.
    void SetUp() override { kxcommon::setTimeScaleDivisor(100); }
    void TearDown() override
    {
        kxcommon::setTimeScaleDivisor(1);
        KXOnvifRelease();
    }

    // login gives the device back before the connection is known to stand, so this waits up to 30
    // s for the status callback to report it. A timeout is recorded as a failure but the device is
    // still returned: ASSERT cannot be used in a function that returns a value.
    std::shared_ptr<kxonvif::ClKXDevice> connect(int port)
    {
        KXNetConnectionParam p{};
        p.ip_or_id = "127.0.0.1";
        p.port = uint32_t(port);
        p.user = "admin";
        p.password = "Secret-42";
        p.user_param = &m_connected;
        // The lambda captures nothing, so the flag reaches it through user_param. It only ever
        // sets the flag, never clears it.
        p.status_callback = [](uint32_t status, void *user) {
            if (status == KXONVIF_CONNECTED)
                *static_cast<std::atomic<bool> *>(user) = true;
        };
        auto device = kxonvif::ClKXDevice::login(p);
        EXPECT_TRUE(kxtest::eventually([&] { return m_connected.load(); }, std::chrono::seconds(30)));
        return device;
    }

    // A test that connects more than once must set this to false before each further connect.
    // Otherwise the wait finds the old true and returns before the new session is up.
    std::atomic<bool> m_connected{false};
    kxtest::TempDir m_dir;
};

TEST_F(ParamSession, TheStreamStartAsksTheEncoderOfItsProfile)
{
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42"});
    auto device = connect(sim.port());
    const auto records = device->records();
    kxonvif::ParamEncoderQuery query;
    struct Case
    {
        int streamType;
        bool answered;
        int width, height, frameRate;
    };
    // Main: the H.264 encoder of the first profile. Sub: an encoder the Media service cannot describe
    // (sizes stay 0, the stream takes them from its SPS). Third: no class asks.
    const Case cases[] = {{0, true, 1920, 1080, 25}, {1, true, 0, 0, 0}, {2, false, 0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.streamType);
        kxonvif::streamInfo info;
        info.serviceUrl = device->serviceUrl(records->caps.media.XAddr);
        info.profile = records->profiles[std::min(c.streamType, 2)];
        // The sub stream is expected to give zeros, so the sizes start at -1: this way a query
        // that answers without writing them fails.
        int width = -1, height = -1, frameRate = -1;
        EXPECT_EQ(query.query(c.streamType, info, "127.0.0.1", sim.port(), "admin", "Secret-42", width, height,
                              frameRate),
                  c.answered);
        if (c.answered) {
            EXPECT_EQ((std::vector<int>{width, height, frameRate}), (std::vector<int>{c.width, c.height, c.frameRate}));
        }
    }
    // The options were asked for the profile's own encoder and profile tokens.
    const std::vector<std::string> asked = sim.requestsWith("GetVideoEncoderConfigurationOptions");
    // Three stream types were tried but just two requests may be there, as the third type is
    // turned down before anything is sent. The sub stream does send its request, although its
    // sizes come back as 0. The dump keeps the order of the loop, main first.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find("VideoEncoderConfig_1"), std::string::npos);
    EXPECT_NE(asked[0].find("Profile_1"), std::string::npos);
    EXPECT_NE(asked[1].find("Profile_2"), std::string::npos);
    kxonvif::ClKXDevice::logout(device);
}

TEST_F(ParamSession, TheClockStepReadsTheZoneAndTheMarkerBack)
{
    struct Case
    {
        std::vector<std::string> simArgs;
        bool marker;
    };
    const Case cases[] = {{{"--marker"}, true}, {{}, false}};
    for (const Case &c : cases) {
        std::vector<std::string> args = {"--user", "admin", "--password", "Secret-42"};
        args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
        kxtest::OnvifSim sim(m_dir.path(), args);
        m_connected = false;
        auto device = connect(sim.port());
        // Being connected does not yet mean that the clock was read, so this is a wait of its own.
        // Comparing the marker or the zone before read is true would look at a reading that is not
        // there yet.
        ASSERT_TRUE(kxtest::eventually([&] { return device->clockReading().read; }, std::chrono::seconds(30)));
        const auto clock = device->clockReading();
        EXPECT_EQ(clock.marker, c.marker);
        // The zone this computer (the test's TZ) gave the camera, in the camera's convention.
        char expected[32];
        kxonvif::posixZoneText(expected, sizeof expected, std::time(nullptr));
        EXPECT_EQ(clock.zone, expected);
        kxonvif::ClKXDevice::logout(device);
    }
}

TEST_F(ParamSession, EachTypeNeedsOnlyTheServiceOfItsRow)
{
    // A camera as most are: no Analytics, and here no Imaging either.
    kxtest::OnvifSim sim(m_dir.path(),
                         {"--user", "admin", "--password", "Secret-42", "--services", "device,media,ptz"});
    auto device = connect(sim.port());
    // An empty XAddr is how the records show a service the camera does not offer. If the simulator
    // listed either one after all, the refusals below would prove nothing, so this is checked
    // first.
    ASSERT_FALSE(device->records()->caps.analytics.XAddr[0]);
    ASSERT_FALSE(device->records()->caps.imaging.XAddr[0]);
    struct Case
    {
        uint32_t type;
        bool answered;
        const char *request; // what the camera must (or must not) have been asked
    };
    const Case queries[] = {
        {502, true, "GetDeviceInformation"},
        {570, true, "GetVideoEncoderConfigurationOptions"},
        {573, true, "GetOSDs"},
        {508, false, "GetImagingSettings"},
        {587, false, "GetImagingSettings"},
    };
    for (const Case &c : queries) {
        SCOPED_TRACE(c.type);
        // The dump grows over the whole test, and types 508 and 587 look for the same request. A
        // refused type is therefore judged by an unchanged count, not by an empty result.
        const size_t askedBefore = sim.requestsWith(c.request).size();
        int delivered = 0;
        KXNetQueryParamParam query{};
        query.type = c.type;
        query.user_param = &delivered;
        // Some types deliver through one callback and some through the other, so both get the same
        // counter. It is a local variable read right after QueryParam, so the delivery has to
        // happen before that call returns.
        query.param_callback =
            query.list_callback = [](const void *, void *user) { ++*static_cast<int *>(user); };
        EXPECT_EQ(device->QueryParam(&query), c.answered);
        EXPECT_EQ(delivered > 0, c.answered);
        if (!c.answered) { // refused here, never sent
            EXPECT_EQ(sim.requestsWith(c.request).size(), askedBefore);
        }
    }
    // Motion needs Analytics: refused unsent, while the Device service still serves the clock.
    uint8_t buffer[4096] = {};
    // The Ex form fills a buffer of the caller instead of calling back, so its size has to be
    // given along with it.
    KXNetQueryParamParamEx ex{};
    ex.param = buffer;
    ex.param_size = sizeof buffer;
    ex.type = 516;
    EXPECT_FALSE(device->QueryParamEx(&ex));
    EXPECT_TRUE(sim.requestsWith("GetRules").empty());
    ex.type = 524;
    EXPECT_TRUE(device->QueryParamEx(&ex));
    EXPECT_FALSE(device->QueryParam(nullptr));
    KXNetRemoteTestParam test{};
    test.type = 303;
    EXPECT_TRUE(device->RemoteTest(&test));
    // The camera writes its dump once the connection has ended.
    EXPECT_TRUE(kxtest::eventually([&] { return sim.requestsWith("SystemReboot").size() == 1; },
                                   std::chrono::seconds(10)));
    kxonvif::ClKXDevice::logout(device);
}

// The encoder element of a query through the session's dispatch (empty when it failed).
std::vector<uint8_t> queryEncoder(kxonvif::ClKXDevice &device, uint32_t type)
{
    std::vector<uint8_t> element;
    KXNetQueryParamParam query{};
    query.type = type;
    query.user_param = &element;
    // The bytes are copied inside the callback, and exactly kSize of them: the pointer comes
    // without a length. If more than one element were delivered, the last would remain.
    query.list_callback = [](const void *bytes, void *user) {
        const auto *b = static_cast<const uint8_t *>(bytes);
        static_cast<std::vector<uint8_t> *>(user)->assign(b, b + CKXParamMainStream::kSize);
    };
    // A query that delivered something and then failed still returns an empty vector, so callers
    // can tell failure by the size alone.
    if (!device.QueryParam(&query))
        element.clear();
    return element;
}

// The element is taken by value, so the caller's bytes stay as they were whatever the call does
// with them. The count is in elements, not bytes.
bool setEncoder(kxonvif::ClKXDevice &device, uint32_t type, std::vector<uint8_t> element)
{
    KXNetSetParamParam set{};
    set.type = type;
    set.list_param = element.data();
    set.list_param_count = 1;
    return device.SetParam(&set);
}

// An offset into the raw element, which the tests read and write by hand. It has to move with the
// element's layout, and as the rate is a single byte, test rates must stay at 255 or below.
constexpr std::size_t kFpsByte = 17; // the encoder element's frame rate

// The change is made as a client makes it: read the whole element, alter one byte and write
// everything back. The risk is the encoding, since Media either calls such a stream H.264 or names
// no encoder for it. The test follows the stream from the session's records through the request
// sent to what a second session reads.
TEST_F(ParamSession, AnH265StreamKeepsItsEncodingThroughAFrameRateChange)
{
    struct Case
    {
        const char *why;
        std::vector<std::string> simArgs;
        uint32_t type;
        int profile;
        int frameRate, newFrameRate;
    };
    const Case cases[] = {
        {"main stream that Media passes off as H.264", {"--h265-main"}, 570, 0, 25, 12},
        {"sub stream that Media lists without an encoder", {}, 571, 1, 15, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> args = {"--user", "admin", "--password", "Secret-42"};
        args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
        kxtest::OnvifSim sim(m_dir.path(), args);
        m_connected = false;
        auto device = connect(sim.port());
        const kxonvif::Profile_info_s &recorded = device->records()->profiles[c.profile];
        EXPECT_STREQ(recorded.videoEncodingName, "H265");
        EXPECT_EQ(recorded.videoEncoding, kxonvif::kEncodingH265);

        std::vector<uint8_t> element = queryEncoder(*device, c.type);
        ASSERT_EQ(element.size(), CKXParamMainStream::kSize);
        // Besides checking the rate, this shows that kFpsByte points at it before the next line
        // overwrites that byte.
        EXPECT_EQ(element[kFpsByte], c.frameRate);
        element[kFpsByte] = uint8_t(c.newFrameRate);
        EXPECT_TRUE(setEncoder(*device, c.type, element));
        kxonvif::ClKXDevice::logout(device);

        // Written once, through Media2, as H.265; Media got no configuration to take as H.264.
        EXPECT_TRUE(sim.requestsWith("<trt:SetVideoEncoderConfiguration").empty());
        // The prefix tells the services apart: "tr2" is Media2 and "trt", which must not occur
        // above, is Media. Without it both requests would match the same text.
        const std::vector<std::string> sets = sim.requestsWith("<tr2:SetVideoEncoderConfiguration");
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_NE(sets[0].find("<tt:Encoding>H265</tt:Encoding>"), std::string::npos) << sets[0];
        EXPECT_NE(sets[0].find("<tt:FrameRateLimit>" + std::to_string(c.newFrameRate) + "</tt:FrameRateLimit>"),
                  std::string::npos)
            << sets[0];

        // The camera's store, as a new session reads it: still H.265, at the new rate.
        m_connected = false;
        // The first session is logged out, so these values can only come from the camera and not
        // from records the first one kept in memory.
        auto again = connect(sim.port());
        const kxonvif::Profile_info_s &stored = again->records()->profiles[c.profile];
        EXPECT_STREQ(stored.videoEncodingName, "H265");
        EXPECT_EQ(stored.videoEncoding, kxonvif::kEncodingH265);
        EXPECT_EQ(stored.frameRateLimit, float(c.newFrameRate));
        // at() throws when the query failed and the vector is empty, where plain indexing would
        // read past its end.
        EXPECT_EQ(queryEncoder(*again, c.type).at(kFpsByte), c.newFrameRate);
        kxonvif::ClKXDevice::logout(again);
    }
}

TEST_F(ParamSession, WithoutMedia2AnH265StreamIsNotWritten)
{
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42", "--services",
                                        "media,events,imaging,ptz,analytics"});
    auto device = connect(sim.port());
    ASSERT_FALSE(device->records()->caps.media2.XAddr[0]);
    const std::string log = m_dir.file("onvif.log");
    // The log is opened after connecting, so it holds just what the query and the refused write
    // say.
    ASSERT_TRUE(kxonvif::openOnvifLog(log));
    // Reading still works without Media2: the element arrives at full size, and it is the write
    // further down that is refused.
    std::vector<uint8_t> element = queryEncoder(*device, 571);
    ASSERT_EQ(element.size(), CKXParamMainStream::kSize);
    element[kFpsByte] = 9;
    EXPECT_FALSE(setEncoder(*device, 571, element));
    // The log must be closed before the file is read below, or its last lines might not be in it
    // yet.
    kxonvif::closeOnvifLog();
    kxonvif::ClKXDevice::logout(device);
    EXPECT_TRUE(sim.requestsWith("SetVideoEncoderConfiguration").empty());
    // The closing ">" matters: without it the text would also match
    // GetVideoEncoderConfigurationOptions, which begins the same way.
    EXPECT_TRUE(sim.requestsWith("GetVideoEncoderConfiguration>").empty());
    const std::vector<uint8_t> written = kxtest::ReadFileBytes(log);
    const std::string text(written.begin(), written.end());
    EXPECT_NE(text.find("profile Profile_2: Media names no video encoder for it, and the camera does not offer "
                        "Media2, which could; nothing was sent"),
              std::string::npos)
        << text;
}

TEST_F(ParamSession, TheClockStepSendsNoZoneTextWithoutAnOffset)
{
    // The zone has to be in place before connect, because the session takes it from this computer
    // during its clock step.
    ScopedTz tz("UTC");
    kxtest::OnvifSim sim(m_dir.path(), {"--user", "admin", "--password", "Secret-42"});
    auto device = connect(sim.port());
    ASSERT_TRUE(kxtest::eventually([&] { return device->clockReading().read; }, std::chrono::seconds(30)));
    // The camera kept the empty text (it started with UTC0) and reports it back.
    EXPECT_EQ(device->clockReading().zone, "");
    kxonvif::ClKXDevice::logout(device);
    const std::vector<std::string> sets = sim.requestsWith("SetSystemDateAndTime");
    ASSERT_EQ(sets.size(), 1u);
    // An empty element may be written with two tags or as one that closes itself. Both mean the
    // same in XML, so either is accepted.
    const bool empty = sets[0].find("<tt:TZ></tt:TZ>") != std::string::npos ||
                       sets[0].find("<tt:TZ/>") != std::string::npos;
    EXPECT_TRUE(empty) << sets[0];
}

TEST(ParamDispatch, EachTypeIsServedOnlyByTheOperationsOfItsRow)
{
    // The second value holds the permitted operations as bits. 505, for one, has a row for
    // kParamQueryEx and kParamSet and for neither of the other two, and 999 has none at all.
    const std::pair<uint32_t, unsigned> served[] = {
        {502, kxonvif::kParamQuery}, {505, kxonvif::kParamQueryEx | kxonvif::kParamSet},
        {521, kxonvif::kParamSet},   {524, kxonvif::kParamQueryEx | kxonvif::kParamSet},
        {570, kxonvif::kParamQuery | kxonvif::kParamSet}, {303, kxonvif::kParamRemoteTest}, {999, 0},
    };
    // Each type is tried with the four operations in turn, so a row that allows too much fails
    // just like one that allows too little.
    for (const auto &s : served)
        for (unsigned op : {kxonvif::kParamQuery, kxonvif::kParamQueryEx, kxonvif::kParamSet, kxonvif::kParamRemoteTest})
            EXPECT_EQ(kxonvif::findParamRow(s.first, kxonvif::ParamOperation(op)) != nullptr, (s.second & op) != 0)
                << s.first << " " << op;
}

// A Device service object for the camera on port, as the session makes one.
template <class Param> std::unique_ptr<Param> deviceParam(int port, const std::string &password = "Secret-42")
{
    // There is no login here: address, user and password are given directly, so these tests need
    // neither a session nor the fixture. The empty profile is enough for the Device service
    // requests they make.
    auto param = std::make_unique<Param>();
    param->init("http://127.0.0.1:" + std::to_string(port) + "/onvif/device_service", "127.0.0.1", port, "admin",
                password, kxonvif::Profile_info_s{});
    return param;
}

TEST(ParamDeviceService, TheClockCheckAnswersWhetherTheCameraDoes)
{
    kxtest::TempDir dir;
    struct Case
    {
        const char *name;
        std::vector<std::string> simArgs;
        bool stopped;
        bool answered;
    };
    const Case cases[] = {
        {"live", {}, false, true},
        {"faulting", {"--fault-clock"}, false, false},
        {"stopped", {}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--user", "admin", "--password", "Secret-42"};
        args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
        auto sim = std::make_unique<kxtest::OnvifSim>(dir.path(), args);
        // The port is noted while the simulator still runs. In the "stopped" row it is gone by the
        // time of the query, which then goes to a port it no longer serves.
        const int port = sim->port();
        if (c.stopped)
            sim.reset();
        // Nothing is delivered: the output buffer stays as it was.
        uint8_t out[16];
        std::memset(out, 0xA5, sizeof out);
        KXNetQueryParamParamEx block{};
        block.param = out;
        block.param_size = sizeof out;
        // No type is set in the block, because the object is called directly and not through the
        // session's dispatch, which picks the class by type.
        EXPECT_EQ(deviceParam<kxonvif::CKXParamGeneral>(port)->QueryParamEx(&block), c.answered);
        EXPECT_EQ(std::count(out, out + sizeof out, 0xA5), long(sizeof out));
        if (!sim)
            continue;
        // The clock query goes without a token.
        ASSERT_TRUE(kxtest::eventually([&] { return sim->requestsWith("GetSystemDateAndTime").size() == 1; },
                                       std::chrono::seconds(10)));
        // A WS-Security token carries its creation time, so a client has to learn the camera's
        // clock before it can build one the camera will accept. A token in this query would make a
        // camera with a wrong clock impossible to correct.
        EXPECT_EQ(sim->requestsWith("GetSystemDateAndTime")[0].find("UsernameToken"), std::string::npos);
    }
}

// A name goes to the camera in full, but reading it back is limited by the fixed buffer of the
// element, which keeps its last byte for the terminator. Both sides of that limit are tried,
// together with refused names and a wrong password.
TEST(ParamDeviceService, TheHostNameIsSetAndReadBackTerminated)
{
    kxtest::TempDir dir;
    kxtest::OnvifSim sim(dir.path(), {"--user", "admin", "--password", "Secret-42", "--hostname", "cam-lobby"});
    using N = kxonvif::CKXParamNetInfo;
    // The lengths surround the limit of 63 characters plus terminator: 60 + 3 = 63 just fits, 61 +
    // 3 = 64 loses its last character, and 40 + 1 + 40 + 1 + 18 = 100 is cut to its first 63.
    const std::string long63 = std::string(60, 'a') + ".bc";
    const std::string long64 = std::string(61, 'b') + ".cd";
    const std::string long100 = std::string(40, 'c') + "." + std::string(40, 'd') + "." + std::string(18, 'e');
    struct Case
    {
        const char *set; // null: only read
        const char *password;
        bool setDone, readDone;
        std::string read; // what the read gives afterwards
    };
    // The rows run in order against one simulator, so each read depends on those before it: after
    // "bad name" the camera must still give the name set one row earlier. Moving or adding a row
    // changes what the later ones should expect.
    const Case cases[] = {
        {nullptr, "Secret-42", false, true, "cam-lobby"},
        {"gate-02.site", "Secret-42", true, true, "gate-02.site"},
        {"bad name", "Secret-42", false, true, "gate-02.site"}, // refused: the name stays
        {"", "Secret-42", false, true, "gate-02.site"},
        {"intruder", "wrong", false, false, ""},                 // an unknown token changes nothing
        {long63.c_str(), "Secret-42", true, true, long63},
        {long64.c_str(), "Secret-42", true, true, long64.substr(0, N::kHostNameSize - 1)},
        {long100.c_str(), "Secret-42", true, true, long100.substr(0, N::kHostNameSize - 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set ? c.set : "(read)");
        auto param = deviceParam<N>(sim.port(), c.password);
        if (c.set) {
            EXPECT_EQ(param->set_HostName(c.set), c.setDone);
        }
        // The name and its zero fill stay inside the 64 bytes; the guard behind them is untouched.
        char out[N::kHostNameSize + 16];
        std::memset(out, 'X', sizeof out);
        EXPECT_EQ(param->get_HostName(out), c.readDone);
        if (c.readDone) {
            EXPECT_EQ(std::string(out), c.read);
            // The fill has to reach the end of the field, not just end the text: "gate-02.site"
            // has 12 characters, so 52 zeros follow, while a name of 63 leaves room for one.
            EXPECT_EQ(std::count(out + c.read.size(), out + N::kHostNameSize, '\0'),
                      long(N::kHostNameSize - c.read.size()));
        } else {
            // A failed read leaves the buffer alone, so a caller must not take its contents for a
            // name without checking the result.
            EXPECT_EQ(std::count(out, out + N::kHostNameSize, 'X'), long(N::kHostNameSize));
        }
        EXPECT_EQ(std::count(out + N::kHostNameSize, out + sizeof out, 'X'), 16);
    }
    // The camera received each name as given, the refused ones too.
    ASSERT_TRUE(kxtest::eventually([&] { return sim.requestsWith("SetHostname").size() == 7; },
                                   std::chrono::seconds(10)));
    const std::vector<std::string> sets = sim.requestsWith("SetHostname");
    EXPECT_NE(sets[0].find(">gate-02.site<"), std::string::npos);
    // Index 6 is the last of the seven names sent, as the first row only reads. It is there with
    // its full 100 characters, so the cut to 63 happens on reading and not on sending.
    EXPECT_NE(sets[6].find(">" + long100 + "<"), std::string::npos);
}

// Having no name is a successful answer and not a failure: the call returns true and overwrites
// the whole field with zeros, whereas a failed read returns false and writes nothing.
TEST(ParamDeviceService, ACameraWithoutAHostNameReadsEmpty)
{
    kxtest::TempDir dir;
    kxtest::OnvifSim sim(dir.path(), {"--user", "admin", "--password", "Secret-42", "--hostname", ""});
    char out[kxonvif::CKXParamNetInfo::kHostNameSize];
    std::memset(out, 'X', sizeof out);
    EXPECT_TRUE(deviceParam<kxonvif::CKXParamNetInfo>(sim.port())->get_HostName(out));
    EXPECT_EQ(std::count(out, out + sizeof out, '\0'), long(sizeof out));
}

} // namespace
