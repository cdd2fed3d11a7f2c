#include "KXClientStartup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTextCodec>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <memory>

#include <kxplatform/GlView.h>
#include <kxplatform/GraphicsDrivers.h>

#include "settings/CMergerCfgAndDatabase.h"
#include "CSingleApp.h"
#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "devices/DeviceIteminfo.h"
#include "devicesdk/DeviceSdk.h"
#include "settings/GlobalArg.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "KXCloseSequence.h"
#include "devices/KXDevParamWrap.h"
#include "settings/KXDebugLog.h"
#include "KXExtensionTable.h"
#include "KXLanguage.h"
#include "settings/KXSharedSettings.h"
#include "KXStartupLogin.h"
#include "KXStartupStore.h"
#include "KXStartupTimes.h"
#include "KXStopSignals.h"
#include "settings/KXStoredSecret.h"
#include "KXUpgradeNotice.h"
#include "KXWindowsStatus.h"
#include "KxSplashScreen.h"
#include "MainWindow.h"
#include "widgets/Model_MsgHelper.h"
#include "Model_ServiceLocator.h"
#include "TitleBar.h"
#include "Widget_Config.h"
#include "devices/devBase.h"
#include "settings/kxDataBase.h"
#include "widgets/kxGpuDec.h"
#include "kxnet.h"
#include "kxonvif.h"
#include "kxplay.h"

namespace {

void dispatchToGui(KXPlayGuiTask task, void *argument, void *)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        qWarning("GUI-thread task dropped: no application object");
        return;
    }
    QMetaObject::invokeMethod(app, [task, argument] { task(argument); }, Qt::QueuedConnection);
}

// The SDK layers, started and released in the fixed order; released only once pages and windows are gone.
class SdkLayers
{
public:
    SdkLayers()
    {
        KXNetInit();
        KXPlayInitPlayLib(4, 0, nullptr);
        KXOnvifInit();
        // ONVIF cameras answer the same device calls as the own devices from here on.
        kxdevicesdk::installOnvifAdapter();
        KXPlaySetGuiDispatcher(&dispatchToGui, nullptr);
    }
    ~SdkLayers()
    {
        KXPlayDeinitPlayLib();
        KXNetRelease();
        kxdevicesdk::releaseOnvifAdapter(); // removes the entries, then KXOnvifRelease
        KXPlaySetGuiDispatcher(nullptr, nullptr);
    }
};

// A stop can come while a modal dialog runs a loop of its own (the close confirmation, the login): left
// open, it would outlive the windows and keep the process waiting for an answer nobody gives.
void endModalDialogs()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(widget);
        if (dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
}

void prepareSettings(const QString &settingsFile, KXAppSettings *settings)
{
    QSettings own(settingsFile, QSettings::IniFormat);
    const QString company =
        own.value(QStringLiteral("function-customize/company_name"), QStringLiteral("kestrova")).toString();
    const bool alarmSound = own.value(QStringLiteral("function-customize/AlarmSound"), false).toBool();
    const uint language = own.value(QStringLiteral("function-customize/LanguageCurrent"), 1u).toUInt();
    const QString version = own.value(QStringLiteral("function-customize/version"), QStringLiteral("1.0.0")).toString();
    const bool complete = own.value(QStringLiteral("function-customize/complete_version"), false).toBool();
    if (QString *companyName = GlobalArg::companyName())
        companyName->append(company);
    settings->InitCampany(company, version, alarmSound, complete);
    if (KXSharedSettings *shared = KXAppSettingItemBase::settings())
        shared->setValue(settings->m_languageDefault.key(), language);
}

void registerExtensions(const std::function<void(KXExtensionTable &)> &registerSubsystems)
{
    KXExtensionTable &table = KXExtensionTable::instance();
    registerShellExtensions(table);
    registerStartupPages(table);
    if (registerSubsystems)
        registerSubsystems(table);
}

