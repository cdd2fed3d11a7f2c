/*
 * Follows sound from coded frames to the device: frames are decoded to 16-bit PCM, held until 1920
 * bytes are there, then handed on in units of 960 bytes. The decoding tests catch those units in a
 * recording subclass and compare them with ffmpeg's or spandsp's view of the same signal. The ALSA
 * tests let the real output write WAV files, wait until it has drained, close it and read the
 * files back. The output device name is shared by the whole process, so a test sets it before the
 * first sound and the fixture puts it back.
 */
#include "audio/AudioPlay.h"
#include "audio/AudioRenderWrapper.h"
#include "audio/BaseAudio.h"
#include "audio/KXAudioBuffer.h"
#include "support/AudioTestSupport.h"

#include "../support/Eventually.h"

#include <kxplatform/AudioOut.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <spandsp/telephony.h>

#include <spandsp/bit_operations.h>
#include <spandsp/g726.h>

using namespace audiotest;
using kxplay::AudioPlay;
using kxplay::AudioRenderWrapper;
using kxplay::BaseAudio;
using kxplay::KXAudioBuffer;

namespace {

// 960 bytes are 480 mono samples, which last 60 ms at 8 kHz and 30 ms at 16 kHz.
constexpr size_t kUnit = BaseAudio::kPlayUnitBytes;
using Bytes = std::vector<uint8_t>;

// Two tones at a quarter and a half of full scale: every code range of the codecs gets used.
std::string twoTones(int sampleRate)
{
    // The length of 1.2 s is chosen to fill whole units: 9600 samples at 8 kHz are 19200 bytes,
    // exactly 20 units, and 16 kHz gives 40. Nothing stays held at the end, so the played bytes
    // can be compared with the complete reference. The summed peak of 0.75 keeps the signal from
    // clipping.
    return "aevalsrc=0.25*sin(2*PI*440*t)+0.5*sin(2*PI*1330*t):s=" + std::to_string(sampleRate) + ":d=1.2";
}

// What the player side hands to its device, unit by unit.
class RecordingAudio : public BaseAudio
{
public:
    RecordingAudio() : BaseAudio(kKindPlayer) {}
    // Copies the bytes, so the record does not depend on the caller's buffer after the call.
    // Returning 0 reports the unit as played.
    int PlayData(const void *data, int length) override
    {
        const uint8_t *bytes = static_cast<const uint8_t *>(data);
        units.emplace_back(bytes, bytes + length);
        return 0;
    }
    int OpenDevice() override { return 0; }
    int CloseDevice() override { return 0; }
    // Joins the units in the order they came. Bytes still held by the player are missing here, so
    // a test that compares the whole sound needs input that ends on a unit boundary.
    Bytes played() const
    {
        Bytes all;
        for (const Bytes &unit : units)
            all.insert(all.end(), unit.begin(), unit.end());
        return all;
    }
    std::vector<Bytes> units;
};

// The frame vector must hold the head and the payload in one run, because the cast lays the frame
// struct over its first bytes. The size passed on covers both.
int update(BaseAudio &audio, const Bytes &frame)
{
    return audio.Update(reinterpret_cast<const __KX_FRAME_S__ *>(frame.data()), frame.size());
}

int update(AudioRenderWrapper &wrapper, const Bytes &frame)
{
    return wrapper.Update(reinterpret_cast<const __KX_FRAME_S__ *>(frame.data()), frame.size());
}

// Cuts a coded stream into frames of packsPerFrame packs of codeBytes each; with subHeaders every
// pack starts with {0x0100, codeBytes / 2}. Bytes behind the last whole pack are left out.
std::vector<Bytes> framesOf(const Bytes &stream, uint8_t codec, uint32_t sampleRate, size_t codeBytes,
                            size_t packsPerFrame, bool subHeaders = false)
{
    // The pack length written to the frame head includes the 4 sub-header bytes: 160 code bytes
    // become packs of 164. Both codeBytes and packsPerFrame must be above 0, or offset would not
    // advance and the loop would not end.
    const size_t packLen = codeBytes + (subHeaders ? 4 : 0);
    std::vector<Bytes> frames;
    size_t offset = 0;
    while (offset + codeBytes <= stream.size()) {
        Bytes payload;
        for (size_t p = 0; p < packsPerFrame && offset + codeBytes <= stream.size(); ++p) {
            if (subHeaders) {
                // The sub-header counts 16-bit words and stores them low byte first: 160 code
                // bytes are 80 words, written as 0x50 0x00.
                const uint16_t words = static_cast<uint16_t>(codeBytes / 2);
                payload.insert(payload.end(), {0x00, 0x01, uint8_t(words & 0xFF), uint8_t(words >> 8)});
            }
            payload.insert(payload.end(), stream.begin() + offset, stream.begin() + offset + codeBytes);
            offset += codeBytes;
        }
        // The last frame may carry fewer packs than packsPerFrame when the stream runs out.
        frames.push_back(audioFrame(codec, sampleRate, static_cast<uint16_t>(packLen), payload));
    }
    return frames;
}

constexpr std::chrono::seconds kWaitLimit{10};

Bytes unitAt(const Bytes &pcm, size_t index)
{
    // An index past the end gives an empty result, so a comparison with a full unit fails instead
    // of reading outside the vector.
    if ((index + 1) * kUnit > pcm.size())
        return {};
    return Bytes(pcm.begin() + index * kUnit, pcm.begin() + (index + 1) * kUnit);
}

Bytes scaled(const Bytes &pcm, double gain)
{
    std::vector<int16_t> samples = samplesOf(pcm);
    // Rounds halves upward for both signs: -3 at gain 0.5 gives floor(-1.0) = -1, where std::round
    // would give -2. The exact comparison in the gain test depends on this rule. The gain must lie
    // between 0 and 1 so that the result fits int16_t.
    for (int16_t &s : samples)
        s = static_cast<int16_t>(std::floor(s * gain + 0.5));
    return bytesOf(samples);
}

// Largest difference between two PCM byte runs of equal length, in sample steps.
int maxSampleDifference(const Bytes &a, const Bytes &b)
{
    const std::vector<int16_t> x = samplesOf(a);
    const std::vector<int16_t> y = samplesOf(b);
    // Runs of different length report 1048576, far above the largest possible sample difference of
    // 65535, so such a mismatch fails whatever limit the caller sets.
    if (x.size() != y.size())
        return 1 << 20;
    int worst = 0;
    for (size_t i = 0; i < x.size(); ++i)
        worst = std::max(worst, std::abs(int(x[i]) - int(y[i])));
    return worst;
}

// ---- Decoding ---------------------------------------------------------------------------------

TEST(AudioDecode, G711MatchesFfmpegBitExact)
{
    struct Case
    {
        const char *why;
        const char *codecName;
        uint8_t codec;
        int sampleRate;
        size_t codeBytes;
        bool subHeaders;
    };
    // Each pack holds 20 ms of sound: 160 codes at 8 kHz or 320 at 16 kHz, one byte per sample.
    // The sub-header rows must decode to the same PCM as plain packs, which shows that the 4 extra
    // bytes are skipped and not heard.
    const Case cases[] = {
        {"A-law 8 kHz", "alaw", KX_AENC_G711A, 8000, 160, false},
        {"A-law 8 kHz, packs of 164 with sub-headers {0x0100, 80}", "alaw", KX_AENC_G711A, 8000, 160, true},
        {"mu-law 8 kHz", "mulaw", KX_AENC_G711U, 8000, 160, false},
        {"A-law 16 kHz", "alaw", KX_AENC_G711A, 16000, 320, false},
        {"mu-law 16 kHz with sub-headers", "mulaw", KX_AENC_G711U, 16000, 320, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ScratchDir dir;
        const std::string coded = dir.file("tone.g711");
        ASSERT_EQ(runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                              twoTones(c.sampleRate), "-c:a", std::string("pcm_") + c.codecName, "-f",
                              c.codecName, coded}),
                  0);
        const Bytes reference =
            decodeToPcm(coded, {"-f", c.codecName, "-ar", std::to_string(c.sampleRate), "-ac", "1"});
        // 1.2 s at 8 kHz are 9600 samples or 19200 bytes. Checking this first keeps a short or
        // empty reference from passing as a match.
        ASSERT_EQ(reference.size(), size_t(c.sampleRate) * 12 / 10 * 2);

        RecordingAudio audio;
        for (const Bytes &frame :
             framesOf(ReadFileBytes(coded), c.codec, c.sampleRate, c.codeBytes, 3, c.subHeaders))
            ASSERT_EQ(update(audio, frame), 0);
        EXPECT_EQ(audio.played(), reference);
        EXPECT_EQ(audio.playSampleRate(), c.sampleRate);
    }
}

