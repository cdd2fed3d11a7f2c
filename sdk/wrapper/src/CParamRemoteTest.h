// Remote tests: one-shot device requests named by a test number (mail, DDNS and FTP checks, disk format,
// reboots, WiFi scan and join, bandwidth, analytics, counting reports). Each request carries its own
// callback and user pointer, so an answer reaches the caller that asked even with several in flight.
#pragma once
#include <json/value.h>
#include <kxwrapper.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kxwrap {

class CKXDevice;

/** The payload of a test number built from its request; false when the number sends nothing of its own
 *  (an unknown number, or 436 with another "subType"), or the request has a key of the wrong type. */
bool remoteTestPayload(uint32_t test, const Json::Value &request, std::vector<uint8_t> &payload);
/** The answer of a test number as JSON. */
Json::Value remoteTestAnswer(uint32_t test, const uint8_t *data, uint32_t length);

/** 0 sent, -1 not sent (no connection, refused), -3 bad JSON. An answer is awaited for the test's
 *  time-out; after it the request is forgotten and nothing is reported. */
int remoteTest(const std::shared_ptr<CKXDevice> &device, uint32_t test, const char *json,
               kx_web_message_callback callback, void *user);

/** Requests still waiting for their answer within their time-out, for tests. */
size_t pendingRemoteTests();

} // namespace kxwrap
