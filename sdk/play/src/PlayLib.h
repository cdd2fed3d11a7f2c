// Library-wide state of the player: one per process, set by the library calls and read by instances.
#pragma once
#include <cstdint>

namespace kxplay {

class PlayLib
{
public:
    static constexpr int kNoHardwareDecodeLimit = 2147483647;
    static constexpr int kClearShortageCount = 1;

    /** Keeps the application and draw types. FFmpeg 5 registers its codecs by itself, so the
     *  decoders and the picture loader need no preparation here. */
    static void init(int appType, int drawType);
    /** Destroys the process-wide timer manager; pending timers are dropped without a call. */
    static void deinit();

    /** 4: the desktop renderer; 1: smaller live queues and a single-threaded H.265 kit. */
    static int appType();
    /** Stored only. */
    static int drawType();

    /** Stores n (negative: 0) and returns the stored value. */
    static int setMaxHardwareDecodeNumber(int n);
    static int maxHardwareDecodeNumber();

    /** Counts one resource shortage (a frame copy, decoder or picture that could not be made). */
    static void addShortage();
    /** Shortages counted since the last reset; while not 0 stream instances stop decoding for display. */
    static uint64_t shortageCount();
    static void resetShortageCount();
    /** Marks the shortage as reported. True only for the first caller since the flag was cleared:
     *  that caller sends message 21. */
    static bool markShortageReported();
    /** Bit 0 (kClearShortageCount) resets the counter; the reported flag is always cleared. */
    static void clearFlag(int bits);
};

} // namespace kxplay