// ffmpeg's "g726" writes the first code word into the most significant bits, which is left packing.
// Its G.726 arithmetic is not the Recommendation's (its step size keeps the fraction of the slow
// scale factor), so the two decoders drift apart a little: 20 to 67 dB here. Read with right
// packing the same bits stay below 5 dB.
TEST(AudioDecode, G726FollowsFfmpegDecodeOfTheSameBits)
{
    // The limit lies between the 20 dB of the worst matching decode and the 5 dB that the wrong
    // bit order reaches, so it tolerates the drift but still catches swapped packing.
    constexpr double kMinSnrDb = 18.0;
    struct Case
    {
        uint8_t codec;
        int bitsPerCode;
        int sampleRate;
    };
    const Case cases[] = {
        {KX_AENC_G726_16, 2, 8000},  {KX_AENC_G726_24, 3, 8000},  {KX_AENC_G726_32, 4, 8000},
        {KX_AENC_G726_16, 2, 16000}, {KX_AENC_G726_24, 3, 16000}, {KX_AENC_G726_32, 4, 16000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("codec " + std::to_string(c.codec) + " at " + std::to_string(c.sampleRate) + " Hz");
        ScratchDir dir;
        const std::string coded = dir.file("tone.g726");
        ASSERT_EQ(
            runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                        twoTones(c.sampleRate), "-c:a", "g726", "-b:a",
                        std::to_string(c.bitsPerCode * c.sampleRate), "-strict", "-2", "-f", "g726", coded}),
            0);
        const Bytes reference = decodeToPcm(coded, {"-f", "g726", "-code_size", std::to_string(c.bitsPerCode),
                                                    "-sample_rate", std::to_string(c.sampleRate)});
        const Bytes stream = ReadFileBytes(coded);
        // The stream is cut into 60 packs of 20 ms. With 2 bits per code at 8 kHz it has 2400
        // bytes, so a pack has 40 bytes and decodes to 160 samples. A remainder would leave bytes
        // behind the last pack unplayed and break the size check below.
        ASSERT_EQ(stream.size() % 60, 0u);

        RecordingAudio audio;
        for (const Bytes &frame : framesOf(stream, c.codec, c.sampleRate, stream.size() / 60, 2))
            ASSERT_EQ(update(audio, frame), 0);
        const Bytes played = audio.played();
        ASSERT_EQ(played.size(), reference.size());
        EXPECT_GE(snrDb(samplesOf(reference), samplesOf(played)), kMinSnrDb);
    }
}

