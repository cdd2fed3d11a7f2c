/*
 * Keeps one process-wide set of services, icons and pictures and drives the chain of start-up
 * database loads. The constructor plugs static getters into the kit, item and rights layers, and
 * the destructor unplugs them before the services go. The calls build on each other:
 * createUserServices, then createServices once the login type is known, then initServices. From
 * there database answers arrive as events, customEvent ticks them off, and the last one leads to
 * finishLoads, which opens the live view and runs the after-load steps. The static getters read
 * one shared state object, so before creation they return null or empty values.
 */
#include "Model_ServiceLocator.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSqlQuery>

#include <memory>

#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "devices/DevMsgDistributor.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettings.h"
#include "devices/KXChannelRights.h"
#include "settings/KXDebugLine.h"
#include "devices/KXDeviceTrees.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "settings/KXEventTypes.h"
#include "KXExtensionTable.h"
#include "widgets/KXKitServices.h"
#include "KXStartupTimes.h"
#include "widgets/KXStyleSheet.h"
#include "devices/KXUserRights.h"
#include "KxSplashScreen.h"
#include "MainWindow.h"
#include "widgets/Model_MsgHelper.h"
#include "settings/QDataBaseEvent.h"
#include "widgets/ResFun.h"
#include "devices/kxChannelData.h"
#include "devices/kxRealDevTreeModel.h"
#include "devices/kxTreeModel.h"

