// Live transfer jobs by handle, one table per handle type, for the exports.
#pragma once
#include "CConnectionTable.h"
#include "transfers/CTransferJob.h"

#include <kxcommon/HandleTable.h>

#include <memory>

namespace kxnet {

template <typename Handle> kxcommon::CHandleTable<CTransferJob, Handle> &jobTable()
{
    static kxcommon::CHandleTable<CTransferJob, Handle> table;
    return table;
}

/** Makes the job for the live connection of handle (make returns null to refuse) and starts it. */
template <typename Handle, typename Make> Handle startJob(KXNetConnectionHandle connection, Make &&make)
{
    std::shared_ptr<DevConnection> live = CConnectionTable::find(connection);
    if (!live)
        return nullptr;
    std::shared_ptr<CTransferJob> job = make(std::move(live));
    if (!job || !job->start())
        return nullptr;
    return jobTable<Handle>().add(std::move(job));
}

/** Stops and releases the job of *handle, then clears it; nothing for a null or unknown handle. */
template <typename Handle> void stopJob(Handle *handle)
{
    if (!handle || !*handle)
        return;
    std::shared_ptr<CTransferJob> job = jobTable<Handle>().remove(*handle);
    *handle = nullptr;
    if (job)
        job->stop();
}

} // namespace kxnet
