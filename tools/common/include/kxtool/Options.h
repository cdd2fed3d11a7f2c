// "--name value" options and switches of the command-line tools, with the password taken from a file or
// an environment variable so that it need not show in the process list.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace kxtool {

class Options
{
public:
    /** program prefixes the messages; passwordVariable is the environment variable password() reads. */
    Options(const char *program, const char *passwordVariable)
        : m_program(program), m_passwordVariable(passwordVariable)
    {}
    /** False (with a message on stderr) for an unknown option, a missing value or a stray word, and
     *  (quietly) for --help or -h, which helpAsked then tells. */
    bool parse(int argc, char **argv, std::initializer_list<const char *> valued,
               std::initializer_list<const char *> flags);
    /** As above, for lists put together at run time (a command's own options and a shared set). */
    bool parse(int argc, char **argv, const std::vector<const char *> &valued,
               const std::vector<const char *> &flags);
    bool helpAsked() const { return m_help; }
    bool has(const std::string &name) const { return m_values.count(name) != 0; }
    std::string text(const std::string &name, const std::string &fallback = "") const;
    /** The option as a whole number within [min, max] (fallback when absent); false (with a message) when
     *  it is not one. */
    bool number(const std::string &name, uint64_t min, uint64_t max, uint64_t fallback, uint64_t &out) const;
    bool number(const std::string &name, int64_t min, int64_t max, int64_t fallback, int64_t &out) const;
    /** The password from --password, --password-file or the password variable; false (with a message)
     *  when the file cannot be read. */
    bool password(std::string &out) const;

    const char *program() const { return m_program; }
    const char *passwordVariable() const { return m_passwordVariable; }

private:
    bool badNumber(const std::string &name, const std::string &value, long long min, unsigned long long max,
                   bool negativeMin) const;

    const char *m_program;
    const char *m_passwordVariable;
    std::map<std::string, std::string> m_values;
    bool m_help = false;
};

/** Prints usage and the password help to standard output for --help (exit 0) or to standard error
 *  otherwise (exit kExitUsage); returns that exit code. */
int usageExit(const Options &options, const char *usage);

} // namespace kxtool
