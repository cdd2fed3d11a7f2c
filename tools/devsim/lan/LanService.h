#pragma once
#include "media/MediaConfig.h"

#include <cstdint>
#include <string>

namespace devsim {

/** The device's answers to LAN searches and settings changes on UDP. */
struct LanConfig
{
    std::string address; // empty: no UDP service; 0.0.0.0 also takes broadcasts
    uint16_t port = 9333;
    std::string mac = "00:11:22:33:44:55";
    std::string name = "devsim";
    uint32_t searchPayload = 448; // bytes of a search answer's payload (cut or zero-padded)
    bool wrongSeq = false;        // answer searches with another seq than the request's
    uint32_t answerDelayMs = 0;   // search answers go out this long after their request
};

LanConfig &lanConfig();
OptionResult parseLanOption(const char *opt, const char *value, bool &takesValue);
const char *lanUsage();

/** Binds the UDP socket and serves it on a thread of its own; false when the socket cannot be had.
 *  user and password are the account a settings change must name; mediaPort the TCP port reported. */
bool startLanService(const std::string &user, const std::string &password, uint16_t mediaPort);

} // namespace devsim
