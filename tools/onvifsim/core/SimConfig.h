// What one simulated camera is: its account, clock, reported addresses, discovery identity and dumps.
#pragma once
#include <cstdint>
#include <string>

namespace onvifsim {

enum class SnapshotAuth
{
    None,
    Basic,
    Digest
};

/** How SOAP requests prove the account: a WS-Security token, HTTP Digest only, or both. */
enum class SoapAuth
{
    Token,
    Digest,
    DigestAndToken // Digest on every request, the clock read included, and the token where it is checked
};

/** The Digest challenges offered (to SOAP requests and the snapshot URL alike). */
enum class DigestAlgorithm
{
    Both,   // SHA-256 first, MD5 beside it
    Md5,    // MD5 only
    Sha256, // SHA-256 only
};

/** An unreadable reply sent to a prober before the camera's own. */
enum class DiscoveryJunk
{
    None,
    Cut,  // a ProbeMatches cut off in the middle
    Deep, // elements nested far deeper than any message
};

/** How the snapshot URL answers an authorised request. */
enum class SnapshotAnswer
{
    Whole,   // Content-Length and the whole picture
    Chunked, // chunked transfer coding
    Cut,     // Content-Length, half the picture, then the connection closes
    Close,   // no Content-Length: the picture, then the connection closes
    Silent   // nothing, the connection held open
};

struct SimConfig
{
    uint16_t port = 0;    // device service port on 127.0.0.1; 0: the kernel chooses
    std::string portFile; // the chosen port is written here (atomically)
    std::string user;     // empty: no request needs a token
    std::string password;
    int64_t clockOffsetSeconds = 0; // the camera's clock runs this far from the host's
    bool noUtcDateTime = false;     // GetSystemDateAndTime answers without UTCDateTime
    std::string reportHost;         // host put into reported service addresses ("" = 127.0.0.1)
    uint16_t reportPort = 0;        // port put into reported service addresses (0 = the real one)
    std::string dumpDir;            // every request is written here (body as .xml, whole as .http)
    bool discovery = false;         // answer WS-Discovery probes on the loopback interface
    std::string uuid;               // endpoint address of the probe answer
    std::string scopes;             // Scopes of the probe answer
    std::string xaddrs;             // XAddrs of the probe answer ("" = the device service address)
    bool noXAddrs = false;          // probe answer without XAddrs
    std::string snapshotFile;       // picture served at the snapshot URL ("" = an empty one)
    SnapshotAuth snapshotAuth = SnapshotAuth::None; // Digest by default when there is an account
    SnapshotAnswer snapshotAnswer = SnapshotAnswer::Whole;
    std::string streamUris[3];      // RTSP URIs of the main, sub and third profile ("" = rtsp://host:554/profileN)
    int profiles = 3;               // media profiles served, 1 to 5
    bool faultProfiles = false;     // Media GetProfiles answers a SOAP fault
    bool faultServices = false;     // GetServices answers a SOAP fault
    bool noMedia = false;           // GetCapabilities without Media (GetServices still lists Media2)
    bool noImaging = false;         // GetCapabilities without Imaging
    bool mixedCasePaths = false;    // service paths with capital letters, served only as spelled
    // Camera settings of the parameter requests.
    std::string timeZone = "UTC0";  // TZ text the camera starts with (POSIX convention)
    bool noLocalDateTime = false;   // GetSystemDateAndTime answers without LocalDateTime
    bool marker = false;            // replies carry the firmware marker text in an HTTP header
    std::string hostName = "onvifsim"; // host name the camera starts with ("" = an answer without Name)
    bool faultClock = false;        // GetSystemDateAndTime answers a SOAP fault
    int bitrateMax = 4096;          // top of the H.264 bit-rate range of the encoder options (kbit/s)
    bool eventsPush = false;        // events pushed to subscribers: no pull point offered
    bool pullHold = false;          // PullMessages with nothing waiting is answered at the next event
    std::string eventLog;           // event changes and held pulls, one stamped line each ("" = none)
    // How the camera names presets: number "3", name "Preset_3", padded "P003".
    std::string presetTokens = "number";
    // Services offered besides Device, comma-separated: absent ones are neither reported nor served.
    std::string services = "media,media2,events,imaging,ptz,analytics";
    SoapAuth soapAuth = SoapAuth::Token;
    DigestAlgorithm digestAlgorithm = DigestAlgorithm::Both;
    DiscoveryJunk discoveryJunk = DiscoveryJunk::None;
    int trickleMs = 0;      // SOAP answers sent one byte at a time, this many ms apart (0: whole)
    int gzipBombMiB = 0;    // SOAP answers: a gzip body inflating to this many MiB (0: the real one)
    int deepAnswer = 0;     // SOAP answers: elements nested this deep (0: the real one)
    bool h265Main = false;  // the main profile's encoder is H.265; Media shows it as an H.264 one
    bool noSharpnessRange = false; // imaging options answer without a Sharpness range
    bool helpShown = false; // --help was asked and answered

    /** Whether the camera offers service ("device" always). */
    bool offers(const std::string &service) const;
};

/** Reads the command line; false (with a message on stderr) on a bad one, and after printing the usage
 *  for --help (helpShown). */
bool parseConfig(int argc, char **argv, SimConfig &config);

/** Makes the process's clock (time()) run config.clockOffsetSeconds from the host's, so the camera's
 *  answers and gSOAP's token freshness check both see the camera's time. */
void setClockOffset(int64_t seconds);

} // namespace onvifsim
