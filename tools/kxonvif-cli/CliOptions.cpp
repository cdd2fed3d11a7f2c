/*
 * Turns a command's arguments into a map from option name to text and answers typed questions
 * about that map. parse has to run first, because text, number and password read only what it
 * stored; an option that was not given yields a fallback there, not an error. Bad input is
 * reported on stderr under the program's name and returned as false, so a caller only has to stop.
 */
#include "CliOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace kxonvifcli {

bool Options::parse(int argc, char **argv, std::initializer_list<const char *> valued,
                    std::initializer_list<const char *> flags)
{
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        bool known = false;
        for (const char *name : flags)
            if (arg == name) {
                m_values[arg] = "1";
                known = true;
            }
        for (const char *name : valued) {
            if (arg != name)
                continue;
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s: %s needs a value\n", m_program, name);
                return false;
            }
            // Stepping over the value here keeps it from being checked as an option itself, so
            // "--user --host" stores "--host" as the user. An option given twice keeps its last
            // value.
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
    const long long v = std::strtoll(text, &end, 10);
    // Rejects an empty text, trailing characters ("80x" stops at the x), a number too large for
    // long long (errno is ERANGE) and one outside min to max. out is left unchanged on failure.
    if (!*text || *end || errno || v < min || v > max) {
        std::fprintf(stderr, "%s: %s must be a whole number from %lld to %lld\n", m_program, name.c_str(),
                     static_cast<long long>(min), static_cast<long long>(max));
        return false;
    }
    out = v;
    return true;
}

bool Options::password(const char *envName, std::string &out) const
{
    if (has("--password")) {
        out = text("--password");
        return true;
    }
    if (has("--password-file")) {
        std::ifstream file(text("--password-file"));
        if (!file) {
            std::fprintf(stderr, "%s: cannot read the password file\n", m_program);
            return false;
        }
        std::getline(file, out);
        // getline removes only the line feed, so a file with CRLF line ends would otherwise add a
        // carriage return to the password.
        if (!out.empty() && out.back() == '\r')
            out.pop_back();
        return true;
    }
    const char *env = std::getenv(envName);
    out = env ? env : "";
    return true;
}

} // namespace kxonvifcli
