// IStreamRecorder: what a stream player asks of local recording and picture capture. The player calls
// it at fixed points of its frame path; a player without a recorder records and captures nothing.
#pragma once
#include "kxplay.h"

#include <cstdint>

namespace kxplay {

class IStreamRecorder
{
public:
    virtual ~IStreamRecorder() = default;

    /** Recording runs and takes frames as they arrive. Called with the player's queue lock held. */
    virtual bool RecordsAtInput() const = 0;
    /** Recording runs and takes frames as the decode task takes them from the queue. Queue lock held. */
    virtual bool RecordsAtOutput() const = 0;
    /** Writes one frame (head and payload); null is ignored. Queue lock held. */
    virtual void WriteFrame(const __KX_FRAME_S__ *frame) = 0;
    /** Offered each decoded picture before the player keeps it; true when it took the picture (a
     *  capture callback is set): the player then keeps and shows nothing. The planes are borrowed until
     *  return. Called on the decode task without the queue lock. */
    virtual bool TakeDecodedPicture(const __KX_FRAME_S__ &head, const __KX_DEC_FRAME_S__ &picture) = 0;
    /** The player was reset: split size, written count, names and special information are forgotten;
     *  a running recording (file and flag) stays. Queue lock held. */
    virtual void OnPlayerReset() = 0;
    /** Time range of the open record file (microseconds); false when none is open. Queue lock held. */
    virtual bool FileTimeRange(uint64_t &begin, uint64_t &end) = 0;

    /** The player's recording and capture operations, forwarded unchanged; each takes the queue lock
     *  itself (never called with it held). Results as the player's; -1 (not taken) by default. */
    virtual int StartlocalrecordFile(const KXFILE_INFO *) { return -1; }
    virtual int StartlocalrecordFileEx(const KXFILE_INFO_EX *) { return -1; }
    virtual int StopLocalRecord(uint64_t &, uint64_t &) { return -1; }
    virtual int SwitchRecordFile(const char *, int) { return -1; }
    virtual int CapturePicture(const char *) { return -1; }
    virtual int CapturePictureBuf(KXPlayCaptureBufCallback, void *, int) { return -1; }
    virtual int SetCapturePictureCallback(KXPlayCapturePictureCallback, void *, int) { return -1; }
};

} // namespace kxplay
