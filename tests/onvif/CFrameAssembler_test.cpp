// Frame assembly: which units make a frame (one per picture, whatever its slices), what the head says,
// and what happens around the first key frame, the 4 MiB bound and audio between video units.
#include "stream/CFrameAssembler.h"
#include "support/SpsWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

using kxonvif::CFrameAssembler;
using Result = CFrameAssembler::Result;
using Bytes = std::vector<uint8_t>;

uint32_t U32(const Bytes &f, size_t at)
{
    // Puts the number together byte by byte, lowest first, so the check does not depend on the
    // byte order of the machine running the test.
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}
uint16_t U16(const Bytes &f, size_t at)
{
    return uint16_t(f[at] | f[at + 1] << 8);
}
uint64_t U64(const Bytes &f, size_t at)
{
    return uint64_t(U32(f, at)) | uint64_t(U32(f, at + 4)) << 32;
}

const Bytes kSps264 = kxtest::MakeH264Sps(kxtest::H264Sps{}); // 1920x1080
// The low five bits of the first byte give the H.264 unit type: 0x68 is 8, a picture parameter
// set, and 0x06 below is 6, an SEI.
const Bytes kPps264{0x68, 0xEE, 0x3C, 0x80};
const Bytes kSei264{0x06, 0x05, 0x01, 0x80};
const Bytes kIdr264{0x65, 0x88, 0x84, 0x00, 0x21};   // first_mb_in_slice 0: opens a picture
// Type 1, a slice of a non-key picture. The top bit of 0x9A is set, which codes first_mb_in_slice
// 0, so this unit opens a picture.
const Bytes kSlice264{0x41, 0x9A, 0x02};
const Bytes kIdrMore264{0x65, 0x5C, 0x84, 0x00};      // first_mb_in_slice 1 (ue 010): a later slice
const Bytes kSliceMore264{0x41, 0x22, 0x9A};          // first_mb_in_slice 3 (ue 00100)

// One stream's assembler with the frames and results it gave.
struct Feeder
{
    CFrameAssembler assembler;
    std::vector<Bytes> frames;
    std::vector<Result> results;
    CFrameAssembler::Video codec = CFrameAssembler::Video::H264;

    Result video(const Bytes &nal, uint64_t timeUs = 0)
    {
        // The same 352, 288 and 0 go into each call, yet no test expects 352x288 in a head: the
        // sizes checked come from an SPS or from setEncoderSettings.
        return keep(assembler.videoNal(codec, nal.data(), nal.size(), timeUs, 352, 288, 0, m_out));
    }
    // The demuxer's packet (one picture) ended.
    Result end() { return keep(assembler.endOfPicture(codec, 352, 288, 0, m_out)); }
    // One packet: its units, then its end; the result of the end.
    Result picture(std::initializer_list<Bytes> nals, uint64_t timeUs = 0)
    {
        for (const Bytes &nal : nals)
            video(nal, timeUs);
        // Results of the single units are only kept in results; a test that cares about one of
        // them calls video itself.
        return end();
    }

private:
    Result keep(Result r)
    {
        results.push_back(r);
        // m_out is handed to the assembler again on the next call, so a finished frame is copied
        // out at once. For other results its content is not looked at.
        if (r == Result::Frame)
            frames.push_back(m_out);
        return r;
    }
    Bytes m_out;
};

// An H.265 unit; a slice is the first of its picture (first_slice_segment_in_pic_flag set).
Bytes Hevc(int type, size_t size = 6)
{
    // The filling 0xDA has its top bit set. In the third byte, right after the two-byte unit
    // header, that bit is first_slice_segment_in_pic_flag.
    Bytes nal(size, 0xDA);
    // H.265 keeps the unit type in bits 1 to 6 of the first byte: type 19 becomes 0x26.
    nal[0] = uint8_t(type << 1);
    nal[1] = 1;
    return nal;
}

