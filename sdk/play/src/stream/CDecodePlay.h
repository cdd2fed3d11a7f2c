// CDecodePlay: a stream player that decodes without a window; its pictures go to the picture or
// capture callbacks. Paced by frame times, up to 1500 frames queued.
#pragma once
#include "stream/CNetStreamPlay.h"

namespace kxplay {

class CDecodePlay : public CNetStreamPlay
{
public:
    CDecodePlay();
};

} // namespace kxplay
