/*
 * Turns the command line into a Config and resolves the login password. The parser walks the
 * arguments once, offering each to the option parsers of the request families before trying the
 * core options itself. The first bad option prints a message and the usage text and ends the
 * parse, so a Config is complete only when the result is true. The password is looked up after the
 * walk, once its possible sources are known.
 */
#include "core/Config.h"

#include "alarm/AlarmFamily.h"
#include "device/DeviceProfile.h"
#include "lan/LanService.h"
#include "talk/TalkFamily.h"
#include "media/MediaConfig.h"
#include "params/ParamStore.h"
#include "records/RecordCatalogue.h"
#include "transfers/TransferConfig.h"

#include "kxtool/Password.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace devsim {
namespace {

// Base 0 lets strtoul read decimal, 0x hex and leading-zero octal, so "0x10" gives 16 and "010"
// gives 8. With max 65535, "70000" is refused and out keeps its old value.
bool toNumber(const char *text, unsigned long max, unsigned long &out)
{
    char *end = nullptr;
    // strtoul sets errno on overflow but never clears it, so a stale value would make a good
    // number look bad.
    errno = 0;
    unsigned long v = std::strtoul(text, &end, 0);
    // end == text catches an empty argument, and a nonzero *end catches trailing characters such
    // as in "80x".
    if (errno || !end || *end || end == text || v > max)
        return false;
    out = v;
    return true;
}

constexpr char kPasswordVariable[] = "DEVSIM_PASSWORD";

void usage(std::FILE *out)
{
    // The eight %s at the end of the format take the eight family usage texts below, so a new
    // family needs both another %s and another argument.
    std::fprintf(out,
                 "usage: devsim --port N [--port-file F] [--user U] [--password P | --password-file F]\n"
                 "              [--personality plain|scramble|srp] [--refuse RESULT] [--bad-m2]\n"
                 "              [--login-answer-size BYTES] [--device-mark U16]\n"
                 "              [--silent-heartbeats] [--drop-after-messages N] [--drop-after-ms MS]\n"
                 "              [--push-result RESULT] [--login-delay MS] [--login-hold FILE]\n"
                 "              [--login-log FILE]\n"
                 "%s%s%s%s%s%s%s%s",
                 mediaUsage(), paramUsage(), recordUsage(), transferUsage(), lanUsage(), alarmUsage(),
                 talkUsage(), deviceUsage());
    kxtool::printPasswordHelp(out, kPasswordVariable, "");
}

} // namespace

