// The one table of the parameter requests: message type -> class, service, profile, and which of query,
// extended query and set it serves.
#pragma once
#include "param/CKXParamBase.h"
#include "session/OnvifRecords.h"

#include <memory>

namespace kxonvif {

enum class ParamService
{
    Device,
    Media,
    Imaging,
    Analytics
};

enum ParamOperation : unsigned
{
    kParamQuery = 1,
    kParamQueryEx = 2,
    kParamSet = 4,
    kParamRemoteTest = 8
};

struct ParamRow
{
    uint32_t type;
    ParamService service;
    int profile; // index of the session's profile record the object gets
    unsigned operations;
    std::unique_ptr<CKXParamBase> (*make)();
};

/** The row of a message type that serves operation, or null. */
const ParamRow *findParamRow(uint32_t type, ParamOperation operation);

/** The address the camera reported for the row's service; "" when the camera lacks that service. */
const char *reportedAddress(const ParamRow &row, const NVC_capa_s &caps);

/** The service's name for log lines. */
const char *serviceName(ParamService service);

} // namespace kxonvif