namespace {

// Shared by getDateTime and getQDateTime; the printf pattern in getQDateTime has to produce the
// same layout, or its parse fails.
const char kDateTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

// Channel icons by status: plain name, the dome camera's below "model/Ball_machine/".
const char *const kChannelIconByStatus[] = {
    "ch_offline", "ch_online", "ch_online+play", "ch_offline+play", "ch_alarm", "ch_alarm+play",
    "ch_sleep", "localRec_ch_online", "localRec_ch_offline", "ch_online+map", "ch_offline+map",
};
// The icons in creation order (plain channel, dome channel, group, local record, map, marker colours).
const char *const kIconNames[] = {
    "model/ch_online", "model/ch_offline", "model/ch_alarm", "model/ch_sleep", "model/ch_online+play",
    "model/ch_offline+play", "model/ch_alarm+play", "model/Ball_machine/ch_online",
    "model/Ball_machine/ch_offline", "model/Ball_machine/ch_alarm", "model/Ball_machine/ch_sleep",
    "model/Ball_machine/ch_online+play", "model/Ball_machine/ch_offline+play",
    "model/Ball_machine/ch_alarm+play", "model/grp_online", "model/grp_offline", "model/grp_online+alarm",
    "model/localRec_ch_online", "model/localRec_ch_offline", "model/Ball_machine/localRec_ch_online",
    "model/Ball_machine/localRec_ch_offline", "model/ch_online+map", "model/ch_offline+map",
    "model/Ball_machine/ch_online+map", "model/Ball_machine/ch_offline+map", "emap/red-color",
    "emap/green-color", "emap/gray-color", "emap/black-color", "emap/yellow-color", "emap/blue-color",
    "emap/white-color",
};
// Indexed by the colour number of getColorIcon; entry 0 is also the fallback, so red has to stay
// first.
const char *const kColourIcons[] = {"emap/red-color",    "emap/green-color", "emap/gray-color",
                                    "emap/black-color",  "emap/yellow-color", "emap/blue-color",
                                    "emap/white-color"};
const char *const kPreviewPictures[] = {"model/covered", "model/intelligent", "model/motion",
                                        "model/PIR",     "model/recording",   "model/IO"};
const char *const kPemraPictures[] = {"model/Green_Motion", "model/Red_Motion", "model/Green_IO",
                                      "model/Red_IO",       "model/Green_Pir",  "model/Red_Pir",
                                      "model/Continous",    "model/Red_Hdd"};
// The row is the layout kind. Column 0 serves getViewPicPath and column 1 getViewPicPathEx, so new
// kinds go at the end to keep existing numbers valid.
const char *const kLayoutPictures[][2] = {
    {"view/layout1_2", "cruise/Cruise_1"},   {"view/layout4_2", "cruise/Cruise_4"},
    {"view/layout6", "cruise/Cruise_6"},     {"view/layout8", "cruise/Cruise_8"},
    {"view/layout9", "cruise/Cruise_9"},     {"view/layout10", "cruise/Cruise_10"},
    {"view/layout10_1", "cruise/Cruise_10-1"}, {"view/layout13", "cruise/Cruise_13"},
    {"view/layout13_1", "cruise/Cruise_13-1"}, {"view/layout14", "cruise/Cruise_14"},
    {"view/layout16", "cruise/Cruise_16"},   {"view/layout17", "cruise/Cruise_17"},
    {"view/layout19", "cruise/Cruise_19"},   {"view/layout22", "cruise/Cruise_22"},
    {"view/layout25", "cruise/Cruise_25"},   {"view/layout32", "cruise/Cruise_32"},
    {"view/layout64", "cruise/Cruise_64"},   {"view/layout128", "cruise/Cruise_128"},
};

// The statics live here rather than as class members so that the header stays free of them; they are
// emptied when the registry object goes, as its children go with it.
struct RegistryState
{
    // Guarded pointers: the registry's children are deleted by the QObject base, after which these
    // entries read as null instead of dangling.
    QHash<QString, QPointer<QObject>> services;
    QPointer<DeviceIteminfo> devLogin;
    QPointer<DeviceIteminfo> devLoginEx;
    QPointer<KXStyleSheet> styleSheet;
    // The message helper, splash screen and rights have no QObject parent here, so the registry's
    // destructor has to reset them itself.
    std::unique_ptr<Model_MsgHelper> msgHelper;
    std::unique_ptr<KxSplashScreen> splash;
    std::unique_ptr<KXUserRights> rights;
    // Borrowed from the caller of setCurUser; the account has to stay alive while it is current.
    KXUser *curUser = nullptr;
    QHash<QString, QIcon> icons;
    QList<QImage> previewPictures;
    QList<QImage> pemraPictures;
    QString playbackVideoPath;
};

// The object is built on the first call, so the static getters also work before a registry exists
// and then find empty state.
RegistryState &state()
{
    static RegistryState s;
    return s;
}

// An unknown name, or one whose icon has not been created yet, gives a null QIcon rather than an
// error.
QIcon icon(const QString &name)
{
    return state().icons.value(name);
}

// Loads a slice of kIconNames. createServices asks for 0 to 16 and then 17 to 31, 32 names
// together, so adding or moving a name means adjusting those numbers. Names already loaded are
// skipped.
void createIcons(int first, int count)
{
    for (int i = first; i < first + count; ++i) {
        const QString name = QString::fromLatin1(kIconNames[i]);
        if (!state().icons.contains(name))
            state().icons.insert(name, QIcon(ResFun::GetPngResUrlByName(name, true)));
    }
}

// Fills the list once; a non-empty list is left alone. A picture that cannot be loaded is still
// appended as a null image, so positions keep matching the name table.
void fillPictures(QList<QImage> &list, const char *const *names, int count)
{
    if (!list.isEmpty())
        return;
    for (int i = 0; i < count; ++i) {
        list.append(QImage(ResFun::GetPngResUrlByName(QString::fromLatin1(names[i]), true))
                        .convertToFormat(QImage::Format_ARGB32));
    }
}

void createService(const QString &name, QObject *registry)
{
    // The reference points into the hash, so nothing may be inserted there until the slot has been
    // assigned. Looking a name up this way also adds an empty entry, which is removed again below
    // when no object was made.
    QPointer<QObject> &slot = state().services[name];
    if (slot)
        return;
    const KXServiceEntry *entry = KXExtensionTable::instance().service(name);
    if (entry && entry->make)
        slot = entry->make(registry);
    // Leaves the hash with created services; a later call for the same name asks the extension
    // table again.
    if (!slot)
        state().services.remove(name);
}

} // namespace

// Not set by the constructor. It has to be assigned before createUserServices, because
// reSetDevLogin hands it to the new device slots.
Model_ServiceLocator *Model_ServiceLocator::m_pthis = nullptr;
MainWindow *Model_ServiceLocator::m_hMainWnd = nullptr;
// 0 means account login; createServices treats other values as device login and leaves out the
// account-only services.
int Model_ServiceLocator::kx_nLoginType = 0;
bool Model_ServiceLocator::s_simpleLogout = false;

