/*
 * Connects the device side's alarm calls to the alarm model, the urgent list and the linkage
 * tables. The service itself holds only the urgent list's callback; the other calls are passed on,
 * and those to the alarm model are skipped when there is none. registerAlarmService installs the
 * service as the KXAlarms instance and adds the start-up load, the hook for new channels and the
 * picture worker.
 */
#include "KXAlarmService.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QVariant>

#include "settings/DataBaseWrap.h"
#include "devices/DevMsgDistributor.h"
#include "devices/EagerAlarm.h"
#include "KXChannelAlarmConfigTable.h"
#include "KXChannelAlarmStrategyTable.h"
#include "devices/KXEquipmentTable.h"
#include "shell/KXExtensionTable.h"
#include "alarm_tablemodel.h"
#include "kxChannelAlarm.h"

KXAlarmService &KXAlarmService::instance()
{
    static KXAlarmService service;
    return service;
}

kxChannelAlarm *KXAlarmService::linkage()
{
    // Allocated once and never deleted here, so the pointer stays valid until the process ends;
    // only the records are cleared, on aboutToQuit.
    static kxChannelAlarm *store = new kxChannelAlarm;
    return store;
}

void KXAlarmService::addAlarm(DeviceIteminfo *device, const AlarmCache &alarm, KXSqlStatement &logText)
{
    if (alarm_tablemodel *model = alarm_tablemodel::getATModel())
        model->addAlarm(device, alarm, logText);
}

void KXAlarmService::processDelGroupChannel(kxChannelData *channel)
{
    // Without a model no linkage runs.
    if (alarm_tablemodel *model = alarm_tablemodel::madeModel())
        model->processDelGroupChannel(channel);
}

void KXAlarmService::processDelRealDev(DeviceIteminfo *device)
{
    if (alarm_tablemodel *model = alarm_tablemodel::madeModel())
        model->processDelRealDev(device);
}

void KXAlarmService::inSertAlarmList(const EagerAlarm &alarm)
{
    // Calling an empty std::function throws, so an unset list has to be skipped.
    if (m_urgent)
        m_urgent(alarm);
}

void KXAlarmService::addAlarmConfig(kxDataBase *db, const QList<kxChannelData *> &channels)
{
    // Works on the database handle it is given, since the caller is already on the database thread
    // and must not wait for it.
    KXChannelAlarmConfigTable::addAlarmConfig(db, channels);
}

QList<KXChannelAlarmStrategy> KXAlarmService::getAllChannelAlarmStrategys()
{
    return KXChannelAlarmStrategyTable().getAllChannelAlarmStrategys();
}

void registerAlarmService(KXExtensionTable &table)
{
    KXAlarms::setInstance(&KXAlarmService::instance());
    KXEquipmentTable::addNewChannelsHook(&KXChannelAlarmConfigTable::addAlarmConfig);
    // The map's records are owned by it: they go with the event loop, not with the process's static map.
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, &kxChannelAlarm::clearAlarmConfig);
    // Queued first on the database thread, so the map is filled before the device and group answers.
    table.registerStartupLoad({QStringLiteral("alarm linkage"),
                               [](QObject *) { KXAlarmService::linkage()->readAlarmConfig(); },
                               {},
                               {}});
    // The table gets one function to stop the work and one to ask whether it still runs. With no
    // model made, the second answers false, so there is nothing to wait for.
    table.registerWorker({QStringLiteral("alarm pictures"), &alarm_tablemodel::stopPictureWork,
                          [] {
                              alarm_tablemodel *model = alarm_tablemodel::madeModel();
                              return model && model->isPictureWorkerRunning();
                          }});
}