TEST(FrameAssembler, H264KeyFrameCarriesItsParameterSetsAndTheHead)
{
    Feeder f;
    // The size differs from the SPS on purpose, so the head shows which source won; the rate 15
    // has no rival and has to appear.
    f.assembler.setEncoderSettings(704, 576, 15);
    for (const Bytes &nal : {kSps264, kPps264, kSei264})
        EXPECT_EQ(f.video(nal, 1700000000400000ull), Result::Kept);
    // The slice comes half a second after the other units. 0.4 s rounds down and 0.9 s rounds up,
    // so a head that took the slice's time would be a whole second off.
    EXPECT_EQ(f.video(kIdr264, 1700000000900000ull), Result::Kept);
    EXPECT_EQ(f.end(), Result::Frame);
    EXPECT_EQ(f.picture({kSlice264}), Result::Frame);
    ASSERT_EQ(f.frames.size(), 2u);

    const Bytes &key = f.frames[0];
    const Bytes payload = kxtest::AnnexB({kSps264, kPps264, kSei264, kIdr264});
    // The head takes 40 bytes and is not counted in its own size field at offset 12, which covers
    // the payload with its start codes.
    ASSERT_EQ(key.size(), 40 + payload.size());
    EXPECT_EQ(std::memcmp(key.data(), "KXFm", 4), 0);
    EXPECT_EQ(key[4], 'I');
    EXPECT_EQ(key[5], 1);
    EXPECT_EQ(key[6], 0);
    EXPECT_EQ(key[7], 0);
    EXPECT_EQ(U32(key, 8), 1u);
    EXPECT_EQ(U32(key, 12), payload.size());
    EXPECT_EQ(U64(key, 16), U64(key, 24));
    EXPECT_EQ(U64(key, 16), CFrameAssembler::frameTime(1700000000400000ull)) << "the picture's first unit's";
    EXPECT_EQ(U16(key, 32), 1920) << "the SPS size replaces the encoder settings";
    EXPECT_EQ(U16(key, 34), 1080);
    EXPECT_EQ(key[36], 15) << "no SDP rate: the encoder's";
    EXPECT_EQ(key[37], 1);
    EXPECT_EQ(U16(key, 38), 0);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), key.begin() + 40));

    EXPECT_EQ(f.frames[1][4], 'P');
    EXPECT_EQ(U32(f.frames[1], 8), 2u);
}

TEST(FrameAssembler, FrameTimeIsLocalWallClockInWholeSeconds)
{
    // Under a zone east of UTC the local clock reads ahead: the head carries it as if it were UTC.
    const time_t s = 1700000000;
    struct tm utc = {};
    gmtime_r(&s, &utc);
    // gmtime_r gives the UTC fields and mktime reads them as local time. One hour east of UTC that
    // yields s - 3600, so the offset is +3600.
    const int64_t offset = int64_t(s) - int64_t(mktime(&utc));
    // Half a second is the rounding limit: 499,999 microseconds fall back to the second s, while
    // 500,000 move on to s + 1.
    EXPECT_EQ(CFrameAssembler::frameTime(uint64_t(s) * 1000000 + 499999), uint64_t((s + offset) * 1000000));
    EXPECT_EQ(CFrameAssembler::frameTime(uint64_t(s) * 1000000 + 500000), uint64_t((s + 1 + offset) * 1000000));
}

TEST(FrameAssembler, PicturesBeforeTheFirstKeyFrameAreDroppedWithWhatWaited)
{
    Feeder f;
    // The SEI waits for a slice, and that slice is dropped for want of a key frame. The SEI has to
    // go with it, or it would turn up in front of the SPS in the first frame.
    EXPECT_EQ(f.picture({kSei264, kSlice264}), Result::Discarded);
    EXPECT_EQ(f.picture({kSlice264}), Result::Discarded);
    EXPECT_EQ(f.picture({kSps264, kPps264, kIdr264}), Result::Frame);
    ASSERT_EQ(f.frames.size(), 1u);
    const Bytes expected = kxtest::AnnexB({kSps264, kPps264, kIdr264});
    EXPECT_EQ(Bytes(f.frames[0].begin() + 40, f.frames[0].end()), expected);
    EXPECT_EQ(U32(f.frames[0], 8), 1u) << "discarded pictures take no number";
}