bool parseConfig(int argc, char **argv, Config &config, bool &helpShown)
{
    helpShown = false;
    const char *password = nullptr, *passwordFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char *opt = argv[i];
        if (!std::strcmp(opt, "--help") || !std::strcmp(opt, "-h")) {
            usage(stdout);
            helpShown = true;
            return false;
        }
        // The next argument is only peeked at here and is null for the last option; the index
        // moves past it at the bottom of the loop, if the option used it.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        unsigned long n = 0;
        bool takesValue = true;
        bool ok = true;
        bool mediaTakesValue = false;
        bool known = true;
        // Families are asked in a fixed order until one returns something other than NotMine. They
        // come before the core options, so a family that claims a core option's name would hide
        // it. The claiming family reports through mediaTakesValue whether it used the value.
        OptionResult family = parseMediaOption(opt, value, mediaTakesValue);
        if (family == OptionResult::NotMine)
            family = parseParamOption(opt, value, mediaTakesValue);
        if (family == OptionResult::NotMine)
            family = parseRecordOption(opt, value, mediaTakesValue);
        if (family == OptionResult::NotMine)
            family = parseTransferOption(opt, value, mediaTakesValue);
        if (family == OptionResult::NotMine)
            family = parseLanOption(opt, value, mediaTakesValue);
        if (family == OptionResult::NotMine)
            family = parseAlarmOption(opt, value, mediaTakesValue);
        if (family == OptionResult::NotMine)
            family = parseTalkOption(opt, value, mediaTakesValue);
        if (family == OptionResult::NotMine)
            family = parseDeviceOption(opt, value, mediaTakesValue);
        if (family != OptionResult::NotMine) {
            ok = family == OptionResult::Taken;
            takesValue = mediaTakesValue;
        } else if (!std::strcmp(opt, "--bad-m2")) {
            config.badM2 = true;
            // Flags without a value are matched before the null check on value, so they may stand
            // last on the command line.
            takesValue = false;
        } else if (!std::strcmp(opt, "--silent-heartbeats")) {
            config.silentHeartbeats = true;
            takesValue = false;
        } else if (!value) {
            // Whatever is left needs a value. An unknown name in last place also ends up here with
            // known still true, which is why the message further down names both causes.
            ok = false;
        } else if (!std::strcmp(opt, "--port")) {
            // On failure n is still 0 and gets stored, but the !ok branch ends the parse before
            // the value can matter.
            ok = toNumber(value, 65535, n);
            config.port = uint16_t(n);
        } else if (!std::strcmp(opt, "--port-file")) {
            config.portFile = value;
        } else if (!std::strcmp(opt, "--user")) {
            config.user = value;
        } else if (!std::strcmp(opt, "--password")) {
            password = value;
        } else if (!std::strcmp(opt, "--password-file")) {
            passwordFile = value;
        } else if (!std::strcmp(opt, "--personality")) {
            if (!std::strcmp(value, "plain"))
                config.personality = Personality::Plain;
            else if (!std::strcmp(value, "scramble"))
                config.personality = Personality::Scramble;
            else if (!std::strcmp(value, "srp"))
                config.personality = Personality::Srp;
            else
                ok = false;
        } else if (!std::strcmp(opt, "--refuse")) {
            ok = toNumber(value, 65535, n);
            config.refuse = int(n);
        } else if (!std::strcmp(opt, "--login-answer-size")) {
            // Accepts 184 to 1048576 bytes: 183 is refused although it is a valid number.
            ok = toNumber(value, 1u << 20, n) && n >= 184;
            config.loginAnswerSize = uint32_t(n);
        } else if (!std::strcmp(opt, "--device-mark")) {
            ok = toNumber(value, 65535, n);
            config.deviceMark = uint16_t(n);
        } else if (!std::strcmp(opt, "--drop-after-messages")) {
            ok = toNumber(value, 0xFFFFFFFFul, n);
            config.dropAfterMessages = uint32_t(n);
        } else if (!std::strcmp(opt, "--drop-after-ms")) {
            ok = toNumber(value, 0xFFFFFFFFul, n);
            config.dropAfterMs = uint32_t(n);
        } else if (!std::strcmp(opt, "--push-result")) {
            ok = toNumber(value, 65535, n);
            config.pushResult = uint16_t(n);
        } else if (!std::strcmp(opt, "--login-delay")) {
            ok = toNumber(value, 600000, n);
            config.loginDelayMs = uint32_t(n);
        } else if (!std::strcmp(opt, "--login-hold")) {
            config.loginHoldPath = value;
        } else if (!std::strcmp(opt, "--login-log")) {
            // A log that cannot be written would leave a test reading nothing: refused at the start.
            std::FILE *log = std::fopen(value, "a");
            // Append mode creates a missing log and keeps the contents of an existing one.
            ok = log != nullptr;
            if (log)
                std::fclose(log);
            config.loginLogPath = value;
        } else {
            ok = known = false;
        }
        if (!ok) {
            if (!known)
                std::fprintf(stderr, "devsim: unknown option %s\n", opt);
            else if (!value || !takesValue)
                std::fprintf(stderr, "devsim: unknown option %s, or its value is missing\n", opt);
            else
                std::fprintf(stderr, "devsim: bad value \"%s\" for %s\n", value, opt);
            usage(stderr);
            return false;
        }
        // Without this step the value would be read as the next option; with it after a plain
        // flag, the following option would be skipped.
        if (takesValue)
            ++i;
    }
    std::string error;
    // password and passwordFile point into argv and hold the last occurrence of their option, so
    // their place on the command line does not matter.
    if (!kxtool::findPassword(password, passwordFile, kPasswordVariable, config.password, error)) {
        std::fprintf(stderr, "devsim: %s\n", error.c_str());
        return false;
    }
    return true;
}

} // namespace devsim