// The order matters beyond the services themselves: createServices loads icons and pictures when
// its walk reaches "kx_faceOperateObj" and "kx_LocalTreeModel". Renaming, removing or flagging
// either entry as before-login or account-only would leave those icons missing.
const QList<Model_ServiceLocator::ServiceName> &Model_ServiceLocator::kServiceNames()
{
    static const QList<ServiceName> names = {
        {"kx_users", true, false},
        {"kx_DevForCMSLogins", true, false},
        {"kx_equipmentModel", false, true},
        {"kx_treeModel", false, true},
        {"kx_RealdevtreeModel", false, true},
        {"kx_onlineModel", false, true},
        {"kx_eMapModel", false, true},
        {"kx_msgDistributor", false, false},
        {"kx_cruisePlans", false, false},
        {"kx_faceOperateObj", false, false},
        {"kx_PicOprateObj", false, false},
        {"kx_LocalRecFiles", false, false},
        {"kx_LocalrecSchMng", false, false},
        {"kx_LocalTreeModel", false, false},
    };
    return names;
}

Model_ServiceLocator::Model_ServiceLocator(QObject *parent) : QObject(parent)
{
    // The lambda reads the variable at call time, so a login type chosen after construction is
    // still seen.
    KXAppSettings::setLoginTypeSource([] { return Model_ServiceLocator::kx_nLoginType; });
    KXKitServices::setTreeSources({&Model_ServiceLocator::getGroupTree, &Model_ServiceLocator::getRealDevTree,
                                   &Model_ServiceLocator::getChName});
    // Starts from the current set and writes it back whole, so that entries registered by others
    // survive.
    KXItemSources sources = KXItemSources::get();
    sources.channelIconForStatus = &Model_ServiceLocator::getChIconForStatus;
    sources.channelIcon = &Model_ServiceLocator::getChIcon;
    sources.groupIconForStatus = &Model_ServiceLocator::getGrpIconForStatus;
    sources.devForDevLogin = &Model_ServiceLocator::getDevForDevLogin;
    sources.delDevLogin = &Model_ServiceLocator::delDevLogin;
    sources.groupModel = &Model_ServiceLocator::getGroupModel;
    sources.realDevModel = &Model_ServiceLocator::getRealDevModel;
    sources.deviceList = []() -> KXDeviceList * { return Model_ServiceLocator::getDevicesModel(); };
    sources.localRecordScheduleRight = [](kxChannelData *channel) {
        return KXChannelRights::allows(KXChannelRight::LocalRecordSchedule, channel);
    };
    KXItemSources::set(sources);
    KXChannelRights::setRightsSource(&Model_ServiceLocator::getCurUserRight);
}

Model_ServiceLocator::~Model_ServiceLocator()
{
    RegistryState &s = state();
    // Withdraws the helper from the kit when it is still this registry's own; one installed by
    // someone else stays. This has to come before the reset below, or the kit would keep a pointer
    // to a deleted helper.
    if (KXKitServices::getMsgHelper() == s.msgHelper.get())
        KXKitServices::setMsgHelper(nullptr);
    if (KXKitServices::getWidgetStyleSheet() == s.styleSheet)
        KXKitServices::setWidgetStyleSheet(nullptr);
    // The hooks are cleared while the services still exist: children are deleted after this body,
    // and a getter called during that time could hand out a half-destroyed object.
    KXKitServices::setTreeSources({});
    KXItemSources::set({}); // the services that set the rest go with the registry too
    KXChannelRights::setRightsSource({});
    // Children (the services) go with the QObject base; what has no parent goes here, so that nothing
    // outlives the application object.
    s.splash.reset();
    s.msgHelper.reset();
    s.rights.reset();
    s.curUser = nullptr;
    s.icons.clear();
    s.previewPictures.clear();
    s.pemraPictures.clear();
    if (m_pthis == this)
        m_pthis = nullptr;
    // The window is not owned, just forgotten; this also lets setMainWnd accept a new one.
    m_hMainWnd = nullptr;
}

