// kxclient as the end-to-end tests run it: the real start-up, registrations and shutdown, with test
// entries that the environment chooses (they replace the real ones they name).
//   KX_PROBE_LIVEVIEW=FILE   a live-view maker; its page reports a fixed grid and appends each grid it is
//                            asked to restore to FILE: "restored main=<0|1> shown=<0|1> screen=<n>
//                            streams=<ids>"
//   KX_PROBE_DEVICE_LOGIN=1  a login that puts the client in device-login mode
//   KX_PROBE_LOGOUT=FILE     when FILE does not exist yet: creates it and logs out through the title bar
//                            once the main window shows
//   KX_PROBE_PIDS=FILE       appends the process id at start
//   KX_PROBE_CHECK=FILE      checking mode on; the report is written to FILE at the end
//   KX_PROBE_WIDGETS=FILE    on SIGUSR1 writes every visible widget as one JSON line to FILE (replaced):
//                            {"objectName", "className", "x", "y", "width", "height" (on the screen, as
//                            the X server places the window), "enabled", "text", and "checked" for a
//                            checkable button}; item views give their
//                            shown cells as "cells": [[row
//                            texts]...] and the status icon of each such row's first cell as "icons":
//                            ["ch1", "grp0", ""...] (a channel's or group's icon of that status number, ""
//                            for another icon) and the screen rectangles of each such row's cells as
//                            "rects": [[[x, y, w, h]...]]; a line {"end": n} with the dump's number closes
//                            each dump; tab bars give their tabs as "tabs": [{"text", "x", "y", "width",
//                            "height"}...]; menus their actions as "actions": [{"text", "enabled", "x", "y",
//                            "width", "height"}...]; a window's own line has "top": true; a web view is
//                            followed by a line for each element with an id of its page and frames, shown or
//                            not: {"objectName": its id, "className": "WebElement", "tag", "type", "text",
//                            "value", "checked", "enabled", "shown", "x", "y", "width", "height" (its visible
//                            part on the screen, 0 wide when not shown), "color", "background"}
//   KX_PROBE_SHOTS=DIR       on SIGUSR1 also writes DIR/shot-<n>.png and .json, a PageShot of the active
//                            window (the current page), before the dump; while DIR/target holds an object
//                            name, of the window of the first visible widget of that name instead
//                            ("(popup)": of the open pop-up, a menu or a picker; "(active)": of the
//                            active window)
//   KX_PROBE_LEGIBILITY=1    shots only while DIR/target exists (any other name: the active window), each
//                            with DIR/shot-<n>.faults: its legibility faults, one a line
//                            (PageShot::legibilityFaults), empty when it has none
//   KX_PROBE_TIME_DIVISOR=N  the program's timers run N times faster (kxcommon::scaledMs)
//   KX_PROBE_AUDIO_OUT=NAME  the ALSA device the program plays its sounds on
//   KX_PROBE_FOLDER=PATH     the record folder dialogs' chooser answers PATH at once (no file dialog)
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTabBar>
#include <QTimer>
#include <QWebView>
#include <QWidget>

#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <kxcommon/TimeScale.h>
#include <kxplatform/AudioOut.h>

#include "ProbeScreenPlace.h"
#include "support/PageShot.h"

#include "KXClientExtensions.h"
#include "localrecord/KXFolderChooser.h"
#include "preview/KXLiveViewPage.h"
#include "shell/KXClientStartup.h"
#include "shell/KXExtensionTable.h"
#include "shell/KXStartupLogin.h"
#include "shell/MainWindow.h"
#include "shell/Model_ServiceLocator.h"
#include "shell/TitleBar.h"
#include "widgets/KXCheckingMode.h"

