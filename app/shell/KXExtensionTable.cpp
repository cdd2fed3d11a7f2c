/*
 * Holds what the subsystems register and hands it back on request; nothing registered is run here.
 * Page makers go into a map keyed by page kind, while services, loads, steps, workers and repairs
 * are appended to lists, so their order is the order of registration. The lookups read the same
 * containers and report a missing entry with an empty function or a null pointer.
 */
#include "KXExtensionTable.h"

#include <QWidget>

#include <utility>

KXExtensionTable &KXExtensionTable::instance()
{
    static KXExtensionTable table;
    return table;
}

void KXExtensionTable::registerPageMaker(KXPage page, KXPageMaker maker)
{
    m_pages.insert(page, std::move(maker));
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

KXPageMaker KXExtensionTable::pageMaker(KXPage page) const
{
    return m_pages.value(page);
}

// The first entry wins when a name was registered twice. The pointer leads into m_services, so
// don't keep it across a later registerService or clear.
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
    table.registerPageMaker(KXPage::IntelligentSearch, [](QWidget *parent) { return new QWidget(parent); });
}
