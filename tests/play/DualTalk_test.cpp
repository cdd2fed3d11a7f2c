// The talk play instance: capture fed from a raw PCM file through ALSA's file plugin, packets checked
// byte by byte and decoded by ffmpeg; the device's audio played into a WAV file.
#include "support/AudioTestSupport.h"

#include "kxplay.h"
#include "../support/Eventually.h"
#include <kxplatform/AudioIn.h>
#include <kxplatform/AudioOut.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <vector>

using namespace audiotest;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kChunks = 10; // 1.2 s of sound


// Copies the bytes out instead of casting the pointer, so a field at an unaligned offset in a
// packet can be read. The value comes out in host byte order, so the expected numbers assume a
// little-endian host.
uint16_t u16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t u32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A 440 Hz tone, 8000 Hz mono 16-bit, of whole talk chunks.
std::vector<int16_t> tone(int chunks)
{
    // One chunk is 960 samples, 0.12 s at 8000 Hz, so the ten chunks of kChunks give 9600 samples.
    std::vector<int16_t> s(size_t(chunks) * 960);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = int16_t(std::lround(12000 * std::sin(2 * M_PI * 440 * double(i) / 8000)));
    return s;
}

// Collects what the talk callbacks deliver. The callbacks are static and reach the object through
// the user pointer, so a sink has to outlive the talk's use of it. One mutex guards both vectors,
// and the tests read them only through copies.
class TalkSink
{
public:
    static int onPacket(int length, const char *data, void *user)
    {
        auto *self = static_cast<TalkSink *>(user);
        std::lock_guard<std::mutex> lock(self->m_lock);
        // Copies the packet, so the tests can inspect it after the callback has returned.
        self->m_packets.emplace_back(data, data + length);
        self->m_changed.notify_all();
        return 0;
    }
    static void onLevel(int level, int zero, void *user)
    {
        auto *self = static_cast<TalkSink *>(user);
        std::lock_guard<std::mutex> lock(self->m_lock);
        self->m_levels.push_back(level);
        EXPECT_EQ(0, zero);
    }
    // Waits for the total received since the sink was made, not for n new packets; those that came
    // before the call count too. Returns false if 20 seconds pass first.
    bool waitPackets(size_t n)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_packets.size() >= n; });
    }
    std::vector<Bytes> packets()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_packets;
    }
    std::vector<int> levels()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_levels;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Bytes> m_packets;
    std::vector<int> m_levels;
};

class DualTalk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        (void)alsaConfigPath();
        // The raw file holds 19200 bytes: 9600 samples of two bytes, with no header.
        m_input = dir.file("mic.raw");
        ASSERT_TRUE(WriteFileBytes(m_input, bytesOf(tone(kChunks))));
        kxplatform::setAudioInDevice("kxraw_in:FILE=\"" + m_input + "\"");
    }
    // The device names are set through free functions, not on an instance, so they would otherwise
    // carry over into the next test. This runs even when an ASSERT has ended the test body early.
    void TearDown() override
    {
        kxplatform::setAudioInDevice("");
        kxplatform::setAudioOutDevice("");
    }

    ScratchDir dir;
    std::string m_input;
};