namespace {

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

void append(const QString &path, const QByteArray &line)
{
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

// The GL driver is unloaded when the X connection closes, before the leak check at the exit: a block it still
// holds is then reported without a library name, which no suppression can match, and fails the run by chance.
// Every library loaded by the time the client quits stays loaded, so that each finding names its library and
// tests/lsan.supp decides as written.
void keepLibrariesLoaded()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string> *>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    // Reopened only to mark them: the handles are never closed.
    for (const std::string &name : names)
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

class ProbeLiveView : public QWidget, public KXLiveViewPage
{
public:
    ProbeLiveView(QWidget *parent, QString log) : QWidget(parent), m_log(std::move(log)) {}
    void getLastStatus(MainViewStatus &out) override
    {
        out.screenIndex = 9;
        out.screenBeginIndex = 4;
        out.isScreenEnlarge = 1;
        out.streams = {{42, 0, 1, 0}, {43, 3, 0, 1}};
    }
    void restoreLastStatus(MainViewStatus &status) override
    {
        QStringList ids;
        for (const StreamStatus &stream : status.streams)
            ids << QString::number(stream.groupChannelID);
        auto *window = qobject_cast<KXWindBase *>(this->window());
        append(m_log, QStringLiteral("restored main=%1 shown=%2 screen=%3 streams=%4")
                          .arg(window && !window->isSubWindow() ? 1 : 0)
                          .arg(window && window->isVisible() ? 1 : 0)
                          .arg(status.screenIndex)
                          .arg(ids.join(QLatin1Char(',')))
                          .toUtf8());
    }
    void openOrCloseSoundForPageChange(bool) override {}
    void openOrClosePreviewForPageChange(bool) override {}
    void doStopAllClicked() override {}

private:
    QString m_log;
};

class ProbeFolderChooser : public KXFolderChooser
{
public:
    explicit ProbeFolderChooser(QString answer) : m_answer(std::move(answer)) {}
    QString chooseFolder(const QString &, QWidget *) override { return m_answer; }

private:
    QString m_answer;
};

int g_signalPipe[2] = {-1, -1};

void onProbeSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
}

QString widgetText(const QWidget *widget)
{
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->currentText();
    if (auto *tabs = qobject_cast<const QTabBar *>(widget)) {
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
        return texts.join(QLatin1Char('|'));
    }
    return widget->windowTitle();
}

// The status a row's icon shows: "ch<n>" or "grp<n>" when it is the registry's channel or group icon of
// status n (the registry hands out shared icons, so the same icon has the same cache key), "" otherwise.
QString statusIconName(const QModelIndex &index)
{
    constexpr int kStatusIconRole = 360; // the channel icon of the preview status, as the trees draw it
    QVariant value = index.data(kStatusIconRole);
    if (!value.canConvert<QIcon>() || value.value<QIcon>().isNull())
        value = index.data(Qt::DecorationRole);
    const QIcon icon = value.value<QIcon>();
    if (icon.isNull())
        return QString();
    for (int status = 0; status <= 10; ++status) {
        for (int dome : {0, 1}) {
            if (Model_ServiceLocator::getChIconForStatus(status, dome).cacheKey() == icon.cacheKey())
                return QStringLiteral("ch%1").arg(status);
        }
    }
    for (int status = 0; status <= 2; ++status) {
        if (Model_ServiceLocator::getGrpIconForStatus(status).cacheKey() == icon.cacheKey())
            return QStringLiteral("grp%1").arg(status);
    }
    return QString();
}

// The cells of the rows an item view shows (top level rows and expanded children), row by row, with the
// status icon of each row and where its cells are on the screen (for clicks on what a delegate draws).
// shift: from where Qt believes the view's window is to where it is on the screen.
void shownCells(const QAbstractItemView *view, const QModelIndex &parent, const QPoint &shift,
                QJsonArray &rows, QJsonArray &icons, QJsonArray &rects)
{
    const QAbstractItemModel *model = view->model();
    const QRect port = view->viewport()->rect();
    for (int row = 0; model && row < model->rowCount(parent); ++row) {
        QJsonArray cells;
        QJsonArray places;
        bool shown = false;
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex cell = model->index(row, column, parent);
            const QRect rect = view->visualRect(cell);
            shown = shown || rect.intersects(port);
            cells.append(cell.data().toString());
            const QPoint at = view->viewport()->mapToGlobal(rect.topLeft()) + shift;
            places.append(QJsonArray{at.x(), at.y(), rect.width(), rect.height()});
        }
        if (shown) {
            rows.append(cells);
            icons.append(statusIconName(model->index(row, 0, parent)));
            rects.append(places);
        }
        shownCells(view, model->index(row, 0, parent), shift, rows, icons, rects);
    }
}

// Dumps the visible widgets and grabs the active window when SIGUSR1 arrives.
class WidgetProbe : public QObject
{
public:
    WidgetProbe(QString file, QString shots)
        : QObject(qApp), m_file(std::move(file)), m_shots(std::move(shots))
    {
        if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { onSignal(); });
        std::signal(SIGUSR1, onProbeSignal);
    }

