#include "CPlayHandleTable.h"

#include "kxcommon/HandleTable.h"

namespace kxplay {
namespace {

kxcommon::CHandleTable<CPlayInstance, KXPlayHandle> &table()
{
    static kxcommon::CHandleTable<CPlayInstance, KXPlayHandle> t;
    return t;
}

} // namespace

KXPlayHandle CPlayHandleTable::add(std::unique_ptr<CPlayInstance> instance)
{
    return table().add(std::shared_ptr<CPlayInstance>(std::move(instance)));
}

std::shared_ptr<CPlayInstance> CPlayHandleTable::find(KXPlayHandle handle)
{
    return table().find(handle);
}

std::shared_ptr<CPlayInstance> CPlayHandleTable::remove(KXPlayHandle handle)
{
    return table().remove(handle);
}

std::size_t CPlayHandleTable::liveCount()
{
    return table().liveCount();
}

} // namespace kxplay
