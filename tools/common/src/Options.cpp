/*
 * Turns a tool's arguments into a map from option name to value, then gives the values out as
 * text, range-checked numbers or a password. parse has to run before the readers; it stops at the
 * first bad argument or help request and keeps what it stored up to there. It returns false in
 * both cases, and usageExit tells them apart by the help mark to choose the stream and the exit
 * code.
 */
#include "kxtool/Options.h"

#include "kxtool/Password.h"
#include "kxtool/ToolCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace kxtool {

bool Options::parse(int argc, char **argv, std::initializer_list<const char *> valued,
                    std::initializer_list<const char *> flags)
{
    return parse(argc, argv, std::vector<const char *>(valued), std::vector<const char *>(flags));
}

bool Options::parse(int argc, char **argv, const std::vector<const char *> &valued,
                    const std::vector<const char *> &flags)
{
    // Index 0 is read as an argument, so the caller passes argv without the program and command
    // names.
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            m_help = true;
            return false;
        }
        bool known = false;
        for (const char *name : flags) {
            if (arg == name) {
                m_values[arg] = "1";
                known = true;
            }
        }
        for (const char *name : valued) {
            if (arg != name)
                continue;
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s: %s needs a value\n", m_program, name);
                return false;
            }
            // The next argument is taken whatever it looks like: if --password is a valued option,
            // "--password --help" stores "--help" as its value and shows no help. A repeated
            // option overwrites the earlier value.
            m_values[arg] = argv[++i];
            known = true;
        }
        if (!known) {
            std::fprintf(stderr, "%s: unknown argument \"%s\"\n", m_program, arg.c_str());
            return false;
        }
    }
    return true;
}

std::string Options::text(const std::string &name, const std::string &fallback) const
{
    auto it = m_values.find(name);
    return it == m_values.end() ? fallback : it->second;
}

// Returns false in every case so that callers can report and fail in one statement. An unsigned
// min arrives cast to signed and is cast back for printing; negativeMin selects the signed format
// for a bound such as -5.
bool Options::badNumber(const std::string &name, const std::string &value, long long min,
                        unsigned long long max, bool negativeMin) const
{
    if (negativeMin)
        std::fprintf(stderr, "%s: \"%s\" is not a value for %s: a number from %lld to %llu\n", m_program,
                     value.c_str(), name.c_str(), min, max);
    else
        std::fprintf(stderr, "%s: \"%s\" is not a value for %s: a number from %llu to %llu\n", m_program,
                     value.c_str(), name.c_str(), static_cast<unsigned long long>(min), max);
    return false;
}

// A missing option yields the fallback without a check against min and max. On failure out keeps
// its old value.
bool Options::number(const std::string &name, uint64_t min, uint64_t max, uint64_t fallback,
                     uint64_t &out) const
{
    auto it = m_values.find(name);
    if (it == m_values.end()) {
        out = fallback;
        return true;
    }
    uint64_t v = 0;
    if (!parseUnsignedArg(it->second.c_str(), v) || v < min || v > max)
        return badNumber(name, it->second, static_cast<long long>(min), max, false);
    out = v;
    return true;
}

bool Options::number(const std::string &name, int64_t min, int64_t max, int64_t fallback, int64_t &out) const
{
    auto it = m_values.find(name);
    if (it == m_values.end()) {
        out = fallback;
        return true;
    }
    const char *text = it->second.c_str();
    char *end = nullptr;
    errno = 0;
    // strtoll would skip leading blanks; a number typed with them is a mistake, not a number.
    const long long v = (*text == '-' || (*text >= '0' && *text <= '9')) ? std::strtoll(text, &end, 10) : 0;
    // end is still null if the text began with neither a digit nor a minus, which also rejects an
    // empty value. For a lone "-" strtoll converts nothing and leaves end on the minus; errno
    // catches overflow.
    if (!end || *end || errno || v < min || v > max)
        return badNumber(name, it->second, min, static_cast<unsigned long long>(max), min < 0);
    out = v;
    return true;
}

bool Options::password(std::string &out) const
{
    const std::string commandLine = text("--password"), file = text("--password-file");
    std::string error;
    // Null stands for an option that was not given, so an empty --password still counts and keeps
    // the file and the variable from being tried.
    if (findPassword(has("--password") ? commandLine.c_str() : nullptr,
                     has("--password-file") ? file.c_str() : nullptr, m_passwordVariable, out, error))
        return true;
    std::fprintf(stderr, "%s: %s\n", m_program, error.c_str());
    return false;
}

int usageExit(const Options &options, const char *usage)
{
    std::FILE *out = options.helpAsked() ? stdout : stderr;
    std::fputs(usage, out);
    printPasswordHelp(out, options.passwordVariable(), "  ");
    return options.helpAsked() ? 0 : kExitUsage;
}

} // namespace kxtool
