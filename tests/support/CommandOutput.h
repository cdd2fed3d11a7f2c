// The standard output of a shell command (ffprobe, identify and the like), without its trailing line ends.
#pragma once
#include <cstdio>
#include <string>

namespace kxtest {

inline std::string commandOutput(const std::string &command)
{
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace kxtest