void Model_ServiceLocator::repairDB()
{
    const QList<KXSchemaRepair> repairs = KXExtensionTable::instance().schemaRepairs();
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap || repairs.isEmpty())
        return;
    // The repair list is captured by value, so the job carries its own copy and does not depend on
    // this function's locals.
    wrap->sendSqlexec([repairs](QSqlQuery *query, bool) {
        for (const KXSchemaRepair &repair : repairs) {
            if (repair.repair)
                repair.repair(query);
        }
    });
}

void Model_ServiceLocator::createUserServices()
{
    for (const ServiceName &name : kServiceNames()) {
        if (name.beforeLogin)
            createService(QString::fromLatin1(name.name), this);
    }
    // Fills both device slots, so that fillDevParam has objects to write into.
    reSetDevLogin();
    RegistryState &s = state();
    if (!s.msgHelper) {
        s.msgHelper = std::make_unique<Model_MsgHelper>();
        KXKitServices::setMsgHelper(s.msgHelper.get());
    }
    if (!s.styleSheet) {
        s.styleSheet = new KXStyleSheet(this);
        KXKitServices::setWidgetStyleSheet(s.styleSheet);
    }
}

void Model_ServiceLocator::initUserServices()
{
    for (const KXAfterLoadStep &step : KXExtensionTable::instance().userServicesInit()) {
        if (step.run)
            step.run();
    }
}

// Walks kServiceNames once and loads icons in two batches on the way. A service created before its
// batch, such as the cruise plans, gets null icons if it asks for them while being constructed.
// Both trigger entries also exist in device-login mode, so the icons are loaded in either mode.
void Model_ServiceLocator::createServices()
{
    const bool account = kx_nLoginType == 0;
    for (const ServiceName &name : kServiceNames()) {
        if (name.beforeLogin || (name.accountLoginOnly && !account))
            continue;
        const QString key = QString::fromLatin1(name.name);
        if (key == QLatin1String("kx_faceOperateObj"))
            createIcons(0, 17); // plain, dome and group icons come after the cruise plans
        if (key == QLatin1String("kx_LocalTreeModel")) {
            createIcons(17, 15); // local-record, map and marker colour icons
            fillPictures(state().previewPictures, kPreviewPictures, int(std::size(kPreviewPictures)));
            fillPictures(state().pemraPictures, kPemraPictures, int(std::size(kPemraPictures)));
        }
        createService(key, this);
    }
    if (!state().splash)
        state().splash = std::make_unique<KxSplashScreen>();
}

void Model_ServiceLocator::initServices()
{
    if (m_loadsStarted)
        return;
    // Set before any load starts, so that a repeated call cannot start the loads twice.
    m_loadsStarted = true;
    const QList<KXStartupLoad> &loads = KXExtensionTable::instance().startupLoads();
    for (int i = 0; i < loads.size(); ++i) {
        // Pairs for the whole list are recorded before the first start; otherwise an early answer
        // could empty the set and finish the chain while later loads were still to be started. For
        // example, a load 0 with types A and B and a load 1 with type A give three pairs: (0,A),
        // (0,B) and (1,A).
        for (int type : loads[i].answerTypes)
            m_pendingAnswers.insert(qMakePair(i, type));
    }
    if (m_pendingAnswers.isEmpty()) {
        finishLoads();
        return;
    }
    for (const KXStartupLoad &load : loads) {
        if (load.start)
            load.start(this);
    }
}

// Counts down the outstanding answers. Events that are not query answers, and anything arriving
// after the chain has finished, are ignored.
void Model_ServiceLocator::customEvent(QEvent *event)
{
    auto *answer = dynamic_cast<QDataBaseEvent *>(event);
    if (!answer || answer->m_nOperation != KXDbOpQuery || m_loadsFinished)
        return;
    const int type = int(event->type());
    const QList<KXStartupLoad> &loads = KXExtensionTable::instance().startupLoads();
    for (int i = 0; i < loads.size(); ++i) {
        // One answer serves each load that waits for its type: with (0,A), (0,B) and (1,A)
        // pending, an answer A clears two pairs and leaves (0,B). A second A finds nothing to
        // remove, so onAnswer is not repeated.
        if (!m_pendingAnswers.remove(qMakePair(i, type)))
            continue;
        if (loads[i].onAnswer)
            loads[i].onAnswer(type);
    }
    // Checked after the handlers have run, so finishLoads sees their results. If there was no main
    // window then, the set stays empty and a later query answer tries again.
    if (m_loadsStarted && m_pendingAnswers.isEmpty())
        finishLoads();
}