private:
    void onSignal()
    {
        char bytes[16];
        while (read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        ++m_dumps;
        // The shot first: a script that sees the dump's end may read the shot of the same round.
        if (!m_shots.isEmpty())
            shoot();
        if (!m_file.isEmpty())
            dumpWidgets();
    }
    void dumpWidgets() const
    {
        QSaveFile out(m_file);
        if (!out.open(QIODevice::WriteOnly))
            return;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            QList<QWidget *> widgets{top};
            widgets += top->findChildren<QWidget *>();
            // Places are given where the X server shows the window, which on a loaded machine is not
            // always where Qt last heard it was.
            QPoint shift;
            int placedX = 0;
            int placedY = 0;
            if (kxtest::screenPlace(top->internalWinId(), &placedX, &placedY))
                shift = QPoint(placedX, placedY) - top->mapToGlobal(QPoint(0, 0));
            for (QWidget *widget : qAsConst(widgets)) {
                if (!widget->isVisible())
                    continue;
                const QRect global(widget->mapToGlobal(QPoint(0, 0)) + shift, widget->size());
                QJsonObject line{
                    {QStringLiteral("objectName"), widget->objectName()},
                    {QStringLiteral("className"), QString::fromLatin1(widget->metaObject()->className())},
                    {QStringLiteral("x"), global.x()},
                    {QStringLiteral("y"), global.y()},
                    {QStringLiteral("width"), global.width()},
                    {QStringLiteral("height"), global.height()},
                    {QStringLiteral("enabled"), widget->isEnabled()},
                    {QStringLiteral("text"), widgetText(widget)}};
                if (widget == top)
                    line.insert(QStringLiteral("top"), true);
                if (auto *button = qobject_cast<QAbstractButton *>(widget); button && button->isCheckable())
                    line.insert(QStringLiteral("checked"), button->isChecked());
                if (auto *bar = qobject_cast<QTabBar *>(widget)) {
                    QJsonArray tabs;
                    for (int i = 0; i < bar->count(); ++i) {
                        const QRect tab(bar->mapToGlobal(bar->tabRect(i).topLeft()) + shift,
                                        bar->tabRect(i).size());
                        tabs.append(QJsonObject{{QStringLiteral("text"), bar->tabText(i)},
                                                {QStringLiteral("x"), tab.x()},
                                                {QStringLiteral("y"), tab.y()},
                                                {QStringLiteral("width"), tab.width()},
                                                {QStringLiteral("height"), tab.height()}});
                    }
                    line.insert(QStringLiteral("tabs"), tabs);
                }
                if (auto *menu = qobject_cast<QMenu *>(widget)) {
                    QJsonArray actions;
                    for (QAction *action : menu->actions()) {
                        if (!action->isVisible() || action->isSeparator())
                            continue;
                        const QRect at = menu->actionGeometry(action);
                        const QPoint place = menu->mapToGlobal(at.topLeft()) + shift;
                        actions.append(QJsonObject{{QStringLiteral("text"), action->text()},
                                                   {QStringLiteral("enabled"), action->isEnabled()},
                                                   {QStringLiteral("x"), place.x()},
                                                   {QStringLiteral("y"), place.y()},
                                                   {QStringLiteral("width"), at.width()},
                                                   {QStringLiteral("height"), at.height()}});
                    }
                    line.insert(QStringLiteral("actions"), actions);
                }
                if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
                    QJsonArray rows;
                    QJsonArray icons;
                    QJsonArray rects;
                    shownCells(view, view->rootIndex(), shift, rows, icons, rects);
                    line.insert(QStringLiteral("cells"), rows);
                    line.insert(QStringLiteral("icons"), icons);
                    line.insert(QStringLiteral("rects"), rects);
                }
                out.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
                if (auto *view = qobject_cast<QWebView *>(widget)) {
                    for (const kxtest::ShotElement &element : kxtest::webElements(view)) {
                        QJsonObject entry = kxtest::elementJson(element, shift);
                        entry.insert(QStringLiteral("objectName"), element.id);
                        entry.insert(QStringLiteral("className"), QStringLiteral("WebElement"));
                        out.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
                    }
                }
            }
        }
        out.write(
            QJsonDocument(QJsonObject{{QStringLiteral("end"), m_dumps}}).toJson(QJsonDocument::Compact) +
            '\n');
        out.commit();
    }
    // The window a script named by one of its widgets' object names, when it names one that shows.
    QWidget *targetWindow(bool *asked) const
    {
        QFile target(m_shots + QStringLiteral("/target"));
        *asked = target.open(QIODevice::ReadOnly);
        if (!*asked)
            return nullptr;
        const QString name = QString::fromUtf8(target.readAll()).trimmed();
        if (name == QLatin1String("(popup)"))
            return QApplication::activePopupWidget();
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!top->isVisible())
                continue;
            if (top->objectName() == name)
                return top;
            for (QWidget *widget : top->findChildren<QWidget *>(name)) {
                if (widget->isVisible())
                    return widget->window();
            }
        }
        return nullptr;
    }
    void shoot() const
    {
        bool asked = false;
        QWidget *window = targetWindow(&asked);
        // A script that weighs shots polls with many dumps: only the rounds it asks for are shot.
        if (m_legibility && !asked)
            return;
        if (!window)
            window = QApplication::activeModalWidget();
        if (!window)
            window = QApplication::activeWindow();
        if (!window)
            window = Model_ServiceLocator::m_hMainWnd;
        if (!window || !window->isVisible())
            return;
        // The grab is taken where Qt believes the window is; a window the window manager placed elsewhere
        // would be weighed on what lies beside it: Qt is told where it lies (a move there), and this round
        // has no shot, the script asks again.
        int placedX = 0;
        int placedY = 0;
        if (m_legibility && kxtest::screenPlace(window->internalWinId(), &placedX, &placedY)) {
            const QPoint shift = QPoint(placedX, placedY) - window->mapToGlobal(QPoint(0, 0));
            if (!shift.isNull()) {
                window->move(window->pos() + shift);
                return;
            }
        }
        const QString name = QStringLiteral("shot-%1").arg(m_dumps);
        const kxtest::PageShot shot = kxtest::PageShot::take(window);
        shot.save(m_shots, name);
        if (m_legibility) {
            QSaveFile faults(m_shots + QLatin1Char('/') + name + QStringLiteral(".faults"));
            if (faults.open(QIODevice::WriteOnly)) {
                for (const QString &fault : shot.faults({}) + shot.legibilityFaults())
                    faults.write(fault.toUtf8() + '\n');
                faults.commit();
            }
        }
    }

    QString m_file;
    QString m_shots;
    const bool m_legibility = env("KX_PROBE_LEGIBILITY") == QLatin1String("1");
    QSocketNotifier *m_notifier = nullptr;
    int m_dumps = 0;
};

