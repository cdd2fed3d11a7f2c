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

namespace kxonvif {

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
    /** Which configuration pages the camera supports; false while not connected. */
    bool GetDevPages(ONVIF_PAGE_S &pages) const;
    /** Whether parameter requests are possible (connected, Device, Imaging, Analytics and Media known). */
    bool support_params() const;
    bool connected() const { return m_connected.load(); }

    /** The stream's request for a new connect attempt after it lost its RTSP session (I/O thread). */
    void reconnect();

    // Read by the operations of a connected session (written only by the connect thread before 101).
    const NVC_capa_s &capabilities() const { return m_caps; }
    const Profile_info_s &profile(int index) const { return m_profiles[index]; }
    std::vector<std::string> streamUris() const;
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
    bool connectAttempt();
    bool get_Caps();
    bool get_mediaConfig();
    bool get_media2Config();
    void probeUsers();
    void setClock();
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

    NVC_capa_s m_caps{};
    Profile_info_s m_profiles[kProfiles]{};
    std::mutex m_ptzLock; // one PTZ command at a time
    CKXPTZ m_ptz;
    mutable std::mutex m_urisLock;
    std::vector<std::string> m_streamUris; // one slot per profile: "" where the camera gave none

    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_connectNeeded{true};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_loginRefused{false};
    std::atomic<bool> m_userListReadable{false};
    kxcommon::CEvent m_wake{true, false};

    std::mutex m_streamLock;
    std::map<int, std::shared_ptr<onvifStream>> m_streams;
    std::shared_ptr<KXAlarm> m_alarm; // the camera's event subscription
    static std::atomic<int> s_seq;
};

} // namespace kxonvif
