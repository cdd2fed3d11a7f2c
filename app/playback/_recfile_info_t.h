#pragma once

#include <QColor>

#include <cstdint>

#include "shell/DateTime.h"

/** One record entry as the device layer reports it: 28 bytes in this order. */
struct RecordDetailRsp
{
    uint32_t length = 0; ///< 28 when a day search builds it, 0 from local playback; nobody reads it
    DateTime begin;      ///< the eighth byte is the daylight-saving mark: 0 none, 1 or 2 a period
    DateTime end;
    uint32_t type = 0; ///< one value of the record-type set
    uint32_t size = 0; ///< bytes of the record file
};
static_assert(sizeof(RecordDetailRsp) == 28, "a record entry is 28 bytes");

/** One record segment: a record file (or the part of it inside the searched hours) of one channel and
 *  one day. A value; the timeline keeps copies per window. */
struct _recfile_info_t
{
    int32_t downloadState = 0;   ///< 0 not chosen, 1 waiting, 2 downloading, 3 downloaded
    int32_t fileIndex = 0;       ///< "index" of the day search; downloads ask for it
    int32_t downloadPercent = 0; ///< 0 to 100
    QColor fillColor;            ///< the colour the timeline draws the segment in
    RecordDetailRsp detail;
};
