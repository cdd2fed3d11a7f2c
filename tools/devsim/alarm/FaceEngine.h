#pragma once
#include "media/MediaConfig.h"

#include <json/value.h>

#include <cstdint>
#include <string>

namespace devsim {

/** How the face engine and its library behave. */
struct FaceConfig
{
    int snapshots = 8; // snapped faces in the library, one a minute from the base time
    // The base time: seconds since 1970 (UTC) of the first snapshot.
    int64_t snapshotStart = 1767600000;
    int result = 0;      // the "Result" of every answer (a code per element where the answer has several)
    std::string logFile; // each face engine message received, one compact JSON line
    std::string dumpDir; // the library's pictures as files, so a test has the device's own bytes
    int reportCount = 1; // --face-report: how often the report is sent on each report stream
    uint32_t reportEveryMs = 0; // and the pause between two of them
    std::string reportAfter;    // the report waits until this file exists (checked every 10 ms, at most 60 s)
    // The parameter channel's opens are refused until this file exists: a device whose face engine comes up
    // after its login.
    std::string paramAfter;
};

FaceConfig &faceConfig();
OptionResult parseFaceOption(const char *opt, const char *value, bool &takesValue);
const char *faceUsage();

/** Answers a request of the face engine ({"msgType": T, "data": {...}}) from the face library into out:
 *  {"msgType": T, "data": {..., "MsgId" as sent}}. False when the type is none of the engine's. */
bool faceLibraryAnswer(const Json::Value &request, Json::Value &out);
/** Appends the request text as one compact JSON line to the face log, when one is set. */
void logFaceRequest(const Json::Value &request);

} // namespace devsim
