// The record entry must keep the device layer's 28-byte layout: the day search copies entries as sent.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "playback/_recfile_info_t.h"

TEST(RecordSegment, RecordEntryReadsTheDeviceLayout)
{
    // A 28-byte entry as the device sends it: length, begin, end (year LE, month, day, hour, minute,
    // second, daylight mark), type, size.
    const unsigned char wire[28] = {
        28,   0,    0,    0,                   // length
        0xEA, 0x07, 12,   14,   10, 0,  5,  1, // 2026-12-14 10:00:05, DST1
        0xEA, 0x07, 12,   14,   11, 30, 59, 2, // 2026-12-14 11:30:59, DST2
        4,    0,    0,    0,                   // motion
        0x78, 0x56, 0x34, 0x12,                // size
    };
    RecordDetailRsp entry;
    std::memcpy(&entry, wire, sizeof wire);

    struct Case
    {
        const char *why;
        unsigned got;
        unsigned want;
    };
    const Case cases[] = {
        {"length", entry.length, 28},
        {"begin year", entry.begin.year, 2026},
        {"begin month", entry.begin.month, 12},
        {"begin day", entry.begin.day, 14},
        {"begin hour", entry.begin.hour, 10},
        {"begin second", entry.begin.second, 5},
        {"begin daylight mark", entry.begin.reserved, 1},
        {"end minute", entry.end.minute, 30},
        {"end second", entry.end.second, 59},
        {"end daylight mark", entry.end.reserved, 2},
        {"type", entry.type, 4},
        {"size", entry.size, 0x12345678u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(RecordSegment, NewSegmentHasNoDownloadState)
{
    const _recfile_info_t segment;
    EXPECT_EQ(segment.downloadState, 0);
    EXPECT_EQ(segment.downloadPercent, 0);
    EXPECT_EQ(segment.detail.begin.reserved, 0);
    EXPECT_EQ(segment.detail.end.reserved, 0);
}
