/*
 * Keeps live sessions in one handle table and ties a synchronous playback to its group's play
 * instance. A started session gets its handle from the table and, if it has a device, is also
 * listed there; a stop finds the session again and goes through that device. Group links are read
 * and changed under one lock.
 */
#include "base_instance.h"

#include "CKXDevice.h"

#include <kxcommon/HandleTable.h>

namespace kxwrap {
namespace {

kxcommon::CHandleTable<base_instance, kx_session_handle> &sessionTable()
{
    // The counter's static is complete before the table that takes its address, so it is destroyed
    // after the table.
    static kxcommon::CHandleTable<base_instance, kx_session_handle> table(&wrapperHandleCounter());
    return table;
}

// One lock for every session's group link: a group and a member may be stopped on different threads.
std::mutex &membershipLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

kxcommon::CHandleCounter &wrapperHandleCounter()
{
    static kxcommon::CHandleCounter counter{0};
    return counter;
}

kxcommon::CHandleCounter &deviceHandleCounter()
{
    // Function-local statics are destroyed in reverse order of construction, so this call, whose
    // result is unused, is what fixes the order.
    sessionTable();
    return wrapperHandleCounter();
}

bool base_instance::joinGroup(KXPlayHandle group)
{
    std::lock_guard<std::mutex> guard(membershipLock());
    KXPlayHandle own = m_play;
    // The player is asked last, once every other condition holds. A detached member still has
    // m_group set and is refused until leaveGroup.
    if (!group || !own || m_group || !is_sync() || KXPlayAddSyncPlayInstance(group, own) != 0)
        return false;
    m_group = group;
    m_attached = true;
    return true;
}

void base_instance::detachFromGroup()
{
    std::lock_guard<std::mutex> guard(membershipLock());
    // A second detach finds the flag lowered and leaves the player alone.
    if (m_attached)
        if (KXPlayHandle own = m_play)
            KXPlayDelSyncPlayInstance(m_group, own);
    m_attached = false;
}

void base_instance::leaveGroup()
{
    // Called before locking because it takes the same non-recursive mutex.
    detachFromGroup();
    std::lock_guard<std::mutex> guard(membershipLock());
    m_group = nullptr;
}

bool base_instance::inGroup() const
{
    std::lock_guard<std::mutex> guard(membershipLock());
    return m_group != nullptr;
}

base_instance::base_instance(const std::shared_ptr<CKXDevice> &device, int kind, const char *name)
    : m_device(device), m_deviceBound(device != nullptr), m_kind(kind), m_name(name),
      m_tag(device ? device->conn().tag() : std::string())
{}

kx_session_handle registerSession(std::shared_ptr<base_instance> session)
{
    // Taken before the move below empties session.
    base_instance *raw = session.get();
    std::shared_ptr<CKXDevice> device = session->device();
    const kx_session_handle handle = sessionTable().add(std::move(session));
    if (device)
        device->insert_session(handle, raw);
    return handle;
}

std::shared_ptr<base_instance> findSession(kx_session_handle handle)
{
    return sessionTable().find(handle);
}

std::shared_ptr<base_instance> releaseSession(kx_session_handle handle)
{
    return sessionTable().remove(handle);
}

int stopDeviceSession(kx_session_handle handle)
{
    std::shared_ptr<base_instance> session = findSession(handle);
    // A session of no device here (an ONVIF camera's, a local playback) has a stop of its own: answering
    // 0 would report a stop that never happened.
    if (!session || !session->hasDevice())
        return KX_NULL_SESSION;
    // A bound session whose device object is already gone has nothing left to stop and answers
    // KX_OK.
    std::shared_ptr<CKXDevice> device = session->device();
    return device ? device->stop_session(handle) : KX_OK;
}

} // namespace kxwrap
