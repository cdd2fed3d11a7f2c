#pragma once
#include <kxnet_wire.h>

#include <cstdint>
#include <string>

namespace devsim {

/** How the device answers a fresh connection. */
enum class Personality
{
    Plain,
    Scramble,
    Srp
};

struct Config
{
    uint16_t port = 0;
    std::string portFile;
    std::string user = "admin";
    std::string password;
    Personality personality = Personality::Plain;
    int refuse = -1;                 // >= 0: result code of every login with valid credentials
    bool badM2 = false;              // send a server proof that does not match
    uint32_t loginAnswerSize = 1232; // payload bytes of a successful login answer
    uint16_t deviceMark = kxnet::wire::kDeviceMark;
    bool silentHeartbeats = false;  // never answer heartbeats
    uint32_t dropAfterMessages = 0; // > 0: close a connection once it has read this many messages
    uint32_t dropAfterMs = 0;       // > 0: close a connection this long after it was accepted
    uint16_t pushResult = 0;        // result of push-parameter and save-password requests
    uint32_t loginDelayMs = 0;      // a login with credentials is answered this long after it arrived
    std::string loginHoldPath;      // when set, logins with credentials are answered once this file exists
    std::string loginLogPath;       // when set, each such login appends its begin and end lines here
};

/** Reads the command line; false (with a message on stderr) for an unknown or incomplete option, or after
 *  printing the help on stdout for --help (helpShown). The password comes from --password, --password-file
 *  or the environment variable DEVSIM_PASSWORD. */
bool parseConfig(int argc, char **argv, Config &config, bool &helpShown);

} // namespace devsim
