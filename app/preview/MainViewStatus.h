#pragma once

#include <QList>
#include <QtGlobal>

/** One cell of a live-view grid that shows a channel. */
struct StreamStatus
{
    qint64 groupChannelID = 0; ///< the id of the channel shown in the cell
    int videoIndex = 0;        ///< the cell's index in the grid
    int isCurSelected = 0;     ///< 1 for the selected cell
    int isSoundOn = 0;         ///< 1 while the cell's sound is on
};

/** The grid status of a live-view page, as the window status file keeps it. */
struct MainViewStatus
{
    int screenIndex = 0;           ///< the screen layout of the grid
    int screenBeginIndex = 0;      ///< the index of the first cell shown
    int isScreenEnlarge = 0;       ///< 1 while one cell is enlarged
    int autoSwitchInterval = 0;    ///< kept 0 by the status file
    int autoSwitchIndependent = 0; ///< kept 0 by the status file
    int autoSwitchIsOn = 0;        ///< kept 0 by the status file
    QList<StreamStatus> streams;   ///< one per cell that shows a channel
};
