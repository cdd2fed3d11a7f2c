#pragma once
#include "media/MediaConfig.h"

#include <string>

namespace devsim {

/** How the device takes a talk. */
struct TalkConfig
{
    std::string dumpPath; // the audio received (sub-headers stripped) is appended here
    bool busy = false;    // refuse every talk with result 20
};

TalkConfig &talkConfig();
OptionResult parseTalkOption(const char *opt, const char *value, bool &takesValue);
const char *talkUsage();

} // namespace devsim
