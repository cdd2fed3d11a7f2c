#pragma once
#include "core/Wire.h"
#include "media/MediaConfig.h"

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

class Connection;

/** What kind of device the login answer describes, and the status reports it sends after a login. */
struct DeviceProfile
{
    int kind = -1; // 3 NVR, 4 IPC, 6 HDVR in bits 8-11 of the login answer's type word; -1 leaves them 0
    struct Patch
    {
        uint32_t offset;
        std::vector<uint8_t> bytes;
    };
    std::vector<Patch> devinfo; // written over the login answer, in order
    struct ChannelCaps
    {
        uint32_t channel;
        int8_t state;
        int8_t mode;
        uint32_t abilities;
        uint32_t abilitiesEx;
    };
    std::vector<ChannelCaps> channelCaps; // per-channel fields of the 611 records, later ones win
    std::string reportsPath;    // lines "DELAY_MS TYPE HEX": reports pushed after each login
    std::string requestLogPath; // every request after a login: "MAIN SUB HEX" ("-" for no payload)
};

DeviceProfile &deviceProfile();
OptionResult parseDeviceOption(const char *opt, const char *value, bool &takesValue);
const char *deviceUsage();

/** Writes kind, channel count, rights and the --devinfo patches into a login answer. */
void applyDeviceProfile(std::vector<uint8_t> &answer);
/** After a successful login on conn: the request log starts, the channel alarms and the reports file are
 *  pushed. */
void onLoggedIn(Connection &conn);
/** Appends msg to the request log, if there is one. */
void logRequest(const Message &msg);
/** Appends "# note" to the request log, if there is one: what the device made of a request it refused. */
void logRequestNote(const std::string &note);

} // namespace devsim
