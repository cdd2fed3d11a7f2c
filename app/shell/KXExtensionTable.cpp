#include "KXExtensionTable.h"

#include <QWidget>

#include <utility>

KXExtensionTable &KXExtensionTable::instance()
{
    static KXExtensionTable table;
    return table;
}

void KXExtensionTable::registerPageMaker(int kind, KXPageMaker maker)
{
    m_pages.insert(kind, std::move(maker));
}

void KXExtensionTable::registerService(KXServiceEntry entry)
{
    m_services.append(std::move(entry));
}

void KXExtensionTable::registerStartupLoad(KXStartupLoad load)
{
    m_loads.append(std::move(load));
}

void KXExtensionTable::registerAfterLoadStep(KXAfterLoadStep step)
{
    m_afterLoad.append(std::move(step));
}

void KXExtensionTable::registerAlarmDock(KXAlarmDockMaker maker)
{
    m_alarmDock = std::move(maker);
}

void KXExtensionTable::registerCpuGauge(KXCpuGaugeMaker maker)
{
    m_cpuGauge = std::move(maker);
}

void KXExtensionTable::registerLockBar(KXLockBarMaker maker)
{
    m_lockBar = std::move(maker);
}

void KXExtensionTable::registerLocalPlayer(KXLocalPlayerMaker maker)
{
    m_localPlayer = std::move(maker);
}

void KXExtensionTable::registerRecordRepair(KXRecordRepair repair)
{
    m_recordRepair = std::move(repair);
}

void KXExtensionTable::registerLoginDialog(KXLoginDialogMaker maker)
{
    m_loginDialog = std::move(maker);
}

void KXExtensionTable::registerUserServicesInit(KXAfterLoadStep step)
{
    m_userInit.append(std::move(step));
}

void KXExtensionTable::registerWorker(KXWorkerEntry worker)
{
    m_workers.append(std::move(worker));
}

void KXExtensionTable::registerSchemaRepair(KXSchemaRepair repair)
{
    m_repairs.append(std::move(repair));
}

void KXExtensionTable::registerUserChangeConnector(KXUserChangeConnector connector)
{
    m_userChange = std::move(connector);
}

void KXExtensionTable::registerRightsMaker(KXRightsMaker maker)
{
    m_rightsMaker = std::move(maker);
}

void KXExtensionTable::registerDeviceLoginTypeDeriver(KXDeviceLoginTypeDeriver deriver)
{
    m_loginTypeDeriver = std::move(deriver);
}

void KXExtensionTable::registerRecordFolder(KXRecordFolderSource source)
{
    m_recordFolder = std::move(source);
}

void KXExtensionTable::registerLocalRecordWorkers(KXLocalRecordWorkers workers)
{
    m_localRecordWorkers = std::move(workers);
}

void KXExtensionTable::registerLockLogger(KXLockLogger logger)
{
    m_lockLogger = std::move(logger);
}

KXPageMaker KXExtensionTable::pageMaker(int kind) const
{
    return m_pages.value(kind);
}

const KXServiceEntry *KXExtensionTable::service(const QString &name) const
{
    for (const KXServiceEntry &entry : m_services) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

void KXExtensionTable::clear()
{
    *this = KXExtensionTable();
}

void registerShellExtensions(KXExtensionTable &table)
{
    // Intelligent search has no page of its own yet: an empty page, its home tile stays hidden.
    table.registerPageMaker(12, [](QWidget *parent) { return new QWidget(parent); });
}
