#include "CPlayHandleTable.h"

#include "kxcommon/HandleTable.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kxplay {
namespace {

// The instances still live at process exit are freed with the table. A sync group still playing runs
// its time line on a pool thread over raw pointers to its members, so every group is stopped (which
// ends the time line and stops its members) before any instance is freed.
class CTable
{
public:
    ~CTable()
    {
        std::vector<std::shared_ptr<CPlayInstance>> playing;
        {
            std::lock_guard<std::mutex> lock(m_groupLock);
            for (const std::weak_ptr<CPlayInstance> &group : m_groups) {
                if (std::shared_ptr<CPlayInstance> live = group.lock())
                    playing.push_back(std::move(live));
            }
        }
        for (const std::shared_ptr<CPlayInstance> &group : playing)
            group->StopPlay();
    }

    KXPlayHandle add(std::shared_ptr<CPlayInstance> instance)
    {
        if (instance && instance->instanceKind() == KXPLAY_KIND_SYNC_PLAY) {
            std::lock_guard<std::mutex> lock(m_groupLock);
            m_groups.erase(std::remove_if(m_groups.begin(), m_groups.end(),
                                          [](const std::weak_ptr<CPlayInstance> &g) { return g.expired(); }),
                           m_groups.end());
            m_groups.push_back(instance);
        }
        return m_handles.add(std::move(instance));
    }

    kxcommon::CHandleTable<CPlayInstance, KXPlayHandle> &handles() { return m_handles; }

private:
    kxcommon::CHandleTable<CPlayInstance, KXPlayHandle> m_handles;
    std::mutex m_groupLock;
    std::vector<std::weak_ptr<CPlayInstance>> m_groups;
};

CTable &table()
{
    static CTable t;
    return t;
}

} // namespace

KXPlayHandle CPlayHandleTable::add(std::unique_ptr<CPlayInstance> instance)
{
    return table().add(std::shared_ptr<CPlayInstance>(std::move(instance)));
}

std::shared_ptr<CPlayInstance> CPlayHandleTable::find(KXPlayHandle handle)
{
    return table().handles().find(handle);
}

std::shared_ptr<CPlayInstance> CPlayHandleTable::remove(KXPlayHandle handle)
{
    return table().handles().remove(handle);
}

std::size_t CPlayHandleTable::liveCount()
{
    return table().handles().liveCount();
}

} // namespace kxplay
