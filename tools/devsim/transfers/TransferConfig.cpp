/*
 * Turns the command line's transfer options into one process-wide TransferConfig. The caller hands
 * parseTransferOption one option at a time with the text that follows it, and learns whether the
 * option was taken, was malformed or belongs to someone else. Numbers go through one range-checked
 * parser before they reach a field. The upgrade handlers read the same object through
 * transferConfig() without a lock, so parsing has to be over before connections are served.
 */
#include "transfers/TransferConfig.h"

#include "media/MediaConfig.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace devsim {
namespace {

// Base 0 lets strtoull choose the radix from the prefix, so 16, 0x10 and 020 all give 16. Empty
// text, trailing characters such as "10k", overflow and values above max return false and leave
// out untouched.
bool number(const char *text, uint64_t max, uint64_t &out)
{
    char *end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // otherwise reject a good number.
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (errno || end == text || *end || v > max)
        return false;
    out = v;
    return true;
}

} // namespace

TransferConfig &transferConfig()
{
    // Built on the first call with the header's defaults, then shared by every caller through the
    // reference.
    static TransferConfig config;
    return config;
}

// takesValue is also set when the result is Bad, so the caller can tell that the option expected a
// value. A field changes only after its value has passed the checks.
OptionResult parseTransferOption(const char *opt, const char *value, bool &takesValue)
{
    TransferConfig &c = transferConfig();
    takesValue = false;
    if (!std::strcmp(opt, "--timing-silent")) {
        c.timingSilent = true;
        return OptionResult::Taken;
    }
    takesValue = true;
    // strcmp gives 0 on a match, so in the choice below the non-zero branch is the directory
    // option and the zero branch the single file.
    if (!std::strcmp(opt, "--upgrade-dump") || !std::strcmp(opt, "--upgrade-dump-dir")) {
        if (!value)
            return OptionResult::Bad;
        (std::strcmp(opt, "--upgrade-dump") ? c.upgradeDumpDir : c.upgradeDump) = value;
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--upgrade-flash")) {
        if (!value || (std::strcmp(value, "drop") && std::strcmp(value, "silent")))
            return OptionResult::Bad;
        c.upgradeFlash = value;
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--download-refuse-channel")) {
        uint64_t v = 0;
        if (!value || !number(value, 255, v))
            return OptionResult::Bad;
        c.downloadRefuseChannel = int(v);
        return OptionResult::Taken;
    }
    struct Numeric
    {
        const char *name;
        uint64_t max;
        void (*set)(TransferConfig &, uint64_t);
    };
    // Each max fits the field its setter casts to, so the narrowing loses nothing: --thumb-refuse
    // 70000 is Bad instead of wrapping to 4464. A new row needs a limit that keeps this true.
    static const Numeric kNumeric[] = {
        {"--download-refuse", 65535, [](TransferConfig &t, uint64_t v) { t.downloadRefuse = uint16_t(v); }},
        {"--download-close-after", UINT64_MAX,
         [](TransferConfig &t, uint64_t v) { t.downloadCloseAfter = v; }},
        {"--download-close-times", 1000,
         [](TransferConfig &t, uint64_t v) { t.downloadCloseTimes = uint32_t(v); }},
        {"--download-reset-after", UINT64_MAX,
         [](TransferConfig &t, uint64_t v) { t.downloadResetAfter = v; }},
        {"--download-file-pause-ms", 60000,
         [](TransferConfig &t, uint64_t v) { t.downloadFilePauseMs = uint32_t(v); }},
        {"--download-frame-delay-ms", 1000,
         [](TransferConfig &t, uint64_t v) { t.downloadFrameDelayMs = uint32_t(v); }},
        {"--thumb-refuse", 65535, [](TransferConfig &t, uint64_t v) { t.thumbRefuse = uint16_t(v); }},
        {"--thumb-close-after", 100000,
         [](TransferConfig &t, uint64_t v) { t.thumbCloseAfter = uint32_t(v); }},
        {"--thumb-picture-type", 255, [](TransferConfig &t, uint64_t v) { t.thumbPictureType = int(v); }},
        {"--thumb-no-picture-every", 100000,
         [](TransferConfig &t, uint64_t v) { t.thumbNoPictureEvery = uint32_t(v); }},
        {"--upgrade-mask", 0xFFFFFFFF, [](TransferConfig &t, uint64_t v) { t.upgradeMask = uint32_t(v); }},
        {"--upgrade-result", 65535, [](TransferConfig &t, uint64_t v) { t.upgradeResult = uint16_t(v); }},
        {"--capture-refuse", 65535, [](TransferConfig &t, uint64_t v) { t.captureRefuse = uint16_t(v); }},
        {"--capture-length", 0xFFFFFFFF, [](TransferConfig &t, uint64_t v) { t.captureLength = int64_t(v); }},
        {"--picture-refuse", 65535, [](TransferConfig &t, uint64_t v) { t.pictureRefuse = uint16_t(v); }},
        {"--export-result", 65535, [](TransferConfig &t, uint64_t v) { t.exportResult = uint16_t(v); }},
        {"--export-length", 0xFFFFFFFF, [](TransferConfig &t, uint64_t v) { t.exportLength = int64_t(v); }},
    };
    for (const Numeric &n : kNumeric) {
        if (std::strcmp(opt, n.name))
            continue;
        uint64_t v = 0;
        if (!value || !number(value, n.max, v))
            return OptionResult::Bad;
        n.set(c, v);
        return OptionResult::Taken;
    }
    takesValue = false;
    return OptionResult::NotMine;
}

// Written by hand and not built from kNumeric, so a new option has to be added here too.
const char *transferUsage()
{
    return "  transfers: [--download-refuse R] [--download-close-after BYTES] [--download-close-times N]\n"
           "             [--download-reset-after BYTES] [--download-file-pause-ms MS]\n"
           "             [--download-frame-delay-ms MS]\n"
           "             [--thumb-refuse R] [--thumb-close-after N] [--thumb-picture-type T]\n"
           "             [--thumb-no-picture-every N] [--upgrade-mask M] [--upgrade-result R]\n"
           "             [--upgrade-dump FILE] [--upgrade-dump-dir DIR] [--upgrade-flash drop|silent]\n"
           "             [--capture-refuse R] [--capture-length N]\n"
           "             [--picture-refuse R] [--timing-silent] [--export-result R] [--export-length N]\n"
           "             [--download-refuse-channel CH]\n";
}

} // namespace devsim