// ffmpeg's 40 kbit/s coder leaks the zero-predictor coefficients by 2^-8 where G.726 asks for 2^-9,
// so its streams are no reference at that rate; code words from spandsp's encoder are. Packs of 48
// bytes split 5-bit code words, so the decoder has to carry bits from pack to pack.
TEST(AudioDecode, G726At40KbitReproducesTheSignal)
{
    ScratchDir dir;
    const std::string wav = dir.file("tone.wav");
    ASSERT_EQ(
        runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", twoTones(8000), wav}),
        0);
    const std::vector<int16_t> original = samplesOf(decodeToPcm(wav));
    ASSERT_EQ(original.size(), 9600u);

    g726_state_t *encoder = g726_init(nullptr, 40000, G726_ENCODING_LINEAR, G726_PACKING_LEFT);
    ASSERT_NE(encoder, nullptr);
    // One byte per sample is more than the encoder needs. The resize below cuts the vector to the
    // count it returns: 9600 codes of 5 bits are 6000 bytes.
    Bytes stream(original.size());
    stream.resize(size_t(g726_encode(encoder, stream.data(), original.data(), int(original.size()))));
    g726_free(encoder);
    ASSERT_EQ(stream.size(), 6000u);

    RecordingAudio audio;
    // A pack of 48 bytes has 384 bits, or 76.8 code words. The 125 packs make 25 full frames, so
    // every code byte is fed.
    for (const Bytes &frame : framesOf(stream, KX_AENC_G726_40, 8000, 48, 5))
        ASSERT_EQ(update(audio, frame), 0);
    const std::vector<int16_t> played = samplesOf(audio.played());
    ASSERT_EQ(played.size(), original.size());
    // The comparison is with the sound before coding, so this limit covers the loss of the coder
    // and the decoder together.
    EXPECT_GE(snrDb(original, played), 25.0);
}

TEST(AudioDecode, HoldsTheFirst1920BytesThenPlaysWhole960ByteUnits)
{
    // Each frame: one pack of 160 A-law bytes, 320 bytes of PCM.
    Bytes stream(160 * 12);
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = uint8_t(i * 7);
    const std::vector<Bytes> frames = framesOf(stream, KX_AENC_G711A, 8000, 160, 1);
    ASSERT_EQ(frames.size(), 12u);

    RecordingAudio audio;
    // Frame 6 brings the held bytes to 6 * 320 = 1920, which ends the prebuffering and releases
    // two units at once. From then on a unit goes out whenever 960 bytes are there, which is at
    // every third frame: 9 and 12.
    const size_t unitsAfterFrame[12] = {0, 0, 0, 0, 0, 2, 2, 2, 3, 3, 3, 4};
    const size_t heldAfterFrame[12] = {320, 640, 960, 1280, 1600, 0, 320, 640, 0, 320, 640, 0};
    for (size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        ASSERT_EQ(update(audio, frames[k]), 0);
        EXPECT_EQ(audio.units.size(), unitsAfterFrame[k]);
        EXPECT_EQ(audio.bufferedBytes(), heldAfterFrame[k]);
    }
    for (const Bytes &unit : audio.units)
        EXPECT_EQ(unit.size(), kUnit);
    EXPECT_FALSE(audio.isPrebuffering());
}

TEST(AudioDecode, CodecChangeDropsHeldSoundAndPrebuffersAgain)
{
    const Bytes stream(160 * 8, 0x55);
    RecordingAudio audio;
    for (const Bytes &frame : framesOf(stream, KX_AENC_G711A, 8000, 160, 1))
        update(audio, frame); // 8 x 320 bytes: two units played at 1920, 640 bytes held
    ASSERT_EQ(audio.units.size(), 2u);
    ASSERT_EQ(audio.bufferedBytes(), 640u);

    const Bytes mu(160 * 5, 0xFF);
    // Five packs give 1600 bytes, just under the 1920 needed to start. If the 640 old bytes had
    // been kept, the sum of 2240 would have crossed the threshold and raised the unit count.
    for (const Bytes &frame : framesOf(mu, KX_AENC_G711U, 8000, 160, 1))
        update(audio, frame);
    EXPECT_EQ(audio.playCodec(), KX_AENC_G711U);
    EXPECT_EQ(audio.units.size(), 2u) << "the 640 A-law bytes were dropped, 1600 mu-law bytes are held";
    EXPECT_EQ(audio.bufferedBytes(), 1600u);
    EXPECT_TRUE(audio.isPrebuffering());
}