// Runs the client with the application object in place; restart is set when the run ended in a log-out.
int runClient(CSingleApp &app, KXStopSignals &stops,
              const std::function<void(KXExtensionTable &)> &registerSubsystems, bool &restart)
{
    // Until the close sequence exists there is nothing to save: a stop ends the login dialog (cancelled)
    // and the event loop; the close sequence takes over further down.
    QMetaObject::Connection earlyStop =
        QObject::connect(&stops, &KXStopSignals::stopSignalReceived, &app, [] {
            endModalDialogs();
            QCoreApplication::exit(0);
        });
    SdkLayers sdk;
    KXStartupTimes::mark("sdk layers");
    const QString folder = QCoreApplication::applicationDirPath();
    const QString plugins = QDir(folder).filePath(QStringLiteral("plugins"));
    QCoreApplication::addLibraryPath(plugins);
    qDebug() << "plugin path:" << plugins;
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QFile style(QStringLiteral(":/qss/res/darkgreen/Kestrova_gray1.qss"));
    if (style.open(QIODevice::ReadOnly))
        app.setStyleSheet(QString::fromUtf8(style.readAll()));
    KXStartupTimes::mark("style sheet");

    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    GlobalArg::initForProgram(folder, name);
    KXAppSettings *settings = KXAppSettings::instance();
    const KXStartupStore store(folder, name);
    KXStoreProblem problem = store.prepare();
    // A refused start writes no settings: the program folder stays as the operator left it.
    if (!problem) {
        prepareSettings(store.settingsFile(), settings);
        problem = store.checkSettingsSaved();
    }
    const QString dataFolder = QDir::home().filePath(name);
    if (!problem && !CMergerCfgAndDatabase::mergeBackupAtStartup(dataFolder, settings->fileName()))
        qWarning("backup merge failed: the current settings and database are kept, the backup stays in %s",
                 qPrintable(QDir(dataFolder).filePath(QStringLiteral("backup"))));

    KXStartupTimes::mark("settings and store");
    QTranslator translator;
    kxLoadLanguage(folder, *settings, translator);
    QCoreApplication::installTranslator(&translator);
    KXStartupTimes::mark("language");
    const auto stopDatabase = [] {
        if (DataBaseWrap *db = DataBaseWrap::getDbWrap())
            db->stopSqlnoWait();
    };
    // The check stops the database thread itself when it refuses; asking for the thread here would start
    // one, and its start makes the missing file.
    if (!problem)
        problem = KXStartupStore::checkDatabase(kxDataBase::databaseFileFor(settings->fileName()),
                                                store.pristineDatabase());
    // The operator hears why before any window: a client on a store it cannot use would look well and lose
    // every change.
    if (problem) {
        KXStartupStore::showProblem(problem.text());
        QCoreApplication::removeTranslator(&translator);
        return -1;
    }

    registerExtensions(registerSubsystems);
    auto registry = std::make_unique<Model_ServiceLocator>();
    Model_ServiceLocator::m_pthis = registry.get();
    registry->repairDB();
    // Before any service reads a password: what an earlier version stored moves to this installation's key.
    KXStoredSecret::moveToOwnKey();
    registry->createUserServices();
    registry->initUserServices();
    for (const QByteArray &text :
         wrapperInitTexts(settings->flag(KXAppSettings::customerPemra), folder, kxGpuDec::isSupportGpuDec(),
                          settings->m_genGpuNumber.intValue())) {
        const int result = devBase::initPemraNetParam(text.constData());
        if (result != 0)
            qWarning("device SDK start-up values refused (%d)", result);
    }

    KXStartupTimes::mark("registry and accounts");
    if (const KXStartupLogin &login = startupLogin()) {
        switch (login()) {
        case KXLoginOutcome::LoggedIn:
            qDebug("login done");
            break;
        case KXLoginOutcome::Cancelled:
            stopDatabase();
            return 0;
        case KXLoginOutcome::StoreUnreadable:
            if (Model_MsgHelper *msg = Model_ServiceLocator::getMsgHelper())
                msg->NoticeInfo(QString(), LoadStringFromID(1144), 3, 0);
            stopDatabase();
            return -1;
        }
    }

    KXStartupTimes::mark("login");
    registry->createServices();
    KXStartupTimes::mark("services");
    auto window = std::make_unique<MainWindow>();
    KXStartupTimes::mark("main window");
    app.m_pMainWidget = window.get();
    Model_ServiceLocator::setMainWnd(window.get());
    KXWindowsStatus::restoreWindowsStatus(window.get());
    auto *close = new KXCloseSequence(window.get());
    QObject::disconnect(earlyStop);
    // The close needs the shown main window (it closes it to end the event loop), so a stop during the
    // start-up wait only cuts the splash short; the close runs once the event loop does.
    QMetaObject::Connection splashStop = QObject::connect(&stops, &KXStopSignals::stopSignalReceived,
                                                          window.get(), &MainWindow::cutSplashWait);
    const auto closeOnStop = [&stops, close] {
        QObject::connect(&stops, &KXStopSignals::stopSignalReceived, close, [close] {
            endModalDialogs();
            close->closeWindowRespone();
        });
        if (stops.stopRequested())
            QMetaObject::invokeMethod(close, &KXCloseSequence::closeWindowRespone, Qt::QueuedConnection);
    };
    if (Model_ServiceLocator::kx_nLoginType == 1 && window->titleBar())
        new KXUpgradeNotice(window->titleBar()->upgradeButton(), Model_ServiceLocator::getDevForDevLogin(),
                            window->titleBar());

    int code = 0;
    KxSplashScreen *splash = nullptr;
    bool started = true;
    if (Model_ServiceLocator::kx_nLoginType == 0) {
        splash = Model_ServiceLocator::getStartSplashScreen();
        if (splash) {
            splash->raise();
            splash->show();
        }
        KXStartupTimes::mark("splash");
        registry->initServices();
        if (stops.stopRequested())
            window->cutSplashWait();
        window->WaitForSplashsreen();
        KXStartupTimes::mark("splash wait");
        started = window->getServiceState();
        window->onShowctrl();
        if (!started) {
            if (Model_MsgHelper *msg = Model_ServiceLocator::getMsgHelper())
                msg->NoticeInfo(QString(), LoadStringFromID(1144), 3, 0);
            if (splash)
                splash->finish(window.get());
            code = -1;
        }
    }
    QObject::disconnect(splashStop);
    if (started) {
        window->showMaxReq();
        window->setServiceState(true);
        if (splash)
            splash->finish(window.get());
        closeOnStop();
        KXStartupTimes::mark("window shown");
        // Runs once the events of the first show (layout, expose, paint) have been handled.
        if (!KXStartupTimes::file().isEmpty())
            QTimer::singleShot(0, &app, [] { KXStartupTimes::mark("first paint"); });
        code = app.exec();
    }

    restart = Model_ServiceLocator::s_simpleLogout;
    app.m_pMainWidget = nullptr;
    // Pages and windows go first, while the SDK layers they use still run.
    window.reset();
    stopDatabase();
    registry.reset();
    Model_ServiceLocator::m_pthis = nullptr;
    QCoreApplication::removeTranslator(&translator);
    KXCloseSequence::removeFaceCache(settings->m_strFacePicCache, dataFolder);
    return code;
}

} // namespace

