// The base of every session: what all sessions share and the operations through which the JSON API drives
// one without knowing its class. Sessions live in one table of live handles; a device holds the handles of
// its running sessions.
#pragma once
#include <kxcommon/HandleTable.h>
#include <kxplay.h>
#include <kxwrapper.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace kxwrap {

class CKXDevice;

class base_instance
{
public:
    /** device is null for sessions without one (local files). */
    base_instance(const std::shared_ptr<CKXDevice> &device, int kind, const char *name);
    virtual ~base_instance() = default;
    base_instance(const base_instance &) = delete;
    base_instance &operator=(const base_instance &) = delete;

    /** Lowers the running flag and ends the session's work; a second stop does nothing and answers 0. */
    virtual int stop() = 0;
    /** The oldest cached decoded frame (the caller frees it), or null. */
    virtual void *get_decoded_frame() { return nullptr; }
    virtual int switch_stream_type(const char *) { return KX_FAILED; }
    virtual int seek_by_time(const char *) { return KX_FAILED; }
    virtual int set_play_mode(const char *) { return KX_FAILED; }
    virtual int seek_by_key_frame_index(int) { return KX_FAILED; }
    virtual int input_local_playback_time(int64_t) { return KX_FAILED; }
    virtual int send_human_face_param(const void *, uint32_t) { return KX_FAILED; }
    virtual int start_net() { return KX_FAILED; }
    virtual int stop_net() { return KX_FAILED; }
    /** True for a playback session started to play in a synchronous group ("sync play"). */
    virtual bool is_sync() const { return false; }
    virtual int clear_running() { return KX_FAILED; }

    std::shared_ptr<CKXDevice> device() const { return m_device.lock(); }
    bool hasDevice() const { return m_deviceBound; }
    int kind() const { return m_kind; }
    const std::string &name() const { return m_name; }
    const std::string &tag() const { return m_tag; }
    bool running() const { return m_running; }
    /** The play instance the player controls act on, or null. */
    KXPlayHandle play() const { return m_play; }

    /** Joins the synchronous group whose play instance is group: the group owns the session from now on
     *  and its play instance is on the group's time line. False (nothing changes) for a session that is no
     *  "sync play" playback, has no play instance, or belongs to a group already. */
    bool joinGroup(KXPlayHandle group);
    /** Takes the play instance off its group's time line; the group still owns the session. The group
     *  must be stopped, or the instance must outlive the call (the player lets go of it later). */
    void detachFromGroup();
    /** Detaches and ends the membership: the session is its caller's again. */
    void leaveGroup();
    /** Whether a synchronous group owns the session (its stops are then the group's). */
    bool inGroup() const;

protected:
    std::atomic<bool> m_running{false};
    std::atomic<KXPlayHandle> m_play{nullptr};
    std::mutex m_sessionLock; // the running flag and the user's callback, where a session says so

private:
    KXPlayHandle m_group = nullptr; // the owning group's play instance; under the membership lock
    bool m_attached = false;        // m_play is on m_group's time line
    std::weak_ptr<CKXDevice> m_device;
    bool m_deviceBound;
    int m_kind;
    std::string m_name;
    std::string m_tag;
};

/** The one counter of every handle the wrapper hands out (own and ONVIF devices, sessions), so that a
 *  handle given to a call of the wrong kind is unknown there. */
kxcommon::CHandleCounter &wrapperHandleCounter();
/** The same counter, for the device tables: it makes the session table first, so that the session table
 *  outlives every device table at exit (a device's end releases its sessions from it). */
kxcommon::CHandleCounter &deviceHandleCounter();

/** Puts a started session into the live table and, for a device-bound one, into its device's set.
 *  Returns its handle. */
kx_session_handle registerSession(std::shared_ptr<base_instance> session);
/** The live session of handle, or empty. */
std::shared_ptr<base_instance> findSession(kx_session_handle handle);
/** Takes the handle out of the live table (the object goes when its last holder lets go). */
std::shared_ptr<base_instance> releaseSession(kx_session_handle handle);
/** The stop functions of device-bound sessions: KX_NULL_SESSION for a dead handle or a session bound to
 *  no own device, else the device's stop_session. */
int stopDeviceSession(kx_session_handle handle);

} // namespace kxwrap