TEST(AudioDecode, RefusesBrokenFramesWithoutTouchingWhatIsHeld)
{
    struct Case
    {
        const char *why;
        Bytes frame;
        // The vector stays complete and only the announced size shrinks. A cut of 1 thus tests the
        // length check itself, both for a payload one byte short and for a head one byte short.
        size_t cutBytes; // bytes left out at the end of what Update is told
        int result;
    };
    const Bytes four(4, 0xD5);
    // Two packs of 4 bytes, each a sub-header that announces 0 words, so no code bytes are left to
    // decode.
    const Bytes headerOnly = {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    const Case cases[] = {
        {"pack length 0", audioFrame(KX_AENC_G711A, 8000, 0, Bytes(320, 0xD5)), 0, -1},
        {"pack length does not divide the frame", audioFrame(KX_AENC_G711A, 8000, 160, Bytes(300, 0xD5)), 0,
         -1},
        {"G.726 with pack length 0", audioFrame(KX_AENC_G726_32, 8000, 0, Bytes(80, 0x11)), 0, -1},
        {"payload shorter than FrameSize", audioFrame(KX_AENC_G711A, 8000, 160, Bytes(320, 0xD5)), 1, -1},
        {"shorter than a head", audioFrame(KX_AENC_G711A, 8000, 160, Bytes()), 1, -1},
        {"packs holding only a sub-header", audioFrame(KX_AENC_G711A, 8000, 4, headerOnly), 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        RecordingAudio audio;
        // A good frame first puts 320 bytes of PCM into the buffer. After the refusal the same 320
        // must still be there, neither dropped nor added to.
        ASSERT_EQ(update(audio, audioFrame(KX_AENC_G711A, 8000, 160, Bytes(160, 0xD5))), 0);
        ASSERT_EQ(audio.bufferedBytes(), 320u);
        EXPECT_EQ(audio.Update(reinterpret_cast<const __KX_FRAME_S__ *>(c.frame.data()),
                               c.frame.size() - c.cutBytes),
                  c.result);
        EXPECT_TRUE(audio.units.empty());
        EXPECT_EQ(audio.bufferedBytes(), 320u);
    }
    RecordingAudio audio;
    EXPECT_EQ(audio.Update(nullptr, 100), -1);
}

TEST(AudioDecode, UnknownCodecPlaysNothingAndStoppedAudioTakesNothing)
{
    RecordingAudio audio;
    // An unknown codec is not an error: Update answers 0 and remembers the codec, but no sound is
    // held or played.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(update(audio, audioFrame(KX_AENC_UNKNOWN, 8000, 160, Bytes(320, 0x12))), 0);
    EXPECT_TRUE(audio.units.empty());
    EXPECT_EQ(audio.bufferedBytes(), 0u);
    EXPECT_EQ(audio.playCodec(), KX_AENC_UNKNOWN);

    // After Stop, frames are still answered with 0, yet they leave no trace: the codec and the
    // rate read 0 and nothing is buffered until Start is called.
    audio.Stop();
    EXPECT_EQ(audio.playCodec(), 0);
    EXPECT_EQ(audio.playSampleRate(), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(update(audio, audioFrame(KX_AENC_G711A, 8000, 160, Bytes(320, 0xD5))), 0);
    EXPECT_EQ(audio.bufferedBytes(), 0u);
    EXPECT_EQ(audio.playSampleRate(), 0);

    EXPECT_EQ(audio.Start(), 0);
    // Each frame has two packs, 640 bytes of PCM, so three frames reach 1920 and release exactly
    // two units. The restart therefore began with an empty buffer and a fresh prebuffer.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(update(audio, audioFrame(KX_AENC_G711A, 8000, 160, Bytes(320, 0xD5))), 0);
    EXPECT_EQ(audio.units.size(), 2u);
    EXPECT_EQ(audio.playSampleRate(), 8000);
}

// ---- Level ------------------------------------------------------------------------------------

Bytes chunkOf(int16_t (*sample)(size_t index))
{
    // The parameter is a plain function pointer, so the lambdas passed in must not capture
    // anything. 960 samples make 1920 bytes.
    std::vector<int16_t> samples(960);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = sample(i);
    return bytesOf(samples);
}

TEST(AudioLevel, FollowsTheMeanAmplitude)
{
    struct Case
    {
        const char *why;
        Bytes chunk;
        int level;
    };
    // Halving the amplitude lowers the level by about 6, from 93 to 87, as on a decibel scale. The
    // sine separates the mean from an RMS measure: its mean is 2/pi of the peak, about 3.9 dB
    // down, which gives 89, while RMS would fall by only 3 dB. The row with -32768 is there
    // because its magnitude does not fit int16_t.
    const Case cases[] = {
        {"silence", chunkOf([](size_t) -> int16_t { return 0; }), 0},
        {"full-scale square wave", chunkOf([](size_t i) -> int16_t { return i % 16 < 8 ? 32767 : -32767; }),
         93},
        {"full-scale square wave reaching -32768",
         chunkOf([](size_t i) -> int16_t { return i % 2 ? 32767 : -32768; }), 93},
        {"one step of amplitude", chunkOf([](size_t i) -> int16_t { return i % 2 ? 1 : -1; }), 0},
        {"half-scale square wave", chunkOf([](size_t i) -> int16_t { return i % 4 < 2 ? 16384 : -16384; }),
         87},
        {"full-scale sine",
         chunkOf([](size_t i) -> int16_t { return int16_t(32767 * std::sin(2 * M_PI * i / 80.0)); }), 89},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(BaseAudio::computeLevel(c.chunk.data(), c.chunk.size()), c.level);
    }
    EXPECT_EQ(BaseAudio::computeLevel(nullptr, 1920), 0);
}

TEST(AudioLevel, CallbackGetsLevelZeroAndUser)
{
    // The callback is a lambda without captures, so it reaches this record through the user
    // pointer. The record must outlive the registration, which is cleared further down.
    struct Seen
    {
        std::vector<std::pair<int, int>> calls;
    } seen;
    RecordingAudio audio;
    audio.SetLevelCallback(
        [](int level, int zero, void *user) { static_cast<Seen *>(user)->calls.emplace_back(level, zero); },
        &seen);
    const Bytes loud = chunkOf([](size_t i) -> int16_t { return i % 2 ? 32767 : -32767; });
    const Bytes quiet(1920, 0);
    audio.reportLevel(loud.data(), loud.size());
    audio.reportLevel(quiet.data(), quiet.size());
    audio.SetLevelCallback(nullptr, nullptr);
    // With the callback cleared this report must go nowhere, so the expected list ends after two
    // calls.
    audio.reportLevel(loud.data(), loud.size());
    const std::vector<std::pair<int, int>> expected = {{93, 0}, {0, 0}};
    EXPECT_EQ(seen.calls, expected);
}

// ---- Buffer -----------------------------------------------------------------------------------

TEST(AudioBuffer, CompactsBeforeGrowingAndKeepsTheBytesInOrder)
{
    KXAudioBuffer buffer;
    EXPECT_EQ(buffer.writableBytes(), 2048u);
    Bytes data(1500);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    buffer.append(data.data(), data.size());
    // Leaves 500 unread bytes behind a gap of 1000, with 2048 - 1500 = 548 bytes free at the end.
    buffer.hasRead(1000);
    buffer.append(data.data(), 1000); // 548 writable + 1000 in front: compacts, no growth
    EXPECT_EQ(buffer.readableBytes(), 1500u);
    // No gap in front means that the unread bytes were moved to the start. The capacity is still
    // 2048: 1500 readable and 548 writable.
    EXPECT_EQ(buffer.prependableBytes(), 0u);
    EXPECT_EQ(buffer.readableBytes() + buffer.writableBytes(), 2048u);
    // The order must survive the move: first the 500 bytes left over from the first append, then
    // the 1000 new ones.
    EXPECT_EQ(0, std::memcmp(buffer.peek(), data.data() + 1000, 500));
    EXPECT_EQ(0, std::memcmp(buffer.peek() + 500, data.data(), 1000));

    // Only 548 bytes are free and there is no gap left to reclaim, so 1500 more need new storage.
    buffer.append(data.data(), 1500); // does not fit: grows
    EXPECT_EQ(buffer.readableBytes(), 3000u);
    EXPECT_EQ(0, std::memcmp(buffer.peek() + 1500, data.data(), 1500));

    // A null pointer or a zero length adds nothing, even if the other argument looks usable.
    buffer.append(nullptr, 10);
    buffer.append(data.data(), 0);
    EXPECT_EQ(buffer.readableBytes(), 3000u);
    buffer.resetIndexes();
    EXPECT_EQ(buffer.readableBytes(), 0u);
}

// ---- ALSA output ------------------------------------------------------------------------------

class AudioAlsa : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops each test early unless the test's own ALSA configuration is in use; the tests open
        // "default" and other devices by name and rely on what that configuration defines. A fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_NE(alsaConfigPath().find("tests/data/audio/asound.conf"), std::string::npos);
    }
    // The device name outlives a test. Without this reset the next test would write to a file of
    // the previous one, and the check for "default" would depend on the test order.
    void TearDown() override { kxplatform::setAudioOutDevice(""); }

    // Feeds frames to the wrapper, each time waiting until the output took every unit, so the
    // order of units and settings is what the test wrote.
    void play(AudioRenderWrapper &wrapper, const std::vector<Bytes> &frames)
    {
        for (const Bytes &frame : frames) {
            ASSERT_EQ(update(wrapper, frame), 0);
            // Waiting after every frame ties a volume or mute change to the frames that follow it.
            // Otherwise units still queued could be played with the newer setting.
            ASSERT_TRUE(
                kxtest::eventually([&] { return wrapper.player()->pendingUnits() == 0; }, kWaitLimit));
        }
    }

    // The A-law bytes of the two tones and their decode by ffmpeg.
    void alawTone(int sampleRate, Bytes &alaw, Bytes &pcm)
    {
        // The rate is part of the name, so a test can ask for both rates without overwriting the
        // first file. The assertions here leave only this helper; the calling test goes on with
        // whatever was filled in.
        const std::string coded = dir.file("tone-" + std::to_string(sampleRate) + ".alaw");
        ASSERT_EQ(runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                              twoTones(sampleRate), "-c:a", "pcm_alaw", "-f", "alaw", coded}),
                  0);
        alaw = ReadFileBytes(coded);
        pcm = decodeToPcm(coded, {"-f", "alaw", "-ar", std::to_string(sampleRate), "-ac", "1"});
        ASSERT_EQ(pcm.size(), alaw.size() * 2);
    }

    ScratchDir dir;
};

