// Options of the ONVIF front ends (kxonvif-cli and onvifsim): "--name value" pairs and switches, and a
// password taken from a file or an environment variable so that it need not show in the process list.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

namespace kxonvifcli {

class Options
{
public:
    explicit Options(const char *program) : m_program(program) {}
    /** False (with a message on stderr) for an unknown option, a missing value or a stray word. */
    bool parse(int argc, char **argv, std::initializer_list<const char *> valued,
               std::initializer_list<const char *> flags);
    bool has(const std::string &name) const { return m_values.count(name) != 0; }
    std::string text(const std::string &name, const std::string &fallback = "") const;
    /** The option as a whole number within [min, max] (fallback when absent); false with a message
     *  when it is not one. */
    bool number(const std::string &name, int64_t min, int64_t max, int64_t fallback, int64_t &out) const;
    /** The password: --password, else the first line of --password-file, else the environment
     *  variable envName, else "". False (with a message) when the file cannot be read. */
    bool password(const char *envName, std::string &out) const;

private:
    const char *m_program;
    std::map<std::string, std::string> m_values;
};

} // namespace kxonvifcli
