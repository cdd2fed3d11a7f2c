/*
 * Saves the state of windows, their views and the video streams in them to an INI file and reads
 * it back. Both directions walk the same tree: windows, then views, then main views with their
 * streams, with the Emap indexes beside the main views. QSettings holds the current position as a
 * stack of open arrays, so the helpers work relative to whatever entry the caller has selected.
 * Key and array names are repeated in the writer and the reader, and a name changed in one of them
 * alone makes that value read as its default.
 */
#include "Widget_Status.h"

#include <QDebug>
#include <QSettings>

#include "settings/GlobalArg.h"
#include "settings/KXPrivateFile.h"

namespace {

// A null path pointer becomes an empty string, so callers have no pointer to check.
QString statusPath()
{
    const QString *path = GlobalArg::statusConfigPath();
    return path ? *path : QString();
}

// The caller must have opened the array and called setArrayIndex, since these keys land under that
// entry. QSettings counts entries from 1 in the file, so the first stream of the first main view,
// view and window is window_status/1/view_status/1/mainview_status/1/stream_status/1.
void writeMainView(QSettings &file, const MainViewStatus &view)
{
    file.setValue(QStringLiteral("screenIndex"), view.screenIndex);
    file.setValue(QStringLiteral("screenBeginIndex"), view.screenBeginIndex);
    file.setValue(QStringLiteral("isScreenEnlarge"), view.isScreenEnlarge);
    file.setValue(QStringLiteral("autoSwitchInterval"), view.autoSwitchInterval);
    file.setValue(QStringLiteral("autoSwitchIndependent"), view.autoSwitchIndependent);
    file.setValue(QStringLiteral("autoSwitchIsOn"), view.autoSwitchIsOn);
    // No size is given, so QSettings works it out from the highest index set and records it at
    // endArray. The reader gets its loop count from there.
    file.beginWriteArray(QStringLiteral("stream_status"));
    for (int i = 0; i < view.streams.size(); ++i) {
        const StreamStatus &stream = view.streams.at(i);
        file.setArrayIndex(i);
        file.setValue(QStringLiteral("groupChannelID"), stream.groupChannelID);
        file.setValue(QStringLiteral("videoIndex"), stream.videoIndex);
        file.setValue(QStringLiteral("isCurSelected"), stream.isCurSelected);
        file.setValue(QStringLiteral("isSoundOn"), stream.isSoundOn);
    }
    file.endArray();
}

// Mirror of writeMainView, with the same need for a selected entry. It closes the array it opens,
// so the caller's position is unchanged on return.
MainViewStatus readMainView(QSettings &file)
{
    MainViewStatus view;
    view.screenIndex = file.value(QStringLiteral("screenIndex")).toInt();
    view.screenBeginIndex = file.value(QStringLiteral("screenBeginIndex")).toInt();
    view.isScreenEnlarge = file.value(QStringLiteral("isScreenEnlarge")).toInt();
    view.autoSwitchInterval = file.value(QStringLiteral("autoSwitchInterval")).toInt();
    view.autoSwitchIndependent = file.value(QStringLiteral("autoSwitchIndependent")).toInt();
    view.autoSwitchIsOn = file.value(QStringLiteral("autoSwitchIsOn")).toInt();
    const int streams = file.beginReadArray(QStringLiteral("stream_status"));
    for (int i = 0; i < streams; ++i) {
        file.setArrayIndex(i);
        StreamStatus stream;
        // Read as a 64-bit number, unlike the int fields around it, so a large ID is not cut.
        stream.groupChannelID = file.value(QStringLiteral("groupChannelID")).toLongLong();
        stream.videoIndex = file.value(QStringLiteral("videoIndex")).toInt();
        stream.isCurSelected = file.value(QStringLiteral("isCurSelected")).toInt();
        stream.isSoundOn = file.value(QStringLiteral("isSoundOn")).toInt();
        view.streams.append(stream);
    }
    file.endArray();
    return view;
}

} // namespace

