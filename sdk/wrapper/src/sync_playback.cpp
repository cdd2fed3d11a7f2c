#include "sync_playback.h"
#include "NumberText.h"

#include "CJsonRequest.h"
#include "CKXDevice.h"
#include "CallTrace.h"
#include "remote_playback.h"

namespace kxwrap {
namespace {

constexpr int kKindSyncPlayback = 12;
constexpr Json::UInt kNoChannel = 4294967295u;

const NumberText kMessages[] = {{11, "file play end"},
                                {21, "create decoder failed"},
                                {31, "file create failed"},
                                {32, "file write failed"}};

} // namespace

sync_playback::sync_playback() : base_instance(nullptr, kKindSyncPlayback, "sync_playback") {}

sync_playback::~sync_playback()
{
    // Only the session table's own end reaches here with members (a stop empties the list): the table and
    // the devices' lists are going or gone, so the members are ended, not released from them.
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_running = false;
        m_caller.clear();
    }
    releaseMembers(Release::EndOnly);
    if (KXPlayHandle group = m_play.exchange(nullptr))
        KXPlayDestroyPlayInstance(group);
}

bool sync_playback::join(kx_session_handle handle, const std::shared_ptr<base_instance> &session)
{
    KXPlayHandle group = m_play;
    // Only a "sync play" playback of no other group joins: any other session's own stop would free a play
    // instance that the group's time line still reads.
    if (!group || !session || !session->joinGroup(group))
        return false;
    m_list.push_back({handle, session});
    m_members.insert(session.get());
    return true;
}

void sync_playback::detachAll()
{
    for (const Member &m : m_list) {
        if (m.session->hasDevice())
            m.session->stop_net();
        m.session->leaveGroup();
    }
    m_list.clear();
    m_members.clear();
}

int sync_playback::start(const sync_playback_param &param)
{
    stop();
    KXPlayHandle group = KXPlayCreatePlayInstance(KXPLAY_KIND_SYNC_PLAY);
    m_play = group;
    bool ok = group && param.members && param.count > 0;
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        m_caller.set(param.status_callback, param.user);
    }
    for (uint32_t i = 0; ok && i < param.count; ++i) {
        const kx_session_handle handle = param.members[i];
        ok = join(handle, findSession(handle));
    }
    // A member refuses frames until the group starts it, and the device sends a record as fast as it is
    // taken: a stream opened before the start would lose the record's beginning and leave that member so
    // far ahead of the others that the time line never shows it. The streams open once all play.
    if (ok) {
        KXPlaySetCallbackMessageEx(group, PLAY_FUN_CALLBACK_FUN, this);
        KXPlayStartPlay(group);
        for (const Member &m : m_list)
            ok = ok && (!m.session->hasDevice() || m.session->start_net() == KX_OK);
    }
    if (!ok) {
        traceLine("[:] call <sync_playback start> result:fail\n");
        // The caller still holds the members it passed: they leave the group alive, not started.
        if (group)
            KXPlayStopPlay(group);
        detachAll();
        stop();
        return KX_FAILED;
    }
    m_running = true;
    traceLine("[:] call <sync_playback start> result:success\n");
    return KX_OK;
}

void sync_playback::releaseMembers(Release release)
{
    for (const Member &m : m_list)
        if (m.session->hasDevice())
            m.session->stop_net();
    KXPlayHandle group = m_play;
    if (group)
        KXPlayStopPlay(group);
    // The time line has ended: taking a member off it now is immediate.
    for (const Member &m : m_list)
        m.session->detachFromGroup();
    m_members.clear();
    if (release == Release::None)
        return;
    for (const Member &m : m_list) {
        m.session->stop();
        m.session->leaveGroup();
        if (release != Release::Handles)
            continue;
        if (std::shared_ptr<CKXDevice> device = m.session->device())
            device->remote_self_from_device_list(m.handle);
        releaseSession(m.handle);
    }
    m_list.clear();
}

int sync_playback::stop()
{
    {
        std::lock_guard<std::mutex> guard(m_sessionLock);
        if (!m_running && !m_play && m_list.empty())
            return KX_OK;
        m_running = false;
        m_caller.clear();
    }
    // Members a del_session left behind are destroyed here too.
    releaseMembers(Release::Handles);
    if (KXPlayHandle group = m_play.exchange(nullptr))
        KXPlayDestroyPlayInstance(group);
    traceLine("[:] call <sync_playback stop> result:success\n");
    return KX_OK;
}

int sync_playback::seek_by_time(const char *time)
{
    if (!m_play)
        return KX_FAILED;
    for (const Member &m : m_list)
        m.session->seek_by_time(time);
    return KX_OK;
}

int sync_playback::set_play_mode(const char *json)
{
    return setForwardPlayMode(m_play, json);
}

int sync_playback::add_session(kx_session_handle handle)
{
    std::shared_ptr<base_instance> member = findSession(handle);
    if (!member || !member->hasDevice())
        return KX_FAILED;
    if (!member->is_sync() || member->inGroup())
        return KX_NULL_SESSION;
    if (!m_play) {
        sync_playback_param one{};
        one.members = &handle;
        one.count = 1;
        return start(one);
    }
    if (!join(handle, member))
        return KX_NULL_SESSION;
    member->start_net();
    return KX_OK;
}

int sync_playback::del_session(kx_session_handle handle)
{
    std::shared_ptr<base_instance> member = findSession(handle);
    if (!member || !member->hasDevice() || !m_play || !m_members.count(member.get()))
        return KX_FAILED;
    if (m_members.size() < 2) {
        // The group stops; its members stay its own until its stop destroys them.
        {
            std::lock_guard<std::mutex> guard(m_sessionLock);
            m_running = false;
        }
        releaseMembers(Release::None);
        if (KXPlayHandle group = m_play.exchange(nullptr))
            KXPlayDestroyPlayInstance(group);
        return KX_OK;
    }
    // The player drops it from the time line and tells it so (message 33); its play instance stays until
    // the group's stop, so the time line never reads a freed one.
    member->detachFromGroup();
    m_members.erase(member.get());
    return KX_OK;
}

void sync_playback::PLAY_FUN_CALLBACK_FUN(unsigned message, void *user)
{
    auto *self = static_cast<sync_playback *>(user);
    if (!self)
        return;
    Json::Value status;
    status["channel"] = kNoChannel;
    status["status"] = textOf(kMessages, message, "unknown error");
    const std::string json = writeJson(status);
    std::lock_guard<std::mutex> guard(self->m_sessionLock);
    if (self->m_running)
        self->m_caller(json.c_str());
}

} // namespace kxwrap