TEST(FrameAssembler, EverySliceOfAPictureGoesInOneFrame)
{
    // Whether the source ends each picture (the demuxer's packets) or not, the slices of one picture stay
    // together and a unit that opens the next picture completes the one before.
    struct Case
    {
        const char *why;
        bool packetEnds;
    };
    for (const Case &c : {Case{"packets of one picture", true}, Case{"units only", false}}) {
        SCOPED_TRACE(c.why);
        Feeder f;
        // The third and fourth pictures begin with an SEI or an SPS. Without packet ends, these
        // units still have to go with the slice after them and not with the picture before.
        const std::vector<std::vector<Bytes>> pictures = {
            {kSps264, kPps264, kIdr264, kIdrMore264, kIdrMore264},
            {kSlice264, kSliceMore264, kSliceMore264},
            {kSei264, kSlice264, kSliceMore264},
            {kSps264, kPps264, kIdr264, kIdrMore264},
        };
        for (const auto &units : pictures) {
            for (const Bytes &nal : units)
                f.video(nal);
            if (c.packetEnds)
                f.end();
        }
        // With packet ends the fourth frame is already out and this slice is merely gathered; with
        // units only, it is what completes the fourth. Both ways four frames exist at this point.
        f.video(kSlice264); // opens a fifth picture: the fourth is whole
        ASSERT_EQ(f.frames.size(), 4u);
        const char types[] = {'I', 'P', 'P', 'I'};
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(f.frames[i][4], types[i]);
            // Key and other frames share one count that starts at 1.
            EXPECT_EQ(U32(f.frames[i], 8), i + 1);
            const Bytes payload = kxtest::AnnexB(pictures[i]);
            EXPECT_EQ(Bytes(f.frames[i].begin() + 40, f.frames[i].end()), payload);
            EXPECT_EQ(U32(f.frames[i], 12), payload.size());
        }
        // The fifth picture is still open in both cases, so the first end completes it and the
        // second finds nothing.
        EXPECT_EQ(f.end(), Result::Frame);
        EXPECT_EQ(f.end(), Result::Kept) << "nothing gathered: no empty frame";
    }
}

TEST(FrameAssembler, FirstKeyFrameWithoutReadableSpsFailsUntilOneCan)
{
    Feeder f;
    // The IDR needs a picture size, and neither an SPS nor encoder settings supply one here.
    EXPECT_EQ(f.picture({kPps264, kIdr264}), Result::Failed);
    // The failed key frame does not count as the first one, so a following picture is still
    // dropped.
    EXPECT_EQ(f.picture({kSlice264}), Result::Discarded);
    EXPECT_EQ(f.picture({kSps264, kPps264, kIdr264}), Result::Frame);
    EXPECT_EQ(Bytes(f.frames[0].begin() + 40, f.frames[0].end()), kxtest::AnnexB({kSps264, kPps264, kIdr264}))
        << "the failed frame left nothing behind";
}

TEST(FrameAssembler, DescriptionParameterSetsOpenTheFirstKeyFrameOnly)
{
    Feeder f;
    const Bytes config = kxtest::AnnexB({kSps264, kPps264});
    // The sets come from outside the stream, as one block with start codes, and no unit fed below
    // contains them.
    f.assembler.setParameterSets(config.data(), config.size());
    f.picture({kIdr264, kIdrMore264});
    f.picture({kSlice264});
    f.picture({kIdr264});
    ASSERT_EQ(f.frames.size(), 3u);
    EXPECT_EQ(Bytes(f.frames[0].begin() + 40, f.frames[0].end()),
              kxtest::AnnexB({kSps264, kPps264, kIdr264, kIdrMore264}));
    // The later key frame has only its own slice: 40 bytes of head, 4 of start code and 5 of unit.
    // The sets are not repeated.
    EXPECT_EQ(f.frames[2].size(), 40 + 4 + kIdr264.size());
}

