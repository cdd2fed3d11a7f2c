// The record index and strategy services made in a registry as the program makes them at start.
#pragma once

#include "localrecord/KXLocalRecordFileInfosMng.h"
#include "localrecord/localrecordscheduleModelMng.h"
#include "shell/KXExtensionTable.h"
#include "shell/Model_ServiceLocator.h"
#include "support/LiveModels.h"

namespace kxlocalrecord_test {

/** Registers both services and makes them in models' registry; the strategy store, null when either
 *  service is missing. */
inline localrecordscheduleModelMng *startRecordServices(kxpreview_test::LiveModels &models)
{
    KXExtensionTable &table = KXExtensionTable::instance();
    table.registerService({QStringLiteral("kx_LocalRecFiles"),
                           [](QObject *registry) { return new KXLocalRecordFileInfosMng(registry); }});
    table.registerService({QStringLiteral("kx_LocalrecSchMng"),
                           [](QObject *registry) { return new localrecordscheduleModelMng(registry); }});
    models.registry()->createServices();
    auto *store = Model_ServiceLocator::service<localrecordscheduleModelMng>();
    return store && Model_ServiceLocator::service<KXLocalRecordFileInfosMng>() ? store : nullptr;
}

} // namespace kxlocalrecord_test
