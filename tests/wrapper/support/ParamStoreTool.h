// paramstore.py over a test device's store: seed a number with distinct bytes, set one field, decode.
#pragma once
#include "support/LoggedInDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kxwrap_test {

/** The standard output of a shell command; a failing command fails the test. */
inline std::string commandOutput(const std::string &command)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << command;
        return out;
    }
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

class ParamStoreTool
{
public:
    explicit ParamStoreTool(const LoggedInDevice &device) : m_store(quoted(device.path("store.json"))) {}

    void seed(uint32_t number, int channels)
    {
        run("seed " + m_store + " " + std::to_string(number) + " --channels " + std::to_string(channels));
    }
    void set(uint32_t number, int channel, const std::string &key, const std::string &value)
    {
        run("set " + m_store + " " + std::to_string(number) + " " + std::to_string(channel) + " " + key +
            " " + quoted(value));
    }
    /** Element channel of number as {key: value}, "a.b" keys nested. */
    Json::Value decode(uint32_t number, int channel)
    {
        return parseJson(
            run("decode " + m_store + " " + std::to_string(number) + " " + std::to_string(channel)));
    }

private:
    static std::string quoted(const std::string &text) { return "'" + text + "'"; }
    static std::string run(const std::string &args)
    {
        return commandOutput("python3 " + quoted(KX_SOURCE_DIR "/tools/devsim/params/paramstore.py") + " " +
                             args);
    }

    std::string m_store;
};

} // namespace kxwrap_test