TEST(FrameAssembler, H265UnitKindsMakeKeyOtherWaitingOrSkippedUnits)
{
    const Bytes sps = kxtest::MakeH265Sps(1280, 720);
    struct Case
    {
        const char *why;
        int type;
        Result result; // of the unit's packet
        char frameType;
    };
    const Case cases[] = {
        {"IDR_W_RADL", 19, Result::Frame, 'I'},
        {"IDR_N_LP", 20, Result::Frame, 'I'},
        {"CRA", 21, Result::Frame, 'I'},
        {"BLA_W_LP", 16, Result::Frame, 'I'},
        {"TRAIL_N", 0, Result::Frame, 'P'},
        {"TRAIL_R", 1, Result::Frame, 'P'},
        {"RASL_R", 9, Result::Frame, 'P'},
        {"VPS waits", 32, Result::Kept, 0},
        {"prefix SEI waits", 39, Result::Kept, 0},
        {"access unit delimiter skipped", 35, Result::Skipped, 0},
        {"end of sequence skipped", 36, Result::Skipped, 0},
        {"filler skipped", 38, Result::Skipped, 0},
        {"suffix SEI skipped", 40, Result::Skipped, 0},
        {"reserved VCL type", 12, Result::Failed, 0},
        {"reserved non-VCL type", 41, Result::Failed, 0},
        {"unspecified type", 50, Result::Failed, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        Feeder f;
        f.codec = CFrameAssembler::Video::H265;
        // Each case starts after an accepted key frame; otherwise the 'P' cases would be discarded
        // and prove nothing about the unit type.
        ASSERT_EQ(f.picture({sps, Hevc(19)}), Result::Frame);
        // A slice is only Kept at this point, because its frame comes out at the end of the
        // picture. Skipped and Failed are reported by the unit itself.
        const Result unit = f.video(Hevc(c.type));
        if (c.result == Result::Failed || c.result == Result::Skipped)
            EXPECT_EQ(unit, c.result);
        else
            EXPECT_EQ(unit, Result::Kept);
        // A unit that waits, is skipped or fails opens no picture, so the end has nothing to
        // complete and answers Kept.
        EXPECT_EQ(f.end(), c.frameType ? Result::Frame : Result::Kept);
        if (c.frameType) {
            ASSERT_EQ(f.frames.size(), 2u);
            EXPECT_EQ(f.frames[1][4], c.frameType);
            // The codec byte is 7 for H.265, where the H.264 test above expects 1.
            EXPECT_EQ(f.frames[1][5], 7);
            EXPECT_EQ(U16(f.frames[1], 32), 1280);
            EXPECT_EQ(U16(f.frames[1], 34), 720);
            EXPECT_EQ(f.frames[1][36], 25) << "no rate anywhere: 25";
        }
        // Whatever happened, a following picture makes a frame of its own units and what waited for it.
        EXPECT_EQ(f.picture({Hevc(1)}), Result::Frame);
        EXPECT_EQ(f.frames.back()[4], 'P');
        // A waiting unit adds its 4-byte start code and 6 bytes to the next frame, which then has
        // 60 bytes instead of 50. After a skipped or failed unit nothing is added, and after a
        // frame nothing is left over.
        const size_t waited = c.result == Result::Kept ? 4 + 6 : 0;
        EXPECT_EQ(f.frames.back().size(), 40 + waited + 4 + 6);
    }
}

TEST(FrameAssembler, H265SliceSegmentsOfOnePictureStayTogether)
{
    Feeder f;
    f.codec = CFrameAssembler::Video::H265;
    auto first = [](int type, size_t size = 6) { return Hevc(type, size); };
    auto segment = [](int type, size_t size = 6) {
        Bytes nal = Hevc(type, size);
        // 0x5A differs from the 0xDA filling in the top bit alone, so only the flag changes.
        nal[2] = 0x5A; // first_slice_segment_in_pic_flag 0: a later segment
        return nal;
    };
    const Bytes later = segment(1);
    const Bytes sps = kxtest::MakeH265Sps(1280, 720);
    f.video(sps);
    f.video(first(19));
    // Eight bytes instead of six, so the payload check would notice this segment missing or
    // swapped with the first.
    f.video(segment(19, 8));
    // The delimiter alone gives Skipped in the test above, but here a picture is open and it
    // completes that picture. It is part of neither payload.
    EXPECT_EQ(f.video(Hevc(35)), Result::Frame) << "a delimiter opens the next picture";
    f.video(first(1));
    f.video(later);
    f.video(Hevc(40)); // suffix SEI: skipped, the picture goes on
    f.video(later);
    // No end is called in this test: the flag of this slice alone completes the second picture.
    // The third stays open, hence two frames.
    EXPECT_EQ(f.video(first(1)), Result::Frame);
    ASSERT_EQ(f.frames.size(), 2u);
    EXPECT_EQ(Bytes(f.frames[0].begin() + 40, f.frames[0].end()), kxtest::AnnexB({sps, first(19), segment(19, 8)}));
    EXPECT_EQ(Bytes(f.frames[1].begin() + 40, f.frames[1].end()), kxtest::AnnexB({first(1), later, later}));
}

TEST(FrameAssembler, H265KeyFrameWithoutSpsNeedsAKnownSize)
{
    Feeder unknown;
    unknown.codec = CFrameAssembler::Video::H265;
    // Fails although Feeder passes 352x288 along: those numbers do not count as a known size.
    EXPECT_EQ(unknown.picture({Hevc(19)}), Result::Failed);

    Feeder known;
    known.codec = CFrameAssembler::Video::H265;
    // With settings given, the same lone IDR makes a frame, and the rate 12 is used instead of the
    // 25 that stands in when there is none.
    known.assembler.setEncoderSettings(704, 576, 12);
    ASSERT_EQ(known.picture({Hevc(19)}), Result::Frame);
    EXPECT_EQ(U16(known.frames[0], 32), 704);
    EXPECT_EQ(U16(known.frames[0], 34), 576);
    EXPECT_EQ(known.frames[0][36], 12);
}

TEST(FrameAssembler, UnitBeyondFourMegabytesDropsThePartialFrame)
{
    Feeder f;
    for (const Bytes &nal : {kSps264, kPps264, kIdr264})
        f.video(nal);
    // One such unit fits under the 4 MiB bound together with the small ones before it; a second
    // would bring the picture to more than 6 MiB.
    Bytes big(3 * 1024 * 1024, 0x11);
    // The next byte, 0x11, begins with three zero bits and codes first_mb_in_slice 7, so the unit
    // continues the open picture instead of starting a new one.
    big[0] = 0x65; // an IDR slice that goes on the picture
    EXPECT_EQ(f.video(big), Result::Kept) << "3 MiB still fits";
    EXPECT_EQ(f.video(big), Result::Failed);
    // After the overflow the remaining slices are passed over until a new picture opens, because a
    // frame made from them would lack its beginning.
    EXPECT_EQ(f.video(kIdrMore264), Result::Skipped) << "the rest of the broken picture";
    EXPECT_EQ(f.end(), Result::Kept) << "nothing left to complete";
    // The broken picture was the first key frame, and it never came out, so the assembler still
    // waits for one.
    EXPECT_EQ(f.picture({kSlice264}), Result::Discarded) << "no key frame was accepted";
    EXPECT_EQ(f.picture({kSps264, kPps264, kIdr264}), Result::Frame);
    EXPECT_EQ(f.frames.back().size(), 40 + 4 * 3 + kSps264.size() + kPps264.size() + kIdr264.size())
        << "the next units start a new frame";
    // The dropped picture used up no number.
    EXPECT_EQ(U32(f.frames.back(), 8), 1u);
}

TEST(FrameAssembler, AudioFramesHaveTheirOwnBufferAndTheLastVideoNumber)
{
    struct Case
    {
        const char *name;
        uint8_t codec;
    };
    const Case cases[] = {{"PCMA", 1},     {"PCMU", 2},     {"DVI4", 3},     {"G726-16", 4}, {"G726-24", 5},
                          {"G726-32", 6},  {"G726-40", 7},  {"GSM", 27},     {"G722", 30},   {"MPEG4-GENERIC", 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Feeder f;
        f.picture({kSps264, kPps264, kIdr264});
        // This SPS is left inside the assembler on purpose. Audio written through the same store
        // would destroy it, which the last check of the loop would show.
        f.video(kSps264); // waits for the next slice while audio comes in between
        const Bytes samples(160, 0xD5);
        Bytes audio;
        f.assembler.audio(c.name, samples.data(), samples.size(), 5000000, audio, false);
        // The same 40-byte head as for video, followed by the 160 sample bytes.
        ASSERT_EQ(audio.size(), 200u);
        EXPECT_EQ(std::memcmp(audio.data(), "KXFm", 4), 0);
        EXPECT_EQ(audio[4], 'A');
        EXPECT_EQ(audio[5], c.codec);
        // Audio takes the number of the last video frame, here the key frame with number 1.
        EXPECT_EQ(U32(audio, 8), 1u);
        EXPECT_EQ(U32(audio, 12), 160u);
        // From offset 32 on, the audio head differs from the video one: a 32-bit number stands
        // where video has width and height.
        EXPECT_EQ(U32(audio, 32), 8000u);
        EXPECT_EQ(audio[36], 1);
        EXPECT_EQ(audio[37], 16);
        EXPECT_EQ(U16(audio, 38), 160);
        EXPECT_EQ(Bytes(audio.begin() + 40, audio.end()), samples);
        f.picture({kSlice264});
        EXPECT_EQ(f.frames.back().size(), 40 + 4 + kSps264.size() + 4 + kSlice264.size())
            << "the unit waiting before the audio frame is still there";
    }
}

TEST(FrameAssembler, G726FromRtpIsRepackedForThePlayer)
{
    // Right-justified (first code word in the low bits) to left-justified (first in the high bits).
    struct Case
    {
        int bits;
        Bytes rtp, player;
    };
    const Case cases[] = {
        {4, {0x21, 0x43}, {0x12, 0x34}},
        {2, {0xE4}, {0x1B}},                   // codes 0,1,2,3
        {3, {0x88, 0xC6, 0xFA}, {0x05, 0x39, 0x77}}, // codes 0..7
        {5, {0x41, 0x0C, 0x52, 0xCC, 0x41}, {0x08, 0x86, 0x42, 0x98, 0xE8}}, // codes 1,2,3,4,5,6,7,8
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        // Repacking works in place and keeps the length, so the case's input is copied first.
        Bytes bytes = c.rtp;
        // With 4 bits, 0x21 holds code 1 in its low half and 2 in its high half, and becomes 0x12.
        // With 3 or 5 bits codes run across byte borders, so those cases use eight codes, which
        // fill 3 or 5 whole bytes.
        CFrameAssembler::repackG726(bytes.data(), bytes.size(), c.bits);
        EXPECT_EQ(bytes, c.player);
    }
    CFrameAssembler assembler;
    Bytes out;
    const Bytes rtp{0x21, 0x43};
    // The last argument decides whether the samples are repacked. No video has been fed here, and
    // audio still makes a frame.
    assembler.audio("G726-32", rtp.data(), rtp.size(), 0, out, true);
    EXPECT_EQ(Bytes(out.begin() + 40, out.end()), (Bytes{0x12, 0x34}));
    // The same buffer is passed again and must then hold this frame alone, not both.
    assembler.audio("G726-32", rtp.data(), rtp.size(), 0, out, false);
    EXPECT_EQ(Bytes(out.begin() + 40, out.end()), rtp) << "already left-justified (AAL2) stays";
}

} // namespace