void Model_ServiceLocator::finishLoads()
{
    // Without a main window nothing opens and nothing is told: the start-up wait ends at its limit.
    if (!m_hMainWnd)
        return;
    // Set before the page opens, so that an answer delivered while the page is being built cannot
    // run this function a second time.
    m_loadsFinished = true;
    KXStartupTimes::mark("database loads");
    QElapsedTimer clock;
    clock.start();
    // The live view opens before the after-load steps, so those steps can count on the open call
    // having been made.
    m_hMainWnd->openSubWindow(KXPage::LiveView);
    KXDebugLine() << "view :" << clock.elapsed();
    KXStartupTimes::mark("live-view page");
    for (const KXAfterLoadStep &step : KXExtensionTable::instance().afterLoadSteps()) {
        if (step.run)
            step.run();
    }
    KXStartupTimes::mark("trees and device logins");
    // The clock is not restarted, so this figure includes the page: 300 ms for the page and 200 ms
    // for the steps log as about 300 and then 500.
    KXDebugLine() << "222view :" << clock.elapsed();
    // Posted rather than sent, so the window handles it after this function has returned to the
    // event loop. The event queue takes ownership of the event.
    QCoreApplication::postEvent(m_hMainWnd, new QEvent(kxEventType(KXEvStartupLoadsDone)));
}

QObject *Model_ServiceLocator::getService(const QString &name)
{
    return state().services.value(name);
}

Model_MsgHelper *Model_ServiceLocator::getMsgHelper()
{
    return state().msgHelper.get();
}

KXStyleSheet *Model_ServiceLocator::getWidgetStyleSheet()
{
    return state().styleSheet;
}

KxSplashScreen *Model_ServiceLocator::getStartSplashScreen()
{
    return state().splash.get();
}

KXAppSettings *Model_ServiceLocator::getSettings()
{
    return KXAppSettings::instance();
}

KXUser *Model_ServiceLocator::getCurUser()
{
    return state().curUser;
}

KXUserRights *Model_ServiceLocator::getCurUserRight()
{
    return state().rights.get();
}

// Looks up the same object as getGroupModel but casts it to the tree type; each getter gives null
// when its own cast fails.
KXGroupTree *Model_ServiceLocator::getGroupTree()
{
    return service<KXGroupTree>();
}

kxTreeModel *Model_ServiceLocator::getGroupModel()
{
    return service<kxTreeModel>();
}

KXEquipmentModel *Model_ServiceLocator::getDevicesModel()
{
    return service<KXEquipmentModel>();
}

kxRealDevTreeModel *Model_ServiceLocator::getRealDevModel()
{
    return service<kxRealDevTreeModel>();
}

DevMsgDistributor *Model_ServiceLocator::getMsgDistributor()
{
    return service<DevMsgDistributor>();
}

KXDeviceTree *Model_ServiceLocator::getRealDevTree()
{
    return service<KXDeviceTree>();
}

// Falls back to the second slot when the first is empty, for example after delDevLogin(false). The
// result is null when both are gone.
DeviceIteminfo *Model_ServiceLocator::getDevForDevLogin()
{
    return state().devLogin ? state().devLogin.data() : state().devLoginEx.data();
}

DeviceIteminfo *Model_ServiceLocator::getDevForDevLoginEx()
{
    return state().devLoginEx;
}

// Fills empty slots and leaves an existing object with its old field values; for a fresh one, call
// delDevLogin first.
void Model_ServiceLocator::reSetDevLogin()
{
    if (!state().devLogin)
        state().devLogin = new DeviceIteminfo(false, m_pthis);
    if (!state().devLoginEx)
        state().devLoginEx = new DeviceIteminfo(false, m_pthis);
}

