/*
 * Turns the command-line options for parameter answers into fields of the shared paramConfig(),
 * which the request handlers read while serving. An option is first matched by name, then its
 * value is checked, and only a value that passes is stored. Options of the TYPE=VALUE form are
 * split before their right-hand side is judged.
 */
#include "media/MediaConfig.h"
#include "params/ParamStore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace devsim {
namespace {

// Succeeds only if the whole text is a decimal number no greater than max; out is untouched
// otherwise. Empty text and trailing characters, as in "12x", are refused.
bool number(const std::string &text, unsigned long max, unsigned long &out)
{
    char *end = nullptr;
    // strtoul reports overflow through errno but never clears it, so an older error would
    // otherwise look like a failure here.
    errno = 0;
    const unsigned long v = std::strtoul(text.c_str(), &end, 10);
    if (errno || end == text.c_str() || *end || v > max)
        return false;
    out = v;
    return true;
}

// "TYPE=VALUE": the type and VALUE's text.
bool typed(const char *text, uint32_t &type, std::string &value)
{
    // The first '=' splits the text: "310=zero-length" gives type 310 and "zero-length".
    const char *eq = std::strchr(text, '=');
    unsigned long t = 0;
    if (!eq || !number(std::string(text, eq), 0xFFFFFFFFul, t))
        return false;
    type = uint32_t(t);
    value = eq + 1;
    return true;
}

} // namespace

OptionResult parseParamOption(const char *opt, const char *value, bool &takesValue)
{
    ParamConfig &config = paramConfig();
    takesValue = true;
    // strcmp is nonzero on a difference, so this holds only when opt matches no name. A new option
    // needs an entry here besides its own branch below.
    if (std::strcmp(opt, "--param-store") && std::strcmp(opt, "--param-result") &&
        std::strcmp(opt, "--param-fault") && std::strcmp(opt, "--json-answers") &&
        std::strcmp(opt, "--json-log-chunk") && std::strcmp(opt, "--json-hold") &&
        std::strcmp(opt, "--query-hold") && std::strcmp(opt, "--set-hold") &&
        std::strcmp(opt, "--ipc-param-fail"))
        return OptionResult::NotMine;
    if (!value)
        return OptionResult::Bad;
    uint32_t type = 0;
    std::string rest;
    unsigned long n = 0;
    if (!std::strcmp(opt, "--param-store")) {
        config.storePath = value;
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--json-hold")) {
        config.jsonHoldPath = value;
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--query-hold")) {
        config.queryHoldPath = value;
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--set-hold")) {
        config.setHoldPath = value;
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--json-answers")) {
        // Zero is refused because handleJson sends this many answers, and a page query would get
        // none.
        if (!number(value, 1000, n) || n == 0)
            return OptionResult::Bad;
        config.jsonAnswers = uint32_t(n);
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--ipc-param-fail")) {
        if (!number(value, 0xFFFFFFFFul, n))
            return OptionResult::Bad;
        // Repeating the option adds further channels.
        config.ipcParamFail.insert(uint32_t(n));
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--json-log-chunk")) {
        if (!number(value, 100000, n) || n == 0)
            return OptionResult::Bad;
        config.jsonLogChunk = uint32_t(n);
        return OptionResult::Taken;
    }
    // Only --param-result and --param-fault get this far.
    if (!typed(value, type, rest))
        return OptionResult::Bad;
    if (!std::strcmp(opt, "--param-result")) {
        if (!number(rest, 65535, n))
            return OptionResult::Bad;
        // The limit of 65535 keeps this cast lossless; a later option for the same type replaces
        // the earlier result.
        config.results[type] = uint16_t(n);
        return OptionResult::Taken;
    }
    if (rest == "bad-total")
        config.faults[type] = ParamFault::BadTotal;
    else if (rest == "zero-length")
        config.faults[type] = ParamFault::ZeroLength;
    else if (rest == "long-length")
        config.faults[type] = ParamFault::LongLength;
    else if (rest == "no-list")
        config.faults[type] = ParamFault::NoList;
    else
        return OptionResult::Bad;
    return OptionResult::Taken;
}

const char *paramUsage()
{
    return "  parameters: [--param-store FILE] [--param-result TYPE=RESULT]\n"
           "              [--param-fault TYPE=bad-total|zero-length|long-length|no-list]\n"
           "              [--json-answers N] [--json-hold FILE] [--query-hold FILE] [--json-log-chunk N]\n"
           "              [--set-hold FILE] [--ipc-param-fail CH]...\n";
}

} // namespace devsim
