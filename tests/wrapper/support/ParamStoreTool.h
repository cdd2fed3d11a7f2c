// devsim's parameter store as paramstore.py reads and writes it, for page tests that seed a store with
// every byte different and check what a page read or wrote against it.
#pragma once
#include "support/LoggedInDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace kxwrap_test {

/** The standard output of a command; a failing one fails the test. */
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

inline std::string shellQuoted(const std::string &text)
{
    return "'" + text + "'";
}

/** paramstore.py on the store file of device. */
class ParamStoreTool
{
public:
    explicit ParamStoreTool(const LoggedInDevice &device) : m_store(device.path("store.json")) {}

    std::string run(const std::string &command, uint32_t number, const std::string &rest = {}) const
    {
        return commandOutput("python3 " + shellQuoted(KX_SOURCE_DIR "/tools/devsim/params/paramstore.py") + " " +
                             command + " " + shellQuoted(m_store) + " " + std::to_string(number) +
                             (rest.empty() ? "" : " " + rest));
    }
    void seed(uint32_t number, int channels) const
    {
        run("seed", number, "--channels " + std::to_string(channels));
    }
    void seedMain(uint32_t number) const { run("seed", number); }
    /** channel: an element's index, or "main". value: paramstore.py's form (JSON for arrays). */
    void set(uint32_t number, const std::string &channel, const std::string &key, const std::string &value) const
    {
        run("set", number, channel + " " + key + " " + shellQuoted(value));
    }
    void set(uint32_t number, int channel, const std::string &key, const std::string &value) const
    {
        set(number, std::to_string(channel), key, value);
    }
    /** The fields of one element (or "main") as an object, "a.b" keys nested. */
    Json::Value decode(uint32_t number, const std::string &channel) const
    {
        return parseJson(run("decode", number, channel));
    }
    Json::Value decode(uint32_t number, int channel) const { return decode(number, std::to_string(channel)); }

private:
    std::string m_store;
};

} // namespace kxwrap_test