// True deletes the second slot's object, false the first's; an empty slot is harmless. The
// deletion is immediate, so pointers fetched earlier from the getters must not be used afterwards.
void Model_ServiceLocator::delDevLogin(bool second)
{
    QPointer<DeviceIteminfo> &slot = second ? state().devLoginEx : state().devLogin;
    delete slot.data();
    slot = nullptr;
}

void Model_ServiceLocator::fillDevParam(QString address, int port, const QString &user,
                                        const QString &password)
{
    address.remove(QLatin1Char(' '));
    int loginType = 0;
    const KXDeviceLoginTypeDeriver &derive = KXExtensionTable::instance().devicesHooks().loginTypeDeriver;
    // Runs before the loop, so both slots get the same derived values. With the customerPemra flag
    // set, or without a registered deriver, the login type stays 0.
    if (!KXAppSettings::instance()->flag(KXAppSettings::customerPemra) && derive)
        derive(loginType, port, address);
    for (DeviceIteminfo *device : {state().devLoginEx.data(), state().devLogin.data()}) {
        if (!device)
            continue;
        device->m_strAddress = address;
        // The cleaned address doubles as the device's ID.
        device->m_strDeviceID = address;
        // Stored in 16 bits, so the port has to lie within 0 to 65535; 70000 would be kept as
        // 4464.
        device->m_nPort = quint16(port);
        device->m_strUser = user;
        device->m_strPassword = password;
        device->m_nLoginType = loginType;
        device->m_nFactoryType = 0;
    }
}

void Model_ServiceLocator::setCurUser(KXUser *account)
{
    state().curUser = account;
    // The old rights go before the maker runs, so the previous user's rights are not left in place
    // when no maker is registered. getCurUserRight returns null until the new object is stored.
    state().rights.reset();
    const KXRightsMaker &make = KXExtensionTable::instance().usersHooks().rightsMaker;
    // The registry takes ownership, so the maker has to return an object that can be deleted.
    if (make)
        state().rights.reset(make(account));
}

void Model_ServiceLocator::setMainWnd(MainWindow *window)
{
    if (!m_hMainWnd)
        m_hMainWnd = window;
}

// Empty until createServices has loaded the pictures; the order is that of kPreviewPictures. The
// returned list shares its data until it is modified, so the copy is cheap.
QList<QImage> Model_ServiceLocator::getPicList()
{
    return state().previewPictures;
}

QList<QImage> Model_ServiceLocator::getPemraPicList()
{
    return state().pemraPictures;
}

QString Model_ServiceLocator::getPlaybackVideoPath()
{
    return state().playbackVideoPath;
}

void Model_ServiceLocator::setPlaybackVideoPath(const QString &path)
{
    state().playbackVideoPath = path;
}

// Status 0 to 10 selects a name, and anything outside shows the playing alarm icon. Status 4 with
// dome 1 gives "model/Ball_machine/ch_alarm"; status 11 with dome 0 gives "model/ch_alarm+play". A
// new status needs its plain and its dome name in kIconNames too, or the result is a null icon.
QIcon Model_ServiceLocator::getChIconForStatus(int status, int dome)
{
    const int known = int(std::size(kChannelIconByStatus));
    const char *name = status >= 0 && status < known ? kChannelIconByStatus[status] : "ch_alarm+play";
    const QString prefix = dome != 0 ? QStringLiteral("model/Ball_machine/") : QStringLiteral("model/");
    return icon(prefix + QLatin1String(name));
}

// Here 0 is online and 1 is offline, the reverse of the channel statuses in getChIconForStatus, so
// the two numberings must not be mixed. Other values show the alarm icon.
QIcon Model_ServiceLocator::getGrpIconForStatus(int status)
{
    switch (status) {
    case 0:
        return icon(QStringLiteral("model/grp_online"));
    case 1:
        return icon(QStringLiteral("model/grp_offline"));
    default:
        return icon(QStringLiteral("model/grp_online+alarm"));
    }
}

QIcon Model_ServiceLocator::getChIcon(bool online, int dome)
{
    return getChIconForStatus(online ? 1 : 0, dome);
}

