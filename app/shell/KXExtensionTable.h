#pragma once

#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>

#include <functional>

class KXUser;
class KXUserRights;
class MainWindow;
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
 *  (page kind 0) has been opened: device logins, tree builds. */
struct KXAfterLoadStep
{
    QString name;
    std::function<void()> run;
};

/** The alarm dock's parts, made for a main window: the dock (object name "alarm", a child of the window)
 *  whose title bar widget is the status bar and whose content is the alarm list, and the urgent alarm
 *  dialog (account-login mode; may be null). The alarm subsystem connects the status bar's buttons to the
 *  window's slots itself. The three functions answer for the status bar. */
struct KXAlarmDockParts
{
    QWidget *dock = nullptr;
    QWidget *statusBar = nullptr;
    QWidget *alarmList = nullptr;
    QWidget *urgentDialog = nullptr;
    std::function<void(bool visible)> setButtonVisiable;
    std::function<bool()> isHide;
    std::function<void(bool inTab)> setInTab;
};
using KXAlarmDockMaker = std::function<KXAlarmDockParts(MainWindow *window)>;

/** The host CPU gauge of a title bar, and whether its tool-tip window is showing. */
struct KXCpuGaugeMaker
{
    std::function<QWidget *(QWidget *titleBar)> make;
    std::function<bool(QWidget *gauge)> isToolTipShow;
};

/** The lock bar of a window's header. make wires onUnlock to the bar's correct-password signal and
 *  onMove to its drag deltas. */
struct KXLockBarMaker
{
    std::function<QWidget *(QWidget *parent, std::function<void()> onUnlock,
                            std::function<void(QPoint delta)> onMove)>
        make;
    std::function<void(QWidget *bar)> clearPwd;
    std::function<void(QWidget *bar)> showPicOnly;
    /** Whether there is a password to unlock with now (a lock without one could never be left); unset:
     *  always. */
    std::function<bool()> available;
    /** Asks for the unlocking password before a locked client closes from its window (window parents the
     *  question); true once it was given. Unset: a locked client does not close from its window. */
    std::function<bool(QWidget *window)> confirmClose;
};

/** The player for record files and pictures opened from disk (content of a parentless dialog frame). */
struct KXLocalPlayerMaker
{
    std::function<QWidget *()> make;
    std::function<void(QWidget *player, const QString &path)> setFileName;
    std::function<void(QWidget *player)> closeRsp;
};

/** The repair of local records that a previous run left unfinished, started by the main window once the
 *  start-up loads are done. start runs it: onCount once with the number of records to repair (not when
 *  there are none) and onFinished when it is over (at once when there is nothing to repair), both on the
 *  GUI thread; onNumber after each repaired file, from any thread. */
struct KXRecordRepair
{
    std::function<void(QObject *context, std::function<void(int count)> onCount,
                       std::function<void(int number)> onNumber, std::function<void()> onFinished)>
        start;
};

/** The login form that switching user opens (a dialog content that ends its frame with 1 after a
 *  successful login), and how to put the focus on its default field. */
struct KXLoginDialogMaker
{
    std::function<QWidget *()> make;
    std::function<void(QWidget *form)> setDefaultFouce;
};

/** The local record subsystem's record folder, which the local record schedule page needs: recordDir
 *  reads the current record folder under the subsystem's own lock (empty when none is set);
 *  makePathDialog makes the dialog content that sets the record folders (ends its frame with 1 when the
 *  operator accepts). */
struct KXRecordFolderSource
{
    std::function<QString()> recordDir;
    std::function<QWidget *()> makePathDialog;
};

/** The local record subsystem's workers that the main window starts in account-login mode, before its
 *  widgets: start starts the disk manager's scan and the record schedule and wires the recorder to its own
 *  models; it calls onDiskFull (on the GUI thread, context being the connections' context object) with the
 *  path of each record disk that fills up. The workers register themselves with registerWorker for the
 *  close. */
struct KXLocalRecordWorkers
{
    std::function<void(QObject *context, std::function<void(const QString &path)> onDiskFull)> start;
};

/** Writes the "client locked" entry of the current account to the system log. */
using KXLockLogger = std::function<void()>;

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

/** Connects callback to the account model's "current account changed" signal, with context as the
 *  connection's context object. */
using KXUserChangeConnector = std::function<void(QObject *context, std::function<void()> callback)>;

/** Makes the rights object of an account (owned by the caller). */
using KXRightsMaker = std::function<KXUserRights *(KXUser *account)>;

/** Derives the login type of a typed device address (and may change the port). */
using KXDeviceLoginTypeDeriver = std::function<void(int &loginType, int &port, const QString &address)>;

/** The one table through which the subsystems built after the shell plug into it. Each subsystem has one
 *  register function, called from the program's start-up, that adds its entries here. What is not
 *  registered is absent: no page, no service (its getter is null), no dock, no lock, no player.
 *  Thread: GUI thread; filled before the registry creates its services. */