// The list is only read, although it is passed by non-const reference.
void Widget_Status::saveWidgetsStatus(QList<WindowStatus> &windows)
{
    // The saved windows show which cameras the operator watches. QSettings keeps the mode of the file it
    // replaces, so a private file made (or narrowed) first stays private.
    const QString path = statusPath();
    QString error;
    // This has to come before the QSettings object writes the file. If create fails, restrict is
    // skipped; either failure is logged and saving goes on.
    if (!KXPrivateFile::create(path, &error) || !KXPrivateFile::restrict(path, &error))
        qWarning() << "window status file" << path << "not made private:" << error;
    QSettings file(path, QSettings::IniFormat);
    // Drops the old entries first. If three windows were saved before and one now, the keys of
    // entries 2 and 3 would otherwise stay in the file. The sync carries out the removal at once;
    // the new records are flushed at the latest when the object is destroyed on return.
    file.clear();
    file.sync();
    file.beginWriteArray(QStringLiteral("window_status"));
    for (int w = 0; w < windows.size(); ++w) {
        const WindowStatus &window = windows.at(w);
        file.setArrayIndex(w);
        file.setValue(QStringLiteral("windowGeometry"), window.windowGeometry);
        file.setValue(QStringLiteral("isFullScreen"), window.isFullScreen);
        file.setValue(QStringLiteral("isCurWindow"), window.isCurWindow);
        file.setValue(QStringLiteral("isMainWindow"), window.isMainWindow);
        file.setValue(QStringLiteral("maxTabIndex"), window.maxTabIndex);
        file.beginWriteArray(QStringLiteral("view_status"));
        for (int v = 0; v < window.views.size(); ++v) {
            const ViewStatus &view = window.views.at(v);
            file.setArrayIndex(v);
            file.setValue(QStringLiteral("isCurView"), view.isCurView);
            file.setValue(QStringLiteral("viewType"), view.viewType);
            file.setValue(QStringLiteral("order"), view.order);
            file.beginWriteArray(QStringLiteral("mainview_status"));
            for (int m = 0; m < view.mainViews.size(); ++m) {
                file.setArrayIndex(m);
                writeMainView(file, view.mainViews.at(m));
            }
            // Arrays must be closed in reverse order of opening. Without this call Emap_status
            // would be written inside the last main view entry, where the reader does not look.
            file.endArray();
            file.beginWriteArray(QStringLiteral("Emap_status"));
            for (int e = 0; e < view.emapIDIndex.size(); ++e) {
                file.setArrayIndex(e);
                file.setValue(QStringLiteral("emapIDIndex"), view.emapIDIndex.at(e));
            }
            file.endArray();
        }
        file.endArray();
    }
    file.endArray();
}

QList<WindowStatus> Widget_Status::readWidgetsStatus()
{
    QSettings file(statusPath(), QSettings::IniFormat);
    QList<WindowStatus> windows;
    // The count is 0 when the array is missing, so the loop is skipped and the list returned is
    // empty.
    const int windowCount = file.beginReadArray(QStringLiteral("window_status"));
    for (int w = 0; w < windowCount; ++w) {
        file.setArrayIndex(w);
        WindowStatus window;
        window.windowGeometry = file.value(QStringLiteral("windowGeometry")).toRect();
        window.isFullScreen = file.value(QStringLiteral("isFullScreen")).toBool();
        window.isCurWindow = file.value(QStringLiteral("isCurWindow")).toBool();
        window.isMainWindow = file.value(QStringLiteral("isMainWindow")).toBool();
        window.maxTabIndex = file.value(QStringLiteral("maxTabIndex")).toInt();
        // Opened inside the selected window entry, so the count is that window's own number of
        // views.
        const int viewCount = file.beginReadArray(QStringLiteral("view_status"));
        for (int v = 0; v < viewCount; ++v) {
            file.setArrayIndex(v);
            ViewStatus view;
            view.isCurView = file.value(QStringLiteral("isCurView")).toBool();
            view.viewType = file.value(QStringLiteral("viewType")).toInt();
            view.order = file.value(QStringLiteral("order")).toInt();
            const int mainViews = file.beginReadArray(QStringLiteral("mainview_status"));
            for (int m = 0; m < mainViews; ++m) {
                file.setArrayIndex(m);
                view.mainViews.append(readMainView(file));
            }
            file.endArray();
            const int emaps = file.beginReadArray(QStringLiteral("Emap_status"));
            for (int e = 0; e < emaps; ++e) {
                file.setArrayIndex(e);
                view.emapIDIndex.append(file.value(QStringLiteral("emapIDIndex")).toInt());
            }
            file.endArray();
            // Views are appended in file order; the order value is passed on and not used for
            // sorting here.
            window.views.append(view);
        }
        file.endArray();
        windows.append(window);
    }
    file.endArray();
    return windows;
}
