// A page's query and save through the JSON API by message number, and the little-endian words of the
// elements the page tests build.
#pragma once
#include "support/LoggedInDevice.h"

#include <json/writer.h>

#include <set>
#include <string>

namespace kxwrap_test {

/** The page's answer for type (1000 every element, 1200 the defaults, ...); empty unless result is KX_OK. */
inline std::string queryPage(kx_device_handle device, uint32_t message, int type, int *result)
{
    const std::string request =
        R"({"message": )" + std::to_string(message) + R"(, "type": )" + std::to_string(type) + "}";
    std::vector<char> buffer(1 << 18, '#');
    *result = kx_query_param(device, request.c_str(), buffer.data(), int(buffer.size()));
    return *result == KX_OK ? std::string(buffer.data()) : std::string();
}

/** Saves data as every element (type 2000); the JSON API's result. */
inline int savePage(kx_device_handle device, uint32_t message, const Json::Value &data)
{
    const std::string request = R"({"message": )" + std::to_string(message) + R"(, "type": 2000})";
    return kx_set_param(device, request.c_str(), Json::FastWriter().write(data).c_str());
}

inline void put32(Bytes &b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

/** The width-byte little-endian word at. */
inline uint32_t word(const Bytes &b, size_t at, int width = 4)
{
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | b[at + size_t(i)];
    return v;
}

/** One line of JSON, as the pages are sent it. */
inline std::string compact(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

inline std::set<std::string> keysOf(const Json::Value &object)
{
    const auto names = object.getMemberNames();
    return std::set<std::string>(names.begin(), names.end());
}

} // namespace kxwrap_test