TEST_F(AudioAlsa, OutputHandsUnitsToTheDeviceUnchanged)
{
    struct Case
    {
        unsigned sampleRate;
        unsigned channels;
    };
    const Case cases[] = {{8000, 1}, {16000, 1}, {16000, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.sampleRate) + " Hz, " + std::to_string(c.channels) + " channels");
        const std::string wav =
            dir.file("out-" + std::to_string(c.sampleRate) + "-" + std::to_string(c.channels) + ".wav");
        Bytes pcm(kUnit * 25);
        // The product alone would repeat every 256 bytes; the shifted index changes the pattern
        // along the buffer, so that lost or swapped units show up in the comparison.
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = uint8_t((i * 131) ^ (i >> 7));

        kxplatform::AudioOut out;
        std::string error;
        ASSERT_TRUE(out.open(wavDevice(wav), {c.sampleRate, c.channels, 16}, kUnit, 10, &error)) << error;
        for (size_t u = 0; u < pcm.size() / kUnit; ++u) {
            // The output was opened for 10 waiting units. Waiting for a free place first means
            // that Queued is the one right answer below.
            ASSERT_TRUE(kxtest::eventually([&] { return out.pendingUnits() < 10; }, kWaitLimit));
            ASSERT_EQ(out.queue(pcm.data() + u * kUnit, kUnit), kxplatform::AudioOutResult::Queued);
        }
        // Drains the queue before closing, so that the file holds all 25 units when it is
        // compared.
        ASSERT_TRUE(kxtest::eventually([&] { return out.pendingUnits() == 0; }, kWaitLimit));
        out.close();
        EXPECT_FALSE(out.isOpen());
        EXPECT_TRUE(out.writeError().empty());

        EXPECT_EQ(probeRateAndChannels(wav), std::to_string(c.sampleRate) + "," + std::to_string(c.channels));
        const std::string raw = dir.file("raw.s16le");
        ASSERT_EQ(
            runProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav, "-f", "s16le", raw}), 0);
        EXPECT_EQ(ReadFileBytes(raw), pcm);
    }
}