void registerStartupPages(KXExtensionTable &table)
{
    table.registerPageMaker(KXPage::SystemConfig, [](QWidget *parent) -> QWidget * {
        KXLoginDeviceKind device;
        if (const DeviceIteminfo *login = Model_ServiceLocator::getDevForDevLogin()) {
            device.ipCamera = login->isIPCDevice();
            device.wireless = login->m_pParamWrap && login->m_pParamWrap->isWirelessDev();
        }
        auto *page = new Widget_Config(Model_ServiceLocator::getCurUser(), device, parent);
        return page;
    });
}

QList<QByteArray> wrapperInitTexts(bool ownP2PNetwork, const QString &programFolder, bool gpuSupported,
                                   int gpuNumber)
{
    QList<QByteArray> texts;
    if (ownP2PNetwork) {
        const QJsonObject p2p{
            {QStringLiteral("pemra p2p directory"), programFolder + QStringLiteral("/Documents")}};
        texts << QJsonDocument(p2p).toJson();
    }
    const int decoders = gpuSupported ? gpuNumber : 0;
    if (unsigned(decoders) <= 64u)
        texts << QJsonDocument(QJsonObject{{QStringLiteral("max hardware decode num"), decoders}}).toJson();
    return texts;
}

int kxClientMain(int argc, char **argv, const std::function<void(KXExtensionTable &)> &registerSubsystems)
{
    std::signal(SIGPIPE, SIG_IGN);
    KXStartupTimes::mark("libraries loaded");
    // Diagnostics (ours and Qt's) go to the log in the data folder from the first line on, not to the terminal.
    if (argc > 0)
        KXDebugLog::install(KXDebugLog::pathFor(QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName()));
    kxplatform::initX11Threads();
    // Qt would end here with an abort and a message that points at its plugins; with the diagnostics in the
    // log, the user would see only the abort. The log keeps the cause; with no window to show it in, the one
    // line on the terminal is the user's only message, so it is printed there as well.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if ((platform.isEmpty() || platform.startsWith("xcb")) && !kxplatform::x11DisplayReachable()) {
        const QByteArray display = qgetenv("DISPLAY");
        const char *named = display.isEmpty() ? "(DISPLAY is not set)" : display.constData();
        qWarning("start-up: cannot open the X display %s", named);
        std::fprintf(stderr, "kxclient: cannot open the X display %s; start it in a graphical session\n", named);
        return 1;
    }
    QString program;
    bool restart = false;
    int code = 0;
    {
        CSingleApp app(argc, argv);
        KXStartupTimes::mark("application object");
        if (app.m_bIsRunning) {
            qDebug("vms is run");
            return 0;
        }
        program = QCoreApplication::applicationFilePath();
        KXStopSignals stops;
        code = runClient(app, stops, registerSubsystems, restart);
        kxplatform::keepGraphicsDriversLoaded();
    }
    // The application object and its server are gone: the new instance can become the first one.
    if (restart)
        KXCloseSequence::restartProgram(program);
    return code;
}
