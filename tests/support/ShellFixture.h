// The shell tests' fixture: the kit's test set-up, a fresh copy of the shipped database, an empty
// extension table, and the registry and window statics put back after each test.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

#include "web/KXDeviceWebPage.h"
#include "preview/KXLiveViewPage.h"
#include "playback/KXPlaybackPage.h"
#include "devices/KXUserRights.h"
#include "support/KitWidgetsFixture.h"

#include "shell/MainWindow.h"
#include "shell/Model_ServiceLocator.h"

class TitleBar;

namespace kxtest {

/** A page made by a test maker: a plain widget that records the calls it gets through the live-view,
 *  playback and device web page interfaces. */
class TestPage : public QWidget, public KXLiveViewPage, public KXPlaybackPage, public KXDeviceWebPage
{
public:
    using QWidget::QWidget;
    void getLastStatus(MainViewStatus &) override {}
    void restoreLastStatus(MainViewStatus &) override {}
    void openOrCloseSoundForPageChange(bool hidden) override { soundCalls << hidden; }
    void openOrClosePreviewForPageChange(bool hidden) override { previewCalls << hidden; }
    void doStopAllClicked() override { ++stopAllCalls; }
    void stopAllPlayBack(bool clearBars) override { playbackStops << clearBars; }
    void setDev(DeviceIteminfo *device) override { webDevices << device; }
    void startPage(int page, QString companyName, QString language) override
    {
        webStarts << QStringLiteral("%1|%2|%3").arg(page).arg(companyName, language);
    }
    void closeJsonHandle() override {}
    void CloseAllStream() override { ++closedAllStreams; }
    /** CloseAllStream calls of every page, kept past the pages. */
    static inline int closedAllStreams = 0;
    QList<bool> soundCalls;
    QList<bool> previewCalls;
    int stopAllCalls = 0;
    QList<bool> playbackStops;
    QList<DeviceIteminfo *> webDevices;
    QStringList webStarts;
};

/** The rights of an account that may do everything. */
class AllRights : public KXUserRights
{
public:
    bool isPermissionAlrmConfig() const override { return true; }
    bool isPermissionLogOP() const override { return true; }
    bool isPermissionEmapOP() const override { return true; }
    bool isPermissionFaceOP() const override { return true; }
    bool isPermissionChannel(KXChannelRight, quint64) const override { return true; }
};

class ShellTest : public KitWidgetsTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Registers a maker of a plain test page for each kind. */
    void registerPages(std::initializer_list<int> kinds);
    /** The registry object, created on first use, with its before-login services. */
    Model_ServiceLocator *registry();
    /** A main window (with the registry), created on first use. */
    MainWindow *window();
    /** Runs SQL with the sqlite3 tool on the test database. */
    QString sql(const QString &text) const;
    /** The text of the last pop-up, or empty. */
    static QString lastPopupText();

    QTemporaryDir m_dbDir;
    QString m_dbFile;
    std::unique_ptr<Model_ServiceLocator> m_registry;
    std::unique_ptr<MainWindow> m_window;
};

/** Processes events until no tab of the bar slides any more (or deadlineMs passes); returns whether none does. */
bool tabsSettled(TitleBar *bar, int deadlineMs = 10000);

/** The pages that a test page maker built and that still live. */
QList<QWidget *> livePages();

} // namespace kxtest