TEST_F(AudioAlsa, OutputGainIsLimitedToZeroToOne)
{
    const std::string wav = dir.file("gain.wav");
    std::vector<int16_t> ramp(kUnit / 2);
    // Steps of 137 from -32768 cover nearly the whole sample range, so scaling and rounding are
    // checked for both signs and at the extremes.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = int16_t(-32768 + int(i) * 137);
    const Bytes unit = bytesOf(ramp);

    kxplatform::AudioOut out;
    std::string error;
    ASSERT_TRUE(out.open(wavDevice(wav), {8000, 1, 16}, kUnit, 10, &error)) << error;
    const double gains[] = {1.0, 0.5, 0.0, 7.0, -3.0, 0.25};
    for (double gain : gains) {
        // The gain is set before the unit is queued and the queue is drained before the next
        // change, so each of the six units is played with one known gain.
        out.setGain(gain);
        ASSERT_EQ(out.queue(unit.data(), unit.size()), kxplatform::AudioOutResult::Queued);
        ASSERT_TRUE(kxtest::eventually([&] { return out.pendingUnits() == 0; }, kWaitLimit));
    }
    out.close();

    const Bytes played = decodeToPcm(wav);
    ASSERT_EQ(played.size(), kUnit * 6);
    // What must be heard for each gain above: 7.0 is limited to 1.0 and -3.0 to 0.0, while values
    // inside the range pass unchanged.
    const double applied[] = {1.0, 0.5, 0.0, 1.0, 0.0, 0.25};
    for (size_t u = 0; u < 6; ++u) {
        SCOPED_TRACE("gain " + std::to_string(gains[u]));
        EXPECT_EQ(unitAt(played, u), scaled(unit, applied[u]));
    }
}

