#include "kxtool/Password.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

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
        std::ifstream file(passwordFile);
        if (!file) {
            error = std::string("cannot read the password file \"") + passwordFile + "\": " + std::strerror(errno);
            return false;
        }
        std::getline(file, out);
        if (!out.empty() && out.back() == '\r')
            out.pop_back();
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
