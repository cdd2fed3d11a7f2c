/*
 * Looks for a password on the command line, then in the first line of a file, then in an
 * environment variable, and prints the help text for that order. The first source given decides,
 * so an unreadable file is an error and does not lead on to the variable. If no source yields
 * anything, the search still succeeds with an empty password.
 */
#include "kxtool/Password.h"

#include "kxtool/FileInput.h"

#include <cstdlib>

namespace kxtool {

bool findPassword(const char *commandLine, const char *passwordFile, const char *envName, std::string &out,
                  std::string &error)
{
    out.clear();
    if (commandLine) {
        out = commandLine;
        return true;
    }
    if (passwordFile) {
        // The first line and its line end is all the file can give.
        std::string head;
        bool more = false;
        // The two extra bytes hold "\r\n" after a password of the greatest length. The truncation
        // result is not used: later lines do not matter, and a first line that is too long shows
        // in its size below.
        if (!readFileHead(passwordFile, "password file", kMaxPasswordBytes + 2, head, more, error))
            return false;
        const size_t end = head.find('\n');
        out = head.substr(0, end);
        if (!out.empty() && out.back() == '\r')
            out.pop_back();
        if (out.size() > kMaxPasswordBytes) {
            out.clear();
            error = std::string("the first line of the password file \"") + passwordFile + "\" is longer than " +
                    std::to_string(kMaxPasswordBytes) + " bytes";
            return false;
        }
        return true;
    }
    if (const char *value = envName ? std::getenv(envName) : nullptr)
        out = value;
    return true;
}

void printPasswordHelp(std::FILE *out, const char *envName, const char *indent)
{
    std::fprintf(out,
                 "%sThe password is taken from --password W, else from the first line of --password-file F,\n"
                 "%selse from the environment variable %s. A password on the command line can be read by\n"
                 "%severy user of this machine (ps); prefer the file or the variable.\n",
                 indent, indent, envName, indent);
}

} // namespace kxtool
