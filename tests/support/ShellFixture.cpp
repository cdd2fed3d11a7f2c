/*
 * Gives each shell test a private database copy and freshly reset statics, and builds the registry
 * and main window only when asked for. SetUp points kxDataBase at the copy before the test body
 * runs; the test then registers page makers and calls window(), which makes the registry first.
 * Pages built by those makers land in one shared list that livePages() reads, and TearDown takes
 * the window down before the registry.
 */
#include "support/ShellFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPropertyAnimation>

#include "settings/DataBaseWork.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXAppSettings.h"
#include "shell/KXExtensionTable.h"
#include "shell/KXTab.h"
#include "preview/KXLiveViewPage.h"
#include "playback/KXPlaybackPage.h"
#include "shell/KXWindBase.h"
#include "shell/MainWindow.h"
#include "shell/Model_ServiceLocator.h"
#include "shell/TitleBar.h"
#include "widgets/Widget_Popup.h"
#include "settings/kxDataBase.h"

namespace kxtest {

namespace {

// Guarded pointers turn null when a page is deleted, so the list may outlive its pages and
// livePages() can skip the dead ones.
QList<QPointer<QWidget>> &madePages()
{
    static QList<QPointer<QWidget>> pages;
    return pages;
}

} // namespace

bool tabsSettled(TitleBar *bar, int deadlineMs)
{
    return waitUntil(
        [bar] {
            for (int i = 0; i < bar->count(); ++i)
                if (bar->tabAt(i)->moveAnimation()->state() != QAbstractAnimation::Stopped)
                    return false;
            return true;
        },
        deadlineMs);
}

QList<QWidget *> livePages()
{
    QList<QWidget *> pages;
    for (const QPointer<QWidget> &page : madePages()) {
        if (page)
            pages << page;
    }
    return pages;
}

void ShellTest::SetUp()
{
    KitWidgetsTest::SetUp();
    ASSERT_TRUE(m_dbDir.isValid());
    m_dbFile = m_dbDir.filePath(QStringLiteral("kxclient.db"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_dbFile));
    // QFile::copy carries the source's permissions over, so a read-only shipped database would
    // otherwise give a copy that cannot be written.
    QFile::setPermissions(m_dbFile, QFile::ReadOwner | QFile::WriteOwner);
    kxDataBase::setDatabaseFile(m_dbFile);
    KXExtensionTable::instance().clear();
    Model_ServiceLocator::kx_nLoginType = 0;
    madePages().clear();
}

void ShellTest::TearDown()
{
    // The window was built on top of the registry, so it has to go first.
    m_window.reset();
    m_registry.reset();
    KXExtensionTable::instance().clear();
    KXWindBase::m_pPages.clear();
    Model_ServiceLocator::kx_nLoginType = 0;
    DataBaseWrap::releaseDbWrap();
    kxDataBase::setDatabaseFile(QString());
    QCoreApplication::sendPostedEvents();
    // Objects given to deleteLater() wait for an event loop that no longer runs here; naming
    // DeferredDelete delivers those events now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KitWidgetsTest::TearDown();
}

void ShellTest::registerPages(std::initializer_list<int> kinds)
{
    for (int kind : kinds) {
        // The maker runs only when a page is requested, so registering a kind adds nothing to the
        // list yet.
        KXExtensionTable::instance().registerPageMaker(KXPage(kind), [](QWidget *parent) {
            auto *page = new TestPage(parent);
            madePages() << page;
            return page;
        });
    }
}

Model_ServiceLocator *ShellTest::registry()
{
    if (!m_registry) {
        m_registry = std::make_unique<Model_ServiceLocator>();
        // Set before the services are created, so a lookup through the static during their
        // creation finds this registry.
        Model_ServiceLocator::m_pthis = m_registry.get();
        m_registry->createUserServices();
    }
    return m_registry.get();
}

MainWindow *ShellTest::window()
{
    if (!m_window) {
        registry();
        m_window = std::make_unique<MainWindow>();
    }
    return m_window.get();
}

QString ShellTest::sql(const QString &text) const
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_dbFile, text});
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QString ShellTest::lastPopupText()
{
    Model_MsgHelper *helper = Msg();
    Widget_Popup *popup = helper ? helper->lastPopup() : nullptr;
    return popup ? popup->text() : QString();
}

} // namespace kxtest
