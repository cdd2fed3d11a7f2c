// CNetFilePlay: remote playback of a device's recordings. A stream player that paces every picture by
// its frame time, holds up to 1500 frames (800 for pictures of 1920 x 1080 and up) and tells the feeder
// when the queue has room again (message 1).
#pragma once
#include "stream/CNetStreamPlay.h"

namespace kxplay {

class CNetFilePlay : public CNetStreamPlay
{
public:
    CNetFilePlay();
};

} // namespace kxplay
