#pragma once

#include <QList>
#include <QRect>

#include "preview/MainViewStatus.h"

/** One live-view page of a window, as the status file keeps it. */
struct ViewStatus
{
    int viewType = 0; ///< 1 a live view, the only kind written and restored
    bool isCurView = false;
    int order = 0; ///< position among all open pages
    QList<MainViewStatus> mainViews;
    QList<int> emapIDIndex; ///< always empty
};

/** One window that holds live-view pages. */
struct WindowStatus
{
    QRect windowGeometry; ///< the normal geometry
    bool isFullScreen = false;
    bool isCurWindow = false;
    bool isMainWindow = false;
    int maxTabIndex = 0; ///< tabs of the window's strip minus 1
    QList<ViewStatus> views;
};

/** The window and view status file ("statusConfig.ini" beside the executable, GlobalArg::statusConfigPath),
 *  a QSettings INI file of nested arrays: "window_status", "view_status", "mainview_status",
 *  "stream_status" and "Emap_status". Thread: GUI thread. */
class Widget_Status
{
public:
    Widget_Status() = default;

    /** Replaces the file's content with the records. Reports nothing. */
    static void saveWidgetsStatus(QList<WindowStatus> &windows);
    /** The records of the file; none when it is missing. A missing value reads as null, false or 0. */
    static QList<WindowStatus> readWidgetsStatus();
};
