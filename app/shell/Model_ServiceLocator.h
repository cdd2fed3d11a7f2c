#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QDateTime>

#include "DateTime.h"

class DevMsgDistributor;
class DeviceIteminfo;
class KXAppSettings;
class KXCruisePlans;
class KXDeviceTree;
class KXGroupTree;
class KXStyleSheet;
class KXUser;
class KXUserRights;
class KxSplashScreen;
class MainWindow;
class Model_MsgHelper;
class kxChannelData;
class KXEquipmentModel;
class KXEquipmentNet;
class kxRealDevTreeModel;
class kxTreeModel;

/** The process-wide registry of the client's shared services, icons and pictures, and the driver of the
 *  start-up load chain. One object, owned by the program's start-up; everything else is static.
 *  Services of later subsystems come from the extension table (KXExtensionTable) under the names of
 *  kServiceNames; one that is not registered, or not created in the current login mode, is null.
 *  Thread: GUI thread. */
class Model_ServiceLocator : public QObject
{
    Q_OBJECT
public:
    /** The service names, in creation order, with when they are created. */
    struct ServiceName
    {
        const char *name;
        bool beforeLogin;      ///< created by createUserServices, else by createServices
        bool accountLoginOnly; ///< not created in device-login mode
    };
    static const QList<ServiceName> &kServiceNames();

    /** Registers kx_nLoginType as the settings' login-type source. */
    explicit Model_ServiceLocator(QObject *parent = nullptr);
    /** Takes the kit's services back from the kit and deletes the message helper. */
    ~Model_ServiceLocator() override;

    /** Runs the registered schema repairs as one blocking job on the database worker. */
    void repairDB();
    /** Creates, where still null: the registered before-login services, the two device slots of
     *  device-login mode, the message helper and the style-sheet service (both handed to the kit). */
    void createUserServices();
    /** Runs the registered user-services steps (the account list's load) in registration order. */
    void initUserServices();
    /** Creates, where still null and in the order of kServiceNames: the registered services, the icons,
     *  the overlay pictures and the splash screen. A second call creates nothing. */
    void createServices();
    /** Starts the registered start-up loads in registration order, answers to this object. With none,
     *  the after-load steps run at once. */
    void initServices();

    static Model_ServiceLocator *m_pthis;
    static MainWindow *m_hMainWnd;
    static int kx_nLoginType;
    static bool s_simpleLogout;

    /** A created service by name, or null. */
    static QObject *getService(const QString &name);
    /** The created service registered under the name kxServiceName gives T, or null when there is none or
     *  it is not a T. The name is declared with T (beside its getter here, or in T's own header) as
     *  constexpr const char *kxServiceName(const T *) { return "kx_..."; }
     *  A type without one does not compile here. */
    template <class T> static T *service()
    {
        const char *name = kxServiceName(static_cast<const T *>(nullptr));
        return dynamic_cast<T *>(getService(QString::fromLatin1(name)));
    }
    static Model_MsgHelper *getMsgHelper();
    static KXStyleSheet *getWidgetStyleSheet();
    static KxSplashScreen *getStartSplashScreen();
    static KXAppSettings *getSettings();
    static KXUser *getCurUser();
    static KXUserRights *getCurUserRight();
    /** The group tree and the device tree (services "kx_treeModel" and "kx_RealdevtreeModel"), or null. */
    static KXGroupTree *getGroupTree();
    static KXDeviceTree *getRealDevTree();
    /** The group tree model (service "kx_treeModel"), or null. */
    static kxTreeModel *getGroupModel();
    /** The devices model (service "kx_equipmentModel") and the real-device tree model (service
     *  "kx_RealdevtreeModel"), or null. */
    static KXEquipmentModel *getDevicesModel();
    static kxRealDevTreeModel *getRealDevModel();
    /** The alarm distributor (service "kx_msgDistributor"), or null. */
    static DevMsgDistributor *getMsgDistributor();
    /** The cruise plan service (service "kx_cruisePlans"), or null. Plans may be the service's class or the
     *  views interface it implements (views/KXViews.h): the shell itself never needs the class. */
    template <class Plans = KXCruisePlans> static Plans *getCruisePlans()
    {
        return dynamic_cast<Plans *>(getService(QStringLiteral("kx_cruisePlans")));
    }

    static DeviceIteminfo *getDevForDevLogin();
    static DeviceIteminfo *getDevForDevLoginEx();
    static void reSetDevLogin();
    static void delDevLogin(bool second);
    static void fillDevParam(QString address, int port, const QString &user, const QString &password);

    /** Makes account current (not copied, not owned) and replaces the rights object. */
    static void setCurUser(KXUser *account);
    /** Stores window only while none is stored. */
    static void setMainWnd(MainWindow *window);

    static QList<QImage> getPicList();
    static QList<QImage> getPemraPicList();
    static QString getPlaybackVideoPath();
    static void setPlaybackVideoPath(const QString &path);

    static QIcon getChIconForStatus(int status, int dome);
    static QIcon getGrpIconForStatus(int status);
    static QIcon getChIcon(bool online, int dome);
    static QIcon getColorIcon(int colour);
    /** Themed layout picture of kind 0 to 17; empty text for any other kind. */
    static QString getViewPicPath(int kind);
    static QString getViewPicPathEx(int kind);
    /** The image names behind the icons and pictures, for checks. */
    static QStringList iconNames();
    static QStringList overlayNames();

    /** Megabytes from the "file/MaxSize" index: 0 to 3 give 1024 to 4096, anything else 512. */
    static int getVideoMaxSize();
    /** Text 1161 + (i + 1) for an analog channel, text 1162 + (i - n + 1) for a digital one. */
    static QString getChName(kxChannelData *channel);
    /** The vendor type of the channel's device; 4 without channel or device. */
    static int getChFactoryType(kxChannelData *channel);
    /** 4 for a missing file; else from the last "_" part: "hik" 1, "dh" 2, otherwise 0. */
    static int getFileFactoryType(const QString &path);

    /** "yyyy-MM-dd hh:mm:ss" to a record; a text that does not match gives {0,0,0,255,255,255}. */
    static DateTime getDateTime(const QString &text);
    /** The record as a local date-time; invalid when a field is out of range. */
    static QDateTime getQDateTime(DateTime record);

    /** True once the after-load steps have run (for tests and the start-up). */
    bool loadsFinished() const { return m_loadsFinished; }

protected:
    void customEvent(QEvent *event) override;

private:
    void finishLoads();

    QSet<QPair<int, int>> m_pendingAnswers; ///< (load index, event type) still to come
    bool m_loadsStarted = false;
    bool m_loadsFinished = false;
};

// The names of the services that have a getter here.
constexpr const char *kxServiceName(const KXEquipmentModel *) { return "kx_equipmentModel"; }
constexpr const char *kxServiceName(const KXEquipmentNet *) { return "kx_equipmentModel"; }
constexpr const char *kxServiceName(const kxTreeModel *) { return "kx_treeModel"; }
constexpr const char *kxServiceName(const KXGroupTree *) { return "kx_treeModel"; }
constexpr const char *kxServiceName(const kxRealDevTreeModel *) { return "kx_RealdevtreeModel"; }
constexpr const char *kxServiceName(const KXDeviceTree *) { return "kx_RealdevtreeModel"; }
constexpr const char *kxServiceName(const DevMsgDistributor *) { return "kx_msgDistributor"; }
constexpr const char *kxServiceName(const KXCruisePlans *) { return "kx_cruisePlans"; }