class KXExtensionTable
{
public:
    static KXExtensionTable &instance();

    /** The page kind under which the device's own configuration page of device-login mode registers
     *  (object name "Remote_Setting"; no home tile). */
    static constexpr int kRemoteSettingKind = 14;

    /** Page kinds 0 to 13 and kRemoteSettingKind; a later maker of the same kind replaces the earlier one. */
    void registerPageMaker(int kind, KXPageMaker maker);
    void registerService(KXServiceEntry entry);
    void registerStartupLoad(KXStartupLoad load);
    void registerAfterLoadStep(KXAfterLoadStep step);
    void registerAlarmDock(KXAlarmDockMaker maker);
    void registerCpuGauge(KXCpuGaugeMaker maker);
    void registerLockBar(KXLockBarMaker maker);
    void registerLocalPlayer(KXLocalPlayerMaker maker);
    void registerRecordRepair(KXRecordRepair repair);
    void registerLoginDialog(KXLoginDialogMaker maker);
    /** A step of Model_ServiceLocator::initUserServices, run in registration order (the account list's
     *  load). */
    void registerUserServicesInit(KXAfterLoadStep step);
    void registerWorker(KXWorkerEntry worker);
    void registerSchemaRepair(KXSchemaRepair repair);
    void registerUserChangeConnector(KXUserChangeConnector connector);
    void registerRightsMaker(KXRightsMaker maker);
    void registerDeviceLoginTypeDeriver(KXDeviceLoginTypeDeriver deriver);
    void registerRecordFolder(KXRecordFolderSource source);
    void registerLocalRecordWorkers(KXLocalRecordWorkers workers);
    void registerLockLogger(KXLockLogger logger);

    /** The maker of a kind, or an empty function. */
    KXPageMaker pageMaker(int kind) const;
    bool hasPageMaker(int kind) const { return bool(pageMaker(kind)); }
    /** The entry of a service name, or null. */
    const KXServiceEntry *service(const QString &name) const;
    const QList<KXServiceEntry> &services() const { return m_services; }
    const QList<KXStartupLoad> &startupLoads() const { return m_loads; }
    const QList<KXAfterLoadStep> &afterLoadSteps() const { return m_afterLoad; }
    const KXAlarmDockMaker &alarmDock() const { return m_alarmDock; }
    const KXCpuGaugeMaker &cpuGauge() const { return m_cpuGauge; }
    const KXLockBarMaker &lockBar() const { return m_lockBar; }
    const KXLocalPlayerMaker &localPlayer() const { return m_localPlayer; }
    const KXRecordRepair &recordRepair() const { return m_recordRepair; }
    const KXLoginDialogMaker &loginDialog() const { return m_loginDialog; }
    const QList<KXAfterLoadStep> &userServicesInit() const { return m_userInit; }
    const QList<KXWorkerEntry> &workers() const { return m_workers; }
    const QList<KXSchemaRepair> &schemaRepairs() const { return m_repairs; }
    const KXUserChangeConnector &userChangeConnector() const { return m_userChange; }
    const KXRightsMaker &rightsMaker() const { return m_rightsMaker; }
    const KXDeviceLoginTypeDeriver &deviceLoginTypeDeriver() const { return m_loginTypeDeriver; }
    const KXRecordFolderSource &recordFolder() const { return m_recordFolder; }
    const KXLocalRecordWorkers &localRecordWorkers() const { return m_localRecordWorkers; }
    const KXLockLogger &lockLogger() const { return m_lockLogger; }

    /** Empties the table. For tests that register their own entries. */
    void clear();

private:
    KXExtensionTable() = default;

    QMap<int, KXPageMaker> m_pages;
    QList<KXServiceEntry> m_services;
    QList<KXStartupLoad> m_loads;
    QList<KXAfterLoadStep> m_afterLoad;
    KXAlarmDockMaker m_alarmDock;
    KXCpuGaugeMaker m_cpuGauge;
    KXLockBarMaker m_lockBar;
    KXLocalPlayerMaker m_localPlayer;
    KXRecordRepair m_recordRepair;
    KXLoginDialogMaker m_loginDialog;
    QList<KXAfterLoadStep> m_userInit;
    QList<KXWorkerEntry> m_workers;
    QList<KXSchemaRepair> m_repairs;
    KXUserChangeConnector m_userChange;
    KXRightsMaker m_rightsMaker;
    KXDeviceLoginTypeDeriver m_loginTypeDeriver;
    KXRecordFolderSource m_recordFolder;
    KXLocalRecordWorkers m_localRecordWorkers;
    KXLockLogger m_lockLogger;
};

/** Registers the shell's own entries: the empty page of kind 12. */
void registerShellExtensions(KXExtensionTable &table);
