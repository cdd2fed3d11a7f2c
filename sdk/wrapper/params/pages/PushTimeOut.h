// How long a phone registration may keep the parameter worker waiting for the device.
#pragma once
#include <json/value.h>

#include <cstdint>

namespace kxwrap {

constexpr uint32_t kPushDefaultTimeOutMs = 25000;
constexpr uint32_t kPushLongestTimeOutMs = 60000;

/** The request's "time out" in milliseconds: never past a minute, and anything but a positive number waits
 *  the usual 25 s. */
inline uint32_t pushTimeOutMs(const Json::Value &request)
{
    const Json::Value &asked = request.isObject() ? request["time out"] : Json::Value::nullSingleton();
    if (!asked.isNumeric())
        return kPushDefaultTimeOutMs;
    const double ms = asked.asDouble();
    if (ms > kPushLongestTimeOutMs)
        return kPushLongestTimeOutMs;
    return ms >= 1 ? uint32_t(ms) : kPushDefaultTimeOutMs;
}

} // namespace kxwrap
