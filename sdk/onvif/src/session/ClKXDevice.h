// The library's session with one ONVIF camera: a connect thread of its own finds the service addresses,
// reads the media profiles and stream addresses, sets the camera's clock and reports the outcome as a
// status number; it repeats after a failure or a lost stream until the session is stopped. Streams,
// snapshots, PTZ and parameter requests go through the connected session.
//
// Threads: the caller's (login, logout, the operations), the I/O thread (status delivery, stop,
// reconnect as the streams call it) and the connect thread (every connect-time request).
#pragma once
#include "ptz/CKXPTZ.h"
#include "session/OnvifRecords.h"
#include "stream/onvifStream.h"

#include <kxcommon/Event.h>
#include <kxnet.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct tt__Profile;
struct tr2__MediaProfile;
struct ONVIF_PAGE_S;
struct PTZControlReq;
struct NVC_PTZ_Preset_s;

namespace kxonvif {

class CKXParamBase;
class KXAlarm;

/** Status numbers of a session. */
enum DeviceStatus : int
{
    kDeviceConnecting = 0,
    kDeviceFailed = 2,
    kDeviceConnected = 101,
    kDeviceLoginRefused = 104
};

class ClKXDevice : public std::enable_shared_from_this<ClKXDevice>
{
public:
    static constexpr unsigned kPauseMs = 22000;
    /** A lost stream's reconnect waits this long first, twice as long after each loss that brought no
     *  media back, up to kPauseMs: a camera that refuses every stream at once is not asked in a loop. */
    static constexpr unsigned kLostStreamPauseMs = 1000;
    static constexpr int kProfiles = 3;

    /** Creates a session and starts its connect thread; returns at once. Copies *param. */
    static std::shared_ptr<ClKXDevice> login(const KXNetConnectionParam &param);
    /** Stops the session's open streams, then the session: no status reaches the caller once the stop
     *  has run on the I/O thread. Empties device. */
    static void logout(std::shared_ptr<ClKXDevice> &device);

    /** Waits until every session's connect thread has ended (they end soon after their session stopped,
     *  at the latest when the request in flight times out). False when some still ran at the deadline. */
    static bool waitConnectThreads(unsigned timeoutMs);

    ClKXDevice();
    ~ClKXDevice();
    ClKXDevice(const ClKXDevice &) = delete;
    ClKXDevice &operator=(const ClKXDevice &) = delete;

    /** Opens a live stream of the profile the stream type names; the new index (1, 2, ...) or -1. */
    int start_video(const KXNetPreviewParam &param);
    /** Stops and forgets a stream; an unknown index does nothing. */
    void stop_video(int index);
    /** Asks for the snapshot address and starts the download into param's file; false when none started. */
    bool SnapShot(const KXNetDevCaptureParam *param);
    /** One PTZ command (moves, zoom, focus, presets, tour); true when the camera carried it out. */
    bool PTZControl(unsigned command, const struct PTZControlReq *request);
    /** The camera's presets of the main profile into presets[0..count): number = place in its list (from 1),
     *  name (its token when it has none); entries past its list zeroed. False when not connected, without
     *  a PTZ service or when the camera did not answer (presets then untouched). */
    bool GetPresets(::NVC_PTZ_Preset_s *presets, unsigned count);
    /** Which configuration pages the camera supports; false while not connected. */
    bool GetDevPages(ONVIF_PAGE_S &pages) const;
    /** Whether parameter requests are possible (connected, Device known); each type further needs the
     *  service its dispatch row names. */
    bool support_params() const;
    /** Parameter requests by message type, on the caller's thread; false for a type the operation does
     *  not serve, a null block or a session not ready. */
    bool QueryParam(const KXNetQueryParamParam *block);
    bool QueryParamEx(const KXNetQueryParamParamEx *block);
    bool SetParam(const KXNetSetParamParam *block);
    bool RemoteTest(const KXNetRemoteTestParam *block);
    bool connected() const { return m_connected.load(); }