QIcon Model_ServiceLocator::getColorIcon(int colour)
{
    // 1 to 6 select their own entry; 0, negative numbers and 7 upwards give red.
    const int index = colour >= 1 && colour <= 6 ? colour : 0;
    return icon(QString::fromLatin1(kColourIcons[index]));
}

// Unlike the icons, the path is resolved on each call and does not depend on createServices having
// run.
QString Model_ServiceLocator::getViewPicPath(int kind)
{
    if (kind < 0 || kind >= int(std::size(kLayoutPictures)))
        return QString();
    return ResFun::GetPngResUrlByName(QString::fromLatin1(kLayoutPictures[kind][0]), true);
}

QString Model_ServiceLocator::getViewPicPathEx(int kind)
{
    if (kind < 0 || kind >= int(std::size(kLayoutPictures)))
        return QString();
    return ResFun::GetPngResUrlByName(QString::fromLatin1(kLayoutPictures[kind][1]), true);
}

QStringList Model_ServiceLocator::iconNames()
{
    QStringList names;
    for (const char *name : kIconNames)
        names << QString::fromLatin1(name);
    return names;
}

QStringList Model_ServiceLocator::overlayNames()
{
    QStringList names;
    for (const char *name : kPreviewPictures)
        names << QString::fromLatin1(name);
    for (const char *name : kPemraPictures)
        names << QString::fromLatin1(name);
    return names;
}

int Model_ServiceLocator::getVideoMaxSize()
{
    return KXAppSettings::videoMaxSizeMB(KXAppSettings::instance()->m_fileMaxSize.intValue());
}

// Channel numbers count from 0 with the analog ones first. With 16 analog channels, number 3
// becomes text 1161 and "4", and number 16 becomes text 1162 and "1". Without a device the analog
// count is 0, so the channel is named as digital.
QString Model_ServiceLocator::getChName(kxChannelData *channel)
{
    if (!channel)
        return QString();
    const DeviceIteminfo *device = channel->getDevice();
    const qint64 analog = device ? device->m_nAnalogChNum : 0;
    // Widened to a signed 64-bit number so that the comparison and subtraction below are signed.
    const qint64 index = qint64(channel->m_nChannelNo);
    if (index < analog)
        return LoadStringFromID(1161) + QString::number(index + 1);
    return LoadStringFromID(1162) + QString::number(index - analog + 1);
}

int Model_ServiceLocator::getChFactoryType(kxChannelData *channel)
{
    const DeviceIteminfo *device = channel ? channel->getDevice() : nullptr;
    return device ? device->m_nFactoryType : 4;
}

int Model_ServiceLocator::getFileFactoryType(const QString &path)
{
    if (!QFileInfo::exists(path))
        return 4;
    // The split covers the whole path and the match is case-sensitive: "rec/12_dh.mp4" leaves
    // "dh.mp4" and gives 2. Without an underscore the whole path is searched.
    const QString last = path.split(QLatin1Char('_')).constLast();
    if (last.contains(QLatin1String("hik")))
        return 1;
    if (last.contains(QLatin1String("dh")))
        return 2;
    return 0;
}

// A failed parse needs no branch: an invalid QDate reports 0 for its parts, and an invalid QTime
// reports -1, which becomes 255 in a byte.
DateTime Model_ServiceLocator::getDateTime(const QString &text)
{
    const QDateTime parsed = QDateTime::fromString(text, QLatin1String(kDateTimeFormat));
    const QDate date = parsed.date();
    const QTime time = parsed.time();
    DateTime record;
    record.year = uint16_t(date.year());
    record.month = uint8_t(date.month());
    record.day = uint8_t(date.day());
    record.hour = uint8_t(time.hour());
    record.minute = uint8_t(time.minute());
    record.second = uint8_t(time.second());
    return record;
}

// Goes through text so that the parser does the range checks: month 13 fails to parse and gives an
// invalid result. The failure record of getDateTime, with hour 255, comes back as invalid too.
QDateTime Model_ServiceLocator::getQDateTime(DateTime record)
{
    const QString text = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", record.year, record.month,
                                           record.day, record.hour, record.minute, record.second);
    return QDateTime::fromString(text, QLatin1String(kDateTimeFormat));
}
