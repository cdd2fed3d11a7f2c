// Where the command-line front ends take a password from. A password typed on the command line is seen by
// every user of the machine (ps, /proc/PID/cmdline); a file or the environment is not.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace kxtool {

/** The longest password a password file may hold; no account of the devices and cameras takes more. */
constexpr size_t kMaxPasswordBytes = 255;

/** Finds the password, the first of these that is given: commandLine, the first line of the file named
 *  passwordFile (without its line end), the environment variable envName; "" when none is.
 *  Returns false, with the reason in error, when the file is no regular file, cannot be read or its first
 *  line is longer than kMaxPasswordBytes. Null arguments are "not given". */
bool findPassword(const char *commandLine, const char *passwordFile, const char *envName, std::string &out,
                  std::string &error);

/** Prints the --help lines that describe these three ways for the variable envName, indented by indent. */
void printPasswordHelp(std::FILE *out, const char *envName, const char *indent);

} // namespace kxtool