    /** The stream's request for a new connect attempt after it lost its RTSP session (I/O thread). The
     *  attempt follows after the lost-stream pause. */
    void reconnect();
    /** A stream of the session delivers media again: the next loss waits the shortest pause. */
    void streamMediaFlows() { m_lostPauseMs = kLostStreamPauseMs; }

    /** What one connect attempt learnt. An attempt fills a record set of its own and swaps it in whole,
     *  so a reader's copy stays consistent while the next attempt runs. */
    struct Records
    {
        NVC_capa_s caps{};
        Profile_info_s profiles[kProfiles]{};
        std::vector<std::string> streamUris; // one slot per profile: "" where the camera gave none
    };
    /** What the camera's clock said after the last clock step: its zone text (camera convention) and
     *  whether its reply carried the firmware marker; read false before the first step read it. */
    struct ClockReading
    {
        bool read = false;
        std::string zone;
        bool marker = false;
    };
    ClockReading clockReading() const;

    /** The records of the last attempt (all empty before the first one ended). */
    std::shared_ptr<const Records> records() const;
    NVC_capa_s capabilities() const { return records()->caps; }
    Profile_info_s profile(int index) const { return records()->profiles[index]; }
    std::vector<std::string> streamUris() const { return records()->streamUris; }
    const std::string &address() const { return m_address; }
    int port() const { return m_port; }
    const std::string &user() const { return m_user; }
    const std::string &password() const { return m_password; }
    bool userListReadable() const { return m_userListReadable.load(); }
    /** "http://login-address:port/path" with the path of a reported address, in the reported case;
     *  "" without a path. */
    std::string serviceUrl(const char *reported) const;

    /** Fills the records from Media and Media2 profiles (the first three of a list). */
    static void fillMediaProfile(Profile_info_s &record, const tt__Profile &profile);
    static void fillMedia2Profile(Profile_info_s &record, const tr2__MediaProfile &profile);

private:
    void set_params(const KXNetConnectionParam &param);
    void connectLoop();
    /** Waits ms (scaled) unless the session stops; other wakes do not end it. False on a stop. */
    bool pauseUnlessStopped(unsigned ms);
    bool connectAttempt(Records &next);
    bool get_Caps(NVC_capa_s &caps);
    bool get_mediaConfig(Records &next);
    bool get_media2Config(Records &next);
    void probeUsers(const NVC_capa_s &caps);
    void setClock(const Records &records);
    void publish(std::shared_ptr<const Records> next);
    /** A fresh parameter object for the type and operation, initialised for its service; null when the
     *  type is not served or the session is not ready. */
    std::unique_ptr<CKXParamBase> paramObject(uint32_t type, unsigned operation) const;
    void notify(int status);
    void msgCallback(int status);
    void stop();
    /** Downloads are written only while the session runs. */
    void picture_callback(std::vector<uint8_t> &body, const std::string &fileName);

    std::string m_address;
    int m_port = 0;
    std::string m_user;
    std::string m_password;
    KXNetConnectionParam m_param{}; // the caller's callbacks and user pointer; texts point into the above

    mutable std::mutex m_recordsLock;
    std::shared_ptr<const Records> m_records; // swapped whole under m_recordsLock, never changed in place
    mutable std::mutex m_clockLock;
    ClockReading m_clock;
    std::mutex m_ptzLock; // one PTZ command at a time
    CKXPTZ m_ptz;

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_connectNeeded{true};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_loginRefused{false};
    std::atomic<bool> m_userListReadable{false};
    std::atomic<bool> m_streamLost{false};               // a reconnect request waits for its pause
    std::atomic<unsigned> m_lostPauseMs{kLostStreamPauseMs}; // the next lost-stream pause
    bool m_clockSet = false;                              // connect thread: the camera's clock was set
    kxcommon::CEvent m_wake{true, false};

    std::mutex m_streamLock;
    std::map<int, std::shared_ptr<onvifStream>> m_streams;
    std::shared_ptr<KXAlarm> m_alarm; // the camera's event subscription
    static std::atomic<int> s_seq;
};

} // namespace kxonvif
