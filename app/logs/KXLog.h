#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "settings/KXSqlStatement.h"

class DeviceIteminfo;
class KXUser;
class QObject;
class kxChannelData;
class kxGroupData;

/** The process-wide log writer: one method per logged event, each adding one entry for the current
 *  account. The logs subsystem registers its maker (setMaker); the first instance() call then makes the
 *  writer, which lives until the program's exit routine, after which instance() is null again. Without a
 *  maker instance() is null and nothing is written. Tests may register a writer of their own (setInstance),
 *  which takes precedence.
 *  Thread: instance() from any thread; the writers on the GUI thread. */
class KXLog
{
public:
    virtual ~KXLog() = default;

    /** The registered writer, or the one made by the maker on the first call; null without either and
     *  once the made writer has been destroyed at exit. */
    static KXLog *instance()
    {
        Registry &r = registry();
        if (KXLog *writer = r.registered.load(std::memory_order_acquire))
            return writer;
        if (r.state.load(std::memory_order_acquire) != kNotMade)
            return r.made.load(std::memory_order_acquire);
        std::lock_guard<std::mutex> guard(r.lock);
        if (r.state.load() == kNotMade && r.maker) {
            r.made.store(r.maker(), std::memory_order_release);
            r.state.store(kMade, std::memory_order_release);
            std::atexit(&KXLog::destroyMade);
        }
        return r.made.load(std::memory_order_acquire);
    }
    /** Registers writer (not owned); null unregisters. */
    static void setInstance(KXLog *writer) { registry().registered.store(writer, std::memory_order_release); }
    /** Registers the maker of the process's own writer; called once at start-up. */
    static void setMaker(KXLog *(*maker)())
    {
        std::lock_guard<std::mutex> guard(registry().lock);
        registry().maker = maker;
    }
    /** The exit routine: destroys the made writer; instance() answers null from then on. */
    static void destroyMade()
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        delete r.made.exchange(nullptr);
        r.state.store(kDestroyed, std::memory_order_release);
    }

    virtual void AddGroupOperation(kxGroupData *group) = 0;
    virtual void ModifyGroupOperation(kxGroupData *group) = 0;
    /** group is null when the deleted id named no group. */
    virtual void DelGroupOperation(kxGroupData *group) = 0;
    virtual void AddGroupChannelOperation(kxChannelData *channel) = 0;
    virtual void ModifyGroupChannelOperation(kxChannelData *channel) { (void)channel; }
    /** channel is null when the deleted id named no channel. */
    virtual void DelGroupChannelOperation(kxChannelData *channel) = 0;
    /** A configured device was deleted. */
    virtual void DelDeviceOperation(DeviceIteminfo *device) = 0;
    /** A device was added or its stored settings changed; writers that keep no such entries ignore it. */
    virtual void AddDeviceOperation(DeviceIteminfo *device) { (void)device; }
    virtual void ModifyDeviceOperation(DeviceIteminfo *device) { (void)device; }
    virtual void PtzCtr(kxChannelData *channel) = 0;
    virtual void StartNetworkPreviewOperation(kxChannelData *channel) = 0;
    virtual void StopNetworkPreviewOperation(kxChannelData *channel) = 0;
    virtual void SetCameraParameter(kxChannelData *channel) { (void)channel; }
    virtual void StartRemotePlaybackOperation(kxChannelData *channel) { (void)channel; }
    virtual void StopRemotePlaybackOperation(kxChannelData *channel) { (void)channel; }
    virtual void StartLocalPlaybackOperation(kxChannelData *channel) { (void)channel; }
    virtual void StopLocalPlaybackOperation(kxChannelData *channel) { (void)channel; }
    /** Writes the alarm-log statements (from chAlarm) through the database thread's log queue. */
    virtual void addAlarmLog(const QVector<KXSqlStatement> &lines) = 0;
    /** The operator opened a device's own configuration pages; writers that keep no such entries ignore it.
     */
    virtual void SetDeviceParameter(DeviceIteminfo *device) { (void)device; }

    /** True when the log-search entry was stored (a search may go on only then). */
    virtual bool LogSearchOperation() { return false; }
    virtual void LogBackupOperation() {}
    virtual void AddUserAccountOperation() {}
    virtual void ModifyUserAccountOperation() {}
    virtual void DelUserAccountOperation() {}
    virtual void UserLogin() {}
    virtual void UserLogoff() {}
    virtual void Lock() {}
    virtual void Unlock() {}

    /** The statement that stores an alarm of device alarm type (0 to 14) on channel at time; empty when the
     *  type is not logged or no channel is given. */
    virtual KXSqlStatement chAlarm(int alarmType, kxChannelData *channel, const QDateTime &time)
    {
        (void)alarmType;
        (void)channel;
        (void)time;
        return {};
    }

    /** The display names of a main kind's sub-kind list (0 alarm, 1 operation, 2 system); empty for others.
     *  Defined by the logs subsystem. */
    static QStringList getLogSubTypeList(int mainKind);
    /** Starts a search of the local logs; the records arrive at receiver as one QlogEvent. Defined by the
     *  logs subsystem. */
    static void getLogs(KXUser *account, kxGroupData *group, kxChannelData *channel, int subKindPosition,
                        const QDateTime &start, const QDateTime &end, int mainKind, QObject *receiver);

private:
    enum
    {
        kNotMade,
        kMade,
        kDestroyed
    };
    struct Registry
    {
        std::mutex lock;
        std::atomic<KXLog *> registered{nullptr};
        std::atomic<KXLog *> made{nullptr};
        std::atomic<int> state{kNotMade};
        KXLog *(*maker)() = nullptr;
    };
    static Registry &registry()
    {
        static Registry r;
        return r;
    }
};
