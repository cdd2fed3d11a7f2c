#pragma once
#include <cstdint>
#include <string>

namespace devsim {

enum class OptionResult;

/** Knobs of the transfers: downloads, thumbnails, upgrade, snapshot, pictures, timing, export and import. */
struct TransferConfig
{
    uint16_t downloadRefuse = 0;     // non-zero: the result of every download request
    uint64_t downloadCloseAfter = 0; // non-zero: a download connection closes (orderly) after this many bytes
    uint32_t downloadCloseTimes = 1; // ... this many connections in all
    uint64_t downloadResetAfter = 0; // non-zero: the first download connection is reset after this many bytes
    uint32_t downloadFilePauseMs = 0;  // a pause after each file's end notice
    uint32_t downloadFrameDelayMs = 0; // a pause after each frame, so a download lasts long enough to stop
    uint16_t thumbRefuse = 0;          // non-zero: the result of every thumbnail request
    uint32_t thumbCloseAfter = 0; // non-zero: the first thumbnail connection closes after this many entries
    int thumbPictureType = -1;    // >= 0: the picture type of every information block
    uint32_t thumbNoPictureEvery = 0;  // non-zero: every Nth entry announces no picture
    uint32_t upgradeMask = 0xFFFFFFFF; // the part mask the device asks for
    uint16_t upgradeResult = 0;        // the result of every upgrade opening
    std::string upgradeDump;           // where the received image is written
    std::string upgradeDumpDir;        // where each camera's image is written, as ch<N>.bin
    std::string upgradeFlash;          // "drop" or "silent": how the device ends while it writes its flash
    uint16_t captureRefuse = 0;        // non-zero: the result of every snapshot request
    int64_t captureLength = -1;        // >= 0: the picture length the snapshot answer claims
    uint16_t pictureRefuse = 0;        // non-zero: the result of every picture request
    bool timingSilent = false;         // never answer a timing request
    uint16_t exportResult = 0;         // the result of every export or import opening
    int64_t exportLength = -1;         // >= 0: the data length an export block claims
    int downloadRefuseChannel = -1;    // >= 0: downloads of this channel are refused (the others run)
};

TransferConfig &transferConfig();

/** --download-refuse R, --download-close-after BYTES, --download-close-times N, --download-reset-after
 *  BYTES, --download-file-pause-ms MS, --download-frame-delay-ms MS, --thumb-refuse R,
 *  --thumb-close-after N, --thumb-picture-type T, --thumb-no-picture-every N,
 *  --upgrade-mask M, --upgrade-result R, --upgrade-dump FILE, --upgrade-dump-dir DIR,
 *  --upgrade-flash drop|silent, --capture-refuse R, --capture-length N,
 *  --picture-refuse R, --timing-silent, --export-result R, --export-length N, --download-refuse-channel CH.
 */
OptionResult parseTransferOption(const char *opt, const char *value, bool &takesValue);
const char *transferUsage();

} // namespace devsim
