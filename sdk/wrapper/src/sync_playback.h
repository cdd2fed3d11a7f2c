// Synchronous playback: a group play instance that plays its members' play instances in step. The group
// owns its members from the moment they join until its own stop.
#pragma once
#include "CCallerCallback.h"
#include "base_instance.h"

#include <set>
#include <vector>

namespace kxwrap {

class sync_playback : public base_instance
{
public:
    sync_playback();
    ~sync_playback() override;

    /** KX_OK, or KX_FAILED (members already joined are detached, not destroyed). */
    int start(const sync_playback_param &param);
    int stop() override;
    int seek_by_time(const char *time) override;
    int set_play_mode(const char *json) override;
    /** KX_FAILED for a dead member or one without a device; KX_NULL_SESSION for one that is no "sync play"
     *  playback or belongs to a group already. */
    int add_session(kx_session_handle member);
    /** KX_FAILED for a dead member, one without a device, one not in the group or a released group. */
    int del_session(kx_session_handle member);

    static void PLAY_FUN_CALLBACK_FUN(unsigned message, void *user);

private:
    struct Member
    {
        kx_session_handle handle;
        std::shared_ptr<base_instance> session;
    };
    /** Joins one member: owned by the group and on its time line; its stream is not opened. False for a
     *  session that may not join. */
    bool join(kx_session_handle handle, const std::shared_ptr<base_instance> &session);
    /** Takes the joined members off the group without destroying them. */
    void detachAll();
    enum class Release
    {
        None,    // off the time line only: the group still owns them
        EndOnly, // stopped and out of the group, their handles left alone
        Handles, // stopped, out of the group, off their devices and their handles dead
    };
    void releaseMembers(Release release);

    std::vector<Member> m_list;          // owned, in joining order, removed members included
    std::set<base_instance *> m_members; // on the group's time line
    CCallerCallback<kx_status_callback> m_caller;
};

} // namespace kxwrap
