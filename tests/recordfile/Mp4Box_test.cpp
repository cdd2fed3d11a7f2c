/*
 * These tests check the MP4 box classes directly, without the recorder around them. Boxes are
 * built in memory or parsed from small files, and the tests then look at the bytes, sizes,
 * positions and track totals that result. The write test follows a file through two passes over
 * one box tree, with sample data put between them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "MediaFixtures.h"
#include "Mp4Boxes.h"
#include "mp4/atom_trak.h"
#include "mp4/mp4_atoms.h"

using namespace kxtest;
using namespace kxplay;

namespace {

// Builds a box of size, type, zero version and flags, and entry count, followed by 8 bytes for
// each pair of sample count and delta. Two entries give 16 + 16 = 32 bytes, with all numbers
// big-endian.
std::vector<uint8_t> sttsBox(const std::vector<std::pair<uint32_t, uint32_t>> &entries)
{
    std::vector<uint8_t> box(16 + 8 * entries.size());
    setBe32(box, 0, uint32_t(box.size()));
    std::memcpy(box.data() + 4, "stts", 4);
    setBe32(box, 12, uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        setBe32(box, 16 + 8 * i, entries[i].first);
        setBe32(box, 20 + 8 * i, entries[i].second);
    }
    return box;
}

} // namespace

// Each letter less 0x60 fills five bits, the first letter highest. For "und" that is 21, 14 and 4:
// 21504 + 448 + 4 = 21956, which is 0x55C4.
TEST(Mp4Box, LanguageCodePacksThreeLetters)
{
    EXPECT_EQ(ff_mov_iso639_to_lang("und"), 0x55C4);
    EXPECT_EQ(ff_mov_iso639_to_lang("eng"), (5 << 10) | (14 << 5) | 7);
    EXPECT_EQ(ff_mov_iso639_to_lang("UND"), -1) << "a letter below 0x60";
}

// A last delta far above the average of more than 100 samples before it counts as that average.
TEST(Mp4Box, SttsReadGivesCountAndDuration)
{
    // The second case meets every condition: 101 samples come before, the last entry holds one
    // sample, and its delta is 250 times the average, so the duration is 102 * 3600 = 367200. Each
    // later case breaks one condition and keeps the plain sum. A delta of exactly ten times the
    // average, 36000, still counts as it stands.
    struct Case
    {
        const char *why;
        std::vector<std::pair<uint32_t, uint32_t>> entries;
        int32_t samples;
        int64_t duration;
    } const cases[] = {
        {"plain", {{10, 3600}, {5, 1800}}, 15, 10 * 3600 + 5 * 1800},
        {"long last delta after many samples", {{101, 3600}, {1, 900000}}, 102, 102 * 3600},
        {"not after more than 100 samples", {{100, 3600}, {1, 900000}}, 101, 100 * 3600 + 900000},
        {"last entry not of one sample", {{101, 3600}, {2, 900000}}, 103, 101 * 3600 + 2 * 900000},
        {"last delta not ten times the average", {{101, 3600}, {1, 36000}}, 102, 101 * 3600 + 36000},
        {"only entry", {{1, 900000}}, 1, 900000},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = dir.file("stts.bin");
        writeFile(path, sttsBox(c.entries));
        mp4file file;
        ASSERT_EQ(file.open(path.c_str(), true), 0);
        atom_basic root(&file, "");
        atom_trak track(&file);
        // The table stands directly under the root with no boxes around it. The parser hangs the
        // box into the tree and adds its totals to the track passed alongside.
        ASSERT_EQ(parse_atoms(&file, int64_t(fileSize(path)), &root, &track), 0);
        EXPECT_EQ(track.m_sampleCount, c.samples);
        EXPECT_EQ(track.m_totalDuration, c.duration);
        auto *stts = static_cast<atom_stts *>(root.find_child_atom("stts"));
        ASSERT_TRUE(stts);
        // Only the track's total is corrected, so the table itself must still hold the long delta.
        EXPECT_EQ(stts->m_entries, c.entries) << "the stored entries keep their values";
        root.delete_child_atom();
    }
}

// The tree is moov with first and second below it, and inner below first. Going down before going
// across gives the order first, inner, second. inner is itself a "trak" but has no children, so
// its own search finds nothing.
TEST(Mp4Box, FindChildSearchesDescendantsInPreOrderButNeverItself)
{
    atom_basic root(nullptr, "");
    auto *moov = new atom_moov(nullptr);
    root.add_child(moov);
    auto *first = new atom_trak(nullptr, KXTrakVideo, 1);
    auto *second = new atom_trak(nullptr, KXTrakAudio, 2);
    moov->add_child(first);
    moov->add_child(second);
    auto *inner = new atom_trak(nullptr, KXTrakAudio, 3); // nested only to prove the search order
    first->add_child(inner);
    EXPECT_EQ(root.find_child_atom("trak"), first);
    EXPECT_EQ(first->find_child_atom("trak"), inner);
    EXPECT_EQ(inner->find_child_atom("trak"), nullptr);
    std::vector<atom_basic *> all;
    root.find_all_child_atom("trak", all);
    EXPECT_EQ(all, (std::vector<atom_basic *>{first, inner, second}));
    EXPECT_EQ(inner->parent(), first);
}

// Boxes written early ("ftyp", the "mdat" head) are skipped when the tree is written again at close.
TEST(Mp4Box, SecondWriteAppendsOnlyNewBoxes)
{
    TempDir dir;
    const std::string path = dir.file("tree.mp4");
    mp4file file;
    ASSERT_EQ(file.open(path.c_str(), false), 0);
    atom_basic root(&file, "");
    root.add_child(new atom_ftyp(&file, false));
    root.add_child(new atom_mdat(&file));
    ASSERT_EQ(root.write_to_file(), 0);
    // ftyp takes 28 bytes. The mdat atom writes 16: an empty free box of 8 and the mdat head of 8.
    EXPECT_EQ(file.ftell(), 28 + 16);
    const uint8_t sample[5] = {1, 2, 3, 4, 5};
    // The sample goes straight to the file and not through the tree. It fills bytes 44 to 48, so
    // the next box must start at 49.
    file.write(sample, sizeof sample);
    auto *moov = new atom_moov(&file);
    root.add_child(moov);
    auto *mvhd = new atom_mvhd(&file);
    moov->add_child(mvhd);
    root.write();
    // Sizes are brought up to date after the content is built, so that moov counts its child: 8 +
    // 108 = 116.
    root.update_size();
    ASSERT_EQ(root.write_to_file(), 0);
    file.close();

    const std::vector<uint8_t> bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 28u + 16u + 5u + 8u + 108u);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "ftyp");
    EXPECT_EQ(std::string(bytes.begin() + 32, bytes.begin() + 36), "free");
    EXPECT_EQ(std::string(bytes.begin() + 40, bytes.begin() + 44), "mdat");
    EXPECT_EQ(be32(bytes, 36), 0u) << "the muxer patches the mdat size, not the tree";
    EXPECT_EQ(be32(bytes, 28), 8u) << "the free box keeps its size";
    EXPECT_EQ(std::string(bytes.begin() + 53, bytes.begin() + 57), "moov");
    EXPECT_EQ(be32(bytes, 49), 116u);
    EXPECT_EQ(std::string(bytes.begin() + 61, bytes.begin() + 65), "mvhd");
    EXPECT_EQ(moov->file_position(), 49);
}

// The four type bytes may contain zeros, as in "ms" followed by a 16-bit format number, so they
// are compared with memcmp and not as strings. A codec code with no entry type of its own, here
// 27, gives four zero bytes.
TEST(Mp4Box, AudioSampleEntryFollowsTheCodecCode)
{
    struct Case
    {
        int codec;
        const char type[5];
        uint16_t version;
    } const cases[] = {
        {0, {'m', 's', 0x00, 0x01, 0}, 0}, {1, "alaw", 0},           {2, "ulaw", 0},
        {3, {'m', 's', 0x00, 0x61, 0}, 1}, {27, {0, 0, 0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codec);
        atom_trak track(nullptr, KXTrakAudio, 1);
        track.m_codec = c.codec;
        track.m_timescale = 8000;
        atom_audio entry(nullptr, &track);
        entry.write();
        const std::vector<uint8_t> &bytes = entry.own_bytes();
        ASSERT_EQ(bytes.size(), 36u);
        EXPECT_EQ(std::memcmp(bytes.data() + 4, c.type, 4), 0);
        // The version comes after the box head (8 bytes), the reserved bytes (6) and the data
        // reference index (2).
        EXPECT_EQ(bytes[16] << 8 | bytes[17], c.version);
        // The sample rate is a 16.16 fixed-point number, so 8000 is stored as 0x1F400000.
        EXPECT_EQ(be32(bytes, 32), 8000u << 16);
    }
}

// size() does not restore the position: after a seek to 300 the file stands at 0. A caller in the
// middle of a file must note its position first and seek back.
TEST(Mp4Box, FileSizeLeavesThePositionAtTheStart)
{
    TempDir dir;
    const std::string path = dir.file("f.bin");
    writeFile(path, std::vector<uint8_t>(1000, 7));
    mp4file file;
    // A null path and a file that cannot be opened give different codes, -1 and -2, and the same
    // object can be opened afterwards.
    EXPECT_EQ(file.open(nullptr, true), -1);
    EXPECT_EQ(file.open(dir.file("missing").c_str(), true), -2);
    ASSERT_EQ(file.open(path.c_str(), true), 0);
    ASSERT_EQ(file.fseek(300, SEEK_SET), 0);
    EXPECT_EQ(file.size(), 1000);
    EXPECT_EQ(file.ftell(), 0);
    file.close();
    uint8_t byte;
    EXPECT_EQ(file.read(&byte, 1), -2) << "closed";
    EXPECT_EQ(file.write(&byte, 1), -2);
}