void registerProbe(KXExtensionTable &table)
{
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &keepLibrariesLoaded);
    const QString widgets = env("KX_PROBE_WIDGETS");
    const QString shots = env("KX_PROBE_SHOTS");
    if (!widgets.isEmpty() || !shots.isEmpty())
        new WidgetProbe(widgets, shots);
    const QString liveView = env("KX_PROBE_LIVEVIEW");
    if (!liveView.isEmpty())
        table.registerPageMaker(KXPage::LiveView,
                                [liveView](QWidget *parent) { return new ProbeLiveView(parent, liveView); });
    if (env("KX_PROBE_DEVICE_LOGIN") == QLatin1String("1")) {
        registerStartupLogin([] {
            Model_ServiceLocator::kx_nLoginType = 1;
            return KXLoginOutcome::LoggedIn;
        });
    }
    const QString logout = env("KX_PROBE_LOGOUT");
    if (!logout.isEmpty() && !QFile::exists(logout)) {
        append(logout, "logged out");
        // Once the event loop runs, the main window is shown.
        QTimer::singleShot(500, [] {
            if (MainWindow *window = Model_ServiceLocator::m_hMainWnd)
                window->titleBar()->logout();
        });
    }
}

} // namespace

int main(int argc, char **argv)
{
    const QString pids = env("KX_PROBE_PIDS");
    if (!pids.isEmpty())
        append(pids, QByteArray::number(qint64(getpid())));
    const int divisor = env("KX_PROBE_TIME_DIVISOR").toInt();
    if (divisor > 1)
        kxcommon::setTimeScaleDivisor(uint32_t(divisor));
    const QString audioOut = env("KX_PROBE_AUDIO_OUT");
    if (!audioOut.isEmpty())
        kxplatform::setAudioOutDevice(audioOut.toStdString());
    const QString check = env("KX_PROBE_CHECK");
    if (!check.isEmpty())
        KXCheckingMode::enable();
    ProbeFolderChooser folderChooser(env("KX_PROBE_FOLDER"));
    if (!env("KX_PROBE_FOLDER").isEmpty())
        KXFolderChooser::setProgram(&folderChooser);
    const int code = kxClientMain(argc, argv, [](KXExtensionTable &table) {
        registerClientExtensions(table);
        registerProbe(table);
    });
    if (!check.isEmpty()) {
        KXCheckingMode::disable();
        QFile report(check);
        if (report.open(QIODevice::WriteOnly))
            report.write(KXCheckingMode::report().join(QLatin1Char('\n')).toUtf8());
    }
    return code;
}