TEST_F(AudioAlsa, DeviceThatDoesNotOpenIsAnError)
{
    EXPECT_EQ(kxplatform::audioOutDevice(), "default");
    kxplatform::AudioOut out;
    std::string error;
    EXPECT_FALSE(out.open("kxnosuchdevice", {8000, 1, 16}, kUnit, 10, &error));
    EXPECT_NE(error.find("kxnosuchdevice"), std::string::npos) << error;
    EXPECT_FALSE(out.isOpen());
    const Bytes unit(kUnit, 0);
    // Queueing without an open device is refused, and the object stays usable: the same one is
    // opened successfully further down.
    EXPECT_EQ(out.queue(unit.data(), unit.size()), kxplatform::AudioOutResult::Refused);

    struct Case
    {
        const char *why;
        kxplatform::AudioOutFormat format;
        size_t unitBytes;
    };
    // Each row breaks one rule of the format or the unit size. In the stereo row a frame takes 4
    // bytes, so 962 bytes would be 240.5 frames. Every refusal must also fill in an error text.
    const Case cases[] = {
        {"8-bit samples", {8000, 1, 8}, kUnit}, {"no channels", {8000, 0, 16}, kUnit},
        {"rate 0", {0, 1, 16}, kUnit},          {"unit not a whole number of frames", {8000, 2, 16}, 962},
        {"unit of 0 bytes", {8000, 1, 16}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        error.clear();
        EXPECT_FALSE(out.open("default", c.format, c.unitBytes, 10, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(out.isOpen());
    }
    ASSERT_TRUE(out.open("default", {8000, 1, 16}, kUnit, 10, &error)) << error;
    EXPECT_FALSE(out.open("default", {8000, 1, 16}, kUnit, 10, &error)) << "open twice";
    // 962 bytes are more than the unit size given to open, and 3 bytes are not a whole number of
    // 2-byte frames; both are refused even though the device is open.
    EXPECT_EQ(out.queue(unit.data(), kUnit + 2), kxplatform::AudioOutResult::Refused);
    EXPECT_EQ(out.queue(unit.data(), 3), kxplatform::AudioOutResult::Refused);
}

TEST_F(AudioAlsa, PlayerPlaysTheDecodedSoundAfterOneSilentUnit)
{
    Bytes alaw;
    Bytes pcm;
    alawTone(8000, alaw, pcm);
    const std::string wav = dir.file("played.wav");
    kxplatform::setAudioOutDevice(wavDevice(wav));

    AudioRenderWrapper wrapper;
    // Full volume means a gain of 1, which keeps the samples unchanged so that the file can be
    // compared byte for byte. At the default of 50 they would be halved.
    wrapper.SetVolume(100);
    play(wrapper, framesOf(alaw, KX_AENC_G711A, 8000, 160, 2));
    ASSERT_TRUE(wrapper.player()->isDeviceOpen());
    wrapper.Stop();
    EXPECT_FALSE(wrapper.player()->isDeviceOpen());

    EXPECT_EQ(probeRateAndChannels(wav), "8000,1");
    // The player sends one unit of silence ahead of the sound. The 19200 bytes of PCM then follow
    // completely, as they fill whole units.
    Bytes expected(kUnit, 0);
    expected.insert(expected.end(), pcm.begin(), pcm.end());
    EXPECT_EQ(decodeToPcm(wav), expected);
}

TEST_F(AudioAlsa, RateChangeReopensTheDeviceAndKeepsTheVolume)
{
    Bytes alaw8;
    Bytes pcm8;
    Bytes alaw16;
    Bytes pcm16;
    alawTone(8000, alaw8, pcm8);
    alawTone(16000, alaw16, pcm16);
    // The two files read at the end show that %r is replaced by the sample rate, so the reopened
    // device writes to a file of its own instead of replacing the first.
    kxplatform::setAudioOutDevice(wavDevice(dir.file("rate-%r.wav")));

    AudioRenderWrapper wrapper;
    const std::vector<Bytes> frames8 = framesOf(alaw8, KX_AENC_G711A, 8000, 160, 2);
    // One frame creates the player but yields only 640 bytes, below the prebuffer threshold. The
    // volume set next therefore still applies to all of the sound.
    play(wrapper, {frames8.front()});
    // Set while the player exists: the restart below must not fall back to 50.
    wrapper.SetVolume(100);
    play(wrapper, std::vector<Bytes>(frames8.begin() + 1, frames8.end()));
    play(wrapper, framesOf(alaw16, KX_AENC_G711A, 16000, 320, 3));
    EXPECT_EQ(wrapper.GetVolume(), 100);
    wrapper.Stop();
    // Stop returns the wrapper to its defaults, volume 50 and not muted, whereas the restart
    // caused by the new rate kept 100.
    EXPECT_EQ(wrapper.GetVolume(), 50);
    EXPECT_EQ(wrapper.GetMute(), 0);

    EXPECT_EQ(probeRateAndChannels(dir.file("rate-8000.wav")), "8000,1");
    EXPECT_EQ(probeRateAndChannels(dir.file("rate-16000.wav")), "16000,1");
    Bytes expected8(kUnit, 0);
    expected8.insert(expected8.end(), pcm8.begin(), pcm8.end());
    // The device opened for the second rate starts with its own silent unit.
    Bytes expected16(kUnit, 0);
    expected16.insert(expected16.end(), pcm16.begin(), pcm16.end());
    EXPECT_EQ(decodeToPcm(dir.file("rate-8000.wav")), expected8);
    EXPECT_EQ(decodeToPcm(dir.file("rate-16000.wav")), expected16);
}

TEST_F(AudioAlsa, VolumeAndMuteShapeWhatIsPlayed)
{
    Bytes alaw;
    Bytes pcm;
    alawTone(8000, alaw, pcm);
    const std::string wav = dir.file("volume.wav");
    kxplatform::setAudioOutDevice(wavDevice(wav));
    // One pack of 480 bytes per frame: one unit of PCM each.
    const std::vector<Bytes> frames = framesOf(alaw, KX_AENC_G711A, 8000, 480, 1);

    struct Step
    {
        const char *why;
        int volume;      // -1000: leave
        int mute;        // -1: leave
        double expected; // gain heard
        int getVolume;
        int getMute;
    };
    // The first step only fills the prebuffer with 960 bytes; the second brings it to 1920 and
    // both units are heard at 0.5. The getters return the value as it was set, even 150 or -5,
    // while the gain is limited to the range 0 to 1. Mute silences the output but keeps the stored
    // volume.
    const Step steps[] = {
        {"the default volume 50", -1000, -1, 0.5, 50, 0},
        {"the first unit after the prebuffer", -1000, -1, 0.5, 50, 0},
        {"volume 150 plays at full scale", 150, -1, 1.0, 150, 0},
        {"volume -5 is silent", -5, -1, 0.0, -5, 0},
        {"muted at volume 80", 80, 1, 0.0, 80, 1},
        {"a volume change while muted stays silent", 60, -1, 0.0, 60, 1},
        {"unmuted: the stored volume again", -1000, 0, 0.6, 60, 0},
    };
    AudioRenderWrapper wrapper;
    size_t frame = 0;
    for (const Step &s : steps) {
        // The marker is -1000 because -5 is a volume that the test really sets.
        if (s.volume != -1000)
            wrapper.SetVolume(s.volume);
        if (s.mute >= 0)
            wrapper.SetMute(s.mute == 1);
        play(wrapper, {frames[frame++]});
        EXPECT_EQ(wrapper.GetVolume(), s.getVolume) << s.why;
        EXPECT_EQ(wrapper.GetMute(), s.getMute) << s.why;
    }
    wrapper.Stop();

    // Units: the silent one, the first two frames together once 1920 bytes were there, then one
    // frame per step.
    const Bytes played = decodeToPcm(wav);
    ASSERT_EQ(played.size(), kUnit * 8);
    EXPECT_EQ(unitAt(played, 0), Bytes(kUnit, 0));
    for (size_t u = 1; u < 8; ++u) {
        // Maps a played unit back to its step. Units 1 and 2 both went out during the second step
        // and use steps[1]; from there unit u belongs to steps[u - 1], up to unit 7 with steps[6].
        // The PCM index is one lower than the unit, because unit 0 is the silent one.
        const Step &s = steps[u == 1 ? 1 : u - 1];
        SCOPED_TRACE(s.why);
        // One sample step of tolerance allows for rounding at gains such as 0.6.
        EXPECT_LE(maxSampleDifference(unitAt(played, u), scaled(unitAt(pcm, u - 1), s.expected)), 1);
    }
}

// The render thread feeds frames while the caller's thread stops the sound and turns volume and
// mute; the sanitizer builds check that nothing races.
TEST_F(AudioAlsa, StopAndVolumeWhileFramesArrive)
{
    Bytes alaw;
    Bytes pcm;
    alawTone(8000, alaw, pcm);
    Bytes alaw16;
    Bytes pcm16;
    alawTone(16000, alaw16, pcm16);
    const std::vector<Bytes> frames8 = framesOf(alaw, KX_AENC_G711A, 8000, 160, 2);
    const std::vector<Bytes> frames16 = framesOf(alaw16, KX_AENC_G711A, 16000, 320, 1);

    AudioRenderWrapper wrapper;
    std::atomic<bool> fed{false};
    std::thread renderThread([&] {
        // Rounds 2 and 5 send 16 kHz frames, so the rate changes between rounds while the other
        // thread is stopping and adjusting the same wrapper.
        for (int round = 0; round < 6; ++round) {
            for (const Bytes &frame : round % 3 == 2 ? frames16 : frames8)
                update(wrapper, frame);
        }
        fed = true;
    });
    // The player appears with the first frames. Waiting for it lets the calls below meet a live
    // player and not an empty wrapper.
    EXPECT_TRUE(kxtest::eventually([&] { return wrapper.player() != nullptr; }, kWaitLimit));
    // Runs until the feeding thread sets the atomic flag, so the settings overlap with frames for
    // as long as any arrive. Volume goes through 0 to 100, mute flips each time and every tenth
    // pass stops the sound.
    for (int i = 0; !fed; ++i) {
        wrapper.SetVolume(i % 101);
        wrapper.SetMute(i % 2 == 0);
        if (i % 10 == 0)
            wrapper.Stop();
        wrapper.GetVolume();
        wrapper.GetMute();
    }
    // The join must come before the last Stop: a frame arriving after it could open the device
    // again and spoil the checks below.
    renderThread.join();
    wrapper.Stop();
    EXPECT_EQ(wrapper.GetVolume(), 50);
    EXPECT_EQ(wrapper.GetMute(), 0);
    // Stop closes the device but leaves the player object in place.
    ASSERT_NE(wrapper.player(), nullptr);
    EXPECT_FALSE(wrapper.player()->isDeviceOpen());
}

TEST_F(AudioAlsa, PlayerRetriesADeviceThatDidNotOpen)
{
    Bytes alaw;
    Bytes pcm;
    alawTone(8000, alaw, pcm);
    kxplatform::setAudioOutDevice("kxnosuchdevice");
    AudioPlay player;
    player.SetVolume(100);
    const std::vector<Bytes> frames = framesOf(alaw, KX_AENC_G711A, 8000, 480, 1);
    EXPECT_EQ(update(player, frames[0]), 0);
    // The second frame fills the prebuffer and releases two units, for which no device can be
    // opened. Update still answers 0, so the feeding side sees no error, while a direct PlayData
    // call reports -1.
    EXPECT_EQ(update(player, frames[1]), 0) << "units that cannot be played are dropped";
    EXPECT_FALSE(player.isDeviceOpen());
    EXPECT_EQ(player.PlayData(pcm.data(), int(kUnit)), -1);

    const std::string wav = dir.file("retry.wav");
    kxplatform::setAudioOutDevice(wavDevice(wav));
    // The next unit makes the player try again with the new device name, without a Stop or Start
    // in between.
    EXPECT_EQ(player.PlayData(pcm.data() + kUnit, int(kUnit)), 0);
    EXPECT_TRUE(player.isDeviceOpen());
    // The volume was set before any device was open, so it has to be applied when the opening
    // succeeds.
    EXPECT_DOUBLE_EQ(player.outputGain(), 1.0);
    ASSERT_TRUE(kxtest::eventually([&] { return player.pendingUnits() == 0; }, kWaitLimit));
    player.Stop();

    // Only the silent unit and the second PCM unit are expected; units from the failed attempts
    // must not turn up later.
    Bytes expected(kUnit, 0);
    expected.insert(expected.end(), pcm.begin() + kUnit, pcm.begin() + 2 * kUnit);
    EXPECT_EQ(decodeToPcm(wav), expected);
    EXPECT_EQ(player.PlayData(pcm.data(), int(kUnit) + 2), -1);
}

} // namespace
