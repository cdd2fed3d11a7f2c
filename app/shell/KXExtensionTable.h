#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

#include "KXPages.h"
#include "alarms/KXAlarmsHooks.h"
#include "devices/KXDevicesHooks.h"
#include "localrecord/KXLocalRecordHooks.h"
#include "logs/KXLogsHooks.h"
#include "users/KXUsersHooks.h"

class QObject;
class QSqlQuery;
class QWidget;

/** Builds the page of a page kind with the given parent (the window that gets its tab). */
using KXPageMaker = std::function<QWidget *(QWidget *parent)>;

/** A service that the registry creates after login, under the name of its static in the registry
 *  (Model_ServiceLocator::kServiceNames), with the registry as its parent. */
struct KXServiceEntry
{
    QString name;
    std::function<QObject *(QObject *registry)> make;
};

/** A start-up load: start queues the subsystem's database loads with receiver (the registry) as the
 *  receiver of the answers, posted QDataBaseEvents of the types in answerTypes. For every answer of
 *  operation query the registry calls onAnswer with the event type; the load is done once each of its
 *  answer types has arrived. */
struct KXStartupLoad
{
    QString name;
    std::function<void(QObject *receiver)> start;
    QList<int> answerTypes;
    std::function<void(int eventType)> onAnswer;
};

/** A step that runs once every start-up load is done, in registration order, after the live view
 *  (KXPage::LiveView) has been opened: device logins, tree builds. */
struct KXAfterLoadStep
{
    QString name;
    std::function<void()> run;
};

/** A worker thread that the close stops and the closing screen waits for. */
struct KXWorkerEntry
{
    QString name;
    std::function<void()> stop;
    std::function<bool()> isRunning;
};

/** A one-time schema repair, run on the database worker's query by Model_ServiceLocator::repairDB. */
struct KXSchemaRepair
{
    QString name;
    std::function<void(QSqlQuery *query)> repair;
};

/** The one table through which the subsystems built after the shell plug into it. Each subsystem has one
 *  register function, called from the program's start-up, that adds its entries here: its pages, services,
 *  loads and workers to the lists, and its one-off hooks as one struct in its own slot. What is not
 *  registered is absent: no page, no service (its getter is null), no dock, no lock, no player.
 *  Thread: GUI thread; filled before the registry creates its services. */
class KXExtensionTable
{
public:
    static KXExtensionTable &instance();

    /** A later maker of the same kind replaces the earlier one. */
    void registerPageMaker(KXPage page, KXPageMaker maker);
    void registerService(KXServiceEntry entry);
    void registerStartupLoad(KXStartupLoad load);
    void registerAfterLoadStep(KXAfterLoadStep step);
    /** A step of Model_ServiceLocator::initUserServices, run in registration order (the account list's
     *  load). */
    void registerUserServicesInit(KXAfterLoadStep step);
    void registerWorker(KXWorkerEntry worker);
    void registerSchemaRepair(KXSchemaRepair repair);
    /** Each subsystem's hooks replace the ones it registered before. */
    void registerAlarmsHooks(KXAlarmsHooks hooks) { m_alarms = std::move(hooks); }
    void registerDevicesHooks(KXDevicesHooks hooks) { m_devices = std::move(hooks); }
    /** The local player is registered on its own (by the files subsystem), so it outlives a later
     *  registration of the local record hooks that has none. */
    void registerLocalRecordHooks(KXLocalRecordHooks hooks)
    {
        if (!hooks.localPlayer.make)
            hooks.localPlayer = std::move(m_localRecord.localPlayer);
        m_localRecord = std::move(hooks);
    }
    void registerLocalPlayer(KXLocalPlayerMaker player) { m_localRecord.localPlayer = std::move(player); }
    void registerLogsHooks(KXLogsHooks hooks) { m_logs = std::move(hooks); }
    void registerUsersHooks(KXUsersHooks hooks) { m_users = std::move(hooks); }

    /** The maker of a kind, or an empty function. */
    KXPageMaker pageMaker(KXPage page) const;
    bool hasPageMaker(KXPage page) const { return bool(pageMaker(page)); }
    /** The entry of a service name, or null. */
    const KXServiceEntry *service(const QString &name) const;
    const QList<KXServiceEntry> &services() const { return m_services; }
    const QList<KXStartupLoad> &startupLoads() const { return m_loads; }
    const QList<KXAfterLoadStep> &afterLoadSteps() const { return m_afterLoad; }
    const QList<KXAfterLoadStep> &userServicesInit() const { return m_userInit; }
    const QList<KXWorkerEntry> &workers() const { return m_workers; }
    const QList<KXSchemaRepair> &schemaRepairs() const { return m_repairs; }
    /** The hooks are read where they are used; tests set a single member through the writable ones. */
    const KXAlarmsHooks &alarmsHooks() const { return m_alarms; }
    KXAlarmsHooks &alarmsHooks() { return m_alarms; }
    const KXDevicesHooks &devicesHooks() const { return m_devices; }
    KXDevicesHooks &devicesHooks() { return m_devices; }
    const KXLocalRecordHooks &localRecordHooks() const { return m_localRecord; }
    KXLocalRecordHooks &localRecordHooks() { return m_localRecord; }
    const KXLogsHooks &logsHooks() const { return m_logs; }
    KXLogsHooks &logsHooks() { return m_logs; }
    const KXUsersHooks &usersHooks() const { return m_users; }
    KXUsersHooks &usersHooks() { return m_users; }

    /** Empties the table. For tests that register their own entries. */
    void clear();

private:
    KXExtensionTable() = default;

    QMap<KXPage, KXPageMaker> m_pages;
    QList<KXServiceEntry> m_services;
    QList<KXStartupLoad> m_loads;
    QList<KXAfterLoadStep> m_afterLoad;
    QList<KXAfterLoadStep> m_userInit;
    QList<KXWorkerEntry> m_workers;
    QList<KXSchemaRepair> m_repairs;
    KXAlarmsHooks m_alarms;
    KXDevicesHooks m_devices;
    KXLocalRecordHooks m_localRecord;
    KXLogsHooks m_logs;
    KXUsersHooks m_users;
};

/** Registers the shell's own entries: the empty intelligent search page. */
void registerShellExtensions(KXExtensionTable &table);