TEST_F(DualTalk, CapturedToneBecomesNumberedPacketsOfEachCodec)
{
    struct Case
    {
        const char *why;
        int32_t codec;
        uint8_t headCodec;
        // Encoded bytes in each of a packet's two sub-blocks, which hold 480 samples or 60 ms
        // apiece. At 16 kbit/s that is 16000 * 0.06 / 8 = 120 bytes; A-law takes one byte per
        // sample, hence 480.
        uint32_t block;
    };
    const Case cases[] = {
        {"G.711 A-law", 1, 1, 480},
        {"another codec number falls back to A-law", 5, 1, 480},
        {"G.726 at 16 kbit/s", 36, 36, 120},
        {"G.726 at 32 kbit/s", 38, 38, 240},
        {"G.726 at 40 kbit/s", 39, 39, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        TalkSink sink;
        KXPlayHandle talk = KXPlayCreatePlayInstance(KXPLAY_KIND_DUAL_TALK);
        ASSERT_NE(nullptr, talk);
        ASSERT_EQ(0, KXPlayRegisterSetDualCallback(talk, &TalkSink::onPacket, &sink));
        ASSERT_EQ(0, KXPlayRegisterSetAudioDbCallback(talk, &TalkSink::onLevel, &sink));
        AudioTalkConfig_t config{8000, 16, c.codec, 0, 0};
        ASSERT_EQ(0, KXPlayStartDualTalk(talk, &config));
        ASSERT_TRUE(sink.waitPackets(kChunks));
        EXPECT_EQ(0, KXPlayStopDualTalk(talk));
        // The file device goes on with silence once the file has been read.
        std::vector<Bytes> packets = sink.packets();
        // Compared after the stop and before the trim below, since the talk may deliver more than
        // kChunks packets.
        EXPECT_EQ(packets.size(), sink.levels().size()) << "one level per packet";
        packets.resize(kChunks);

        Bytes encoded;
        for (size_t i = 0; i < packets.size(); ++i) {
            const Bytes &p = packets[i];
            // A 40-byte head, then two sub-blocks, each with a 4-byte header of its own. For
            // A-law: 40 + 8 + 960 = 1008 bytes.
            ASSERT_EQ(40 + 8 + 2 * c.block, p.size());
            EXPECT_EQ(0, std::memcmp(p.data(), "KXFm", 4));
            EXPECT_EQ('A', p[4]);
            EXPECT_EQ(c.headCodec, p[5]);
            EXPECT_EQ(i + 1, u32(&p[8])) << "numbered from 1";
            EXPECT_EQ(8 + 2 * c.block, u32(&p[12]));
            EXPECT_EQ(u32(&p[16]), u32(&p[24]));
            // The 64-bit value is stored low half first. The high half is widened before the
            // shift, because shifting a 32-bit value by 32 is undefined.
            EXPECT_EQ(0u, (uint64_t(u32(&p[16])) | uint64_t(u32(&p[20])) << 32) % 1000) << "whole milliseconds";
            EXPECT_EQ(8000u, u32(&p[32]));
            EXPECT_EQ(1, p[36]);
            EXPECT_EQ(16, p[37]);
            EXPECT_EQ(c.block + 4, u16(&p[38])) << "pack length";
            // The sub-headers start at 40 and, for A-law, at 44 + 480 = 524. Their second field
            // counts 16-bit words, so 480 bytes read as 240.
            for (size_t sub : {size_t(40), size_t(44 + c.block)}) {
                EXPECT_EQ(0x0100, u16(&p[sub]));
                EXPECT_EQ(c.block / 2, u16(&p[sub + 2]));
            }
            // Joins the two payloads without their sub-headers, which a decoder would take for
            // sound. For A-law these are bytes 44 to 523 and 528 to 1007.
            encoded.insert(encoded.end(), p.begin() + 44, p.begin() + 44 + c.block);
            encoded.insert(encoded.end(), p.begin() + 48 + c.block, p.end());
        }
        // Only the A-law cases are decoded; for G.726 the test checks the layout and sizes.
        if (c.headCodec == 1) {
            const std::string alaw = dir.file("talk.alaw");
            ASSERT_TRUE(WriteFileBytes(alaw, encoded));
            // The joined stream has no header, so ffmpeg must be told its format and rate.
            const std::vector<int16_t> decoded = samplesOf(decodeToPcm(alaw, {"-f", "alaw", "-ar", "8000"}));
            EXPECT_GT(snrDb(tone(kChunks), decoded), 30.0) << "ffmpeg hears the captured tone";
        }
        KXPlayDestroyPlayInstance(talk);
    }
}

TEST_F(DualTalk, RestartKeepsCountingAndKeepsTheConfiguredFormat)
{
    TalkSink sink;
    KXPlayHandle talk = KXPlayCreatePlayInstance(KXPLAY_KIND_DUAL_TALK);
    AudioTalkConfig_t config{8000, 16, 38, 0, 0};
    ASSERT_EQ(0, KXPlayRegisterSetDualCallback(talk, &TalkSink::onPacket, &sink));
    ASSERT_EQ(0, KXPlayStartDualTalk(talk, &config));
    ASSERT_TRUE(sink.waitPackets(kChunks));
    KXPlayStopDualTalk(talk);
    // Taken after the stop, so that waiting for first + 1 below needs a packet from the second
    // run. With 12 packets so far, the next one must carry number 13.
    const size_t first = sink.packets().size();
    // Registered again after the format was applied: the format stays.
    ASSERT_EQ(0, KXPlayRegisterSetDualCallback(talk, &TalkSink::onPacket, &sink));
    ASSERT_EQ(0, KXPlayStartDualTalk(talk, &config));
    ASSERT_TRUE(sink.waitPackets(first + 1));
    KXPlayStopDualTalk(talk);
    const std::vector<Bytes> packets = sink.packets();
    for (size_t i = 0; i < packets.size(); ++i) {
        ASSERT_EQ(i + 1, u32(&packets[i][8])) << "one count across the restart";
        ASSERT_EQ(38, packets[i][5]);
    }
    KXPlayDestroyPlayInstance(talk);
}

TEST_F(DualTalk, CaptureDeviceThatDoesNotOpenFailsTheStart)
{
    // Replaces the working capture device that SetUp chose.
    kxplatform::setAudioInDevice("kxnosuchdevice");
    TalkSink sink;
    KXPlayHandle talk = KXPlayCreatePlayInstance(KXPLAY_KIND_DUAL_TALK);
    ASSERT_EQ(0, KXPlayRegisterSetDualCallback(talk, &TalkSink::onPacket, &sink));
    AudioTalkConfig_t config{8000, 16, 1, 0, 0};
    EXPECT_EQ(-1, KXPlayStartDualTalk(talk, &config));
    // Stopping after a failed start is exercised on purpose, before the sink is checked for stray
    // packets.
    KXPlayStopDualTalk(talk);
    EXPECT_TRUE(sink.packets().empty());
    KXPlayDestroyPlayInstance(talk);
}

TEST_F(DualTalk, DeviceAudioIsPlayedAndOtherFramesRefused)
{
    const std::string wav = dir.file("heard.wav");
    kxplatform::setAudioOutDevice(wavDevice(wav));
    KXPlayHandle talk = KXPlayCreatePlayInstance(KXPLAY_KIND_DUAL_TALK);
    TalkSink sink;
    ASSERT_EQ(0, KXPlayRegisterSetDualCallback(talk, &TalkSink::onPacket, &sink));
    AudioTalkConfig_t config{8000, 16, 1, 0, 0};
    ASSERT_EQ(0, KXPlayStartDualTalk(talk, &config));
    ASSERT_TRUE(sink.waitPackets(kChunks));
    // The talk's own packets are what a device sends back in an echo.
    std::vector<Bytes> tonePackets = sink.packets();
    tonePackets.resize(kChunks);
    for (const Bytes &p : tonePackets) {
        Bytes frame = p;
        EXPECT_EQ(0, KXPlayInputNetFrame(talk, reinterpret_cast<__KX_FRAME_S__ *>(frame.data()), int(frame.size())));
    }
    Bytes video = sink.packets()[0];
    // Only the type byte differs from a packet that was accepted above, so the refusal can come
    // from nothing else.
    video[4] = 'I';
    EXPECT_EQ(-1, KXPlayInputNetFrame(talk, reinterpret_cast<__KX_FRAME_S__ *>(video.data()), int(video.size())));
    EXPECT_EQ(-1, KXPlayInputNetFrame(talk, nullptr, 100));
    // A loaded machine may not have played a unit yet; stopping now would leave the file silent.
    kxtest::eventually(
        [&] {
            struct stat st;
            // 44 bytes is the usual WAV header, so this waits for more than 8000 bytes of sound.
            // The outcome is not checked here; the count of loud samples below decides.
            return ::stat(wav.c_str(), &st) == 0 && st.st_size > 44 + 8000;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(20));
    KXPlayStopDualTalk(talk);
    KXPlayDestroyPlayInstance(talk);

    // Read only after the stop and destroy, when the talk is done with the output.
    const std::vector<int16_t> heard = samplesOf(decodeToPcm(wav));
    // Units that find the output busy are dropped: whatever was played holds the loud tone.
    const auto loud = std::count_if(heard.begin(), heard.end(), [](int16_t s) { return std::abs(s) > 6000; });
    // 6000 is half the tone's peak of 12000, and a sine is beyond half its peak two thirds of the
    // time. At 8000 Hz, 500 loud samples thus need about 750 samples of tone, less than one chunk.
    EXPECT_GT(loud, 500) << "the tone reached the output file";
}

} // namespace
