#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class KxTreeView;
class KxVolumeWidget;
class QAbstractButton;
class QModelIndex;
class QSortFilterProxyModel;
class QWidget;
class SSToolButton;
class WaitingDialog;
class kxChannelData;
class kxTreeModelProxy;

/** What the remote and the local playback pages do alike: their look, their waiting dialog, their window
 *  grid and the tree row of a window's channel. Thread: GUI thread. */
namespace KXPlaybackPageParts {

/** Whether the settings' customer flag number is set; false without settings. */
bool settingsFlag(int number);
/** The page's background: grey in the dark customer style, else light. */
void fillBackground(QWidget *page);
/** A button's three-state image strip from the themed pictures. */
void setStrip(SSToolButton *button, const char *image);
/** The play button as a pause button while playing, else as a play button (picture and tip). */
void showPlayOrPause(SSToolButton *play, bool playing);
/** A fisheye view's sound button: the speaker while the sound is on, else muted with its tip. */
void showSoundState(SSToolButton *sound, bool on);
/** A fisheye view's clip button: its tip, and the recording picture while a clip is recorded. */
void showRecordState(SSToolButton *record, bool recording);
/** A fisheye view's sound button clicked: the window's sound switched over, the button showing the result. */
template <class Window>
void switchSound(Window *window, SSToolButton *sound)
{
    if (window->isSoundOn())
        window->closeSound();
    else
        window->openSound();
    showSoundState(sound, window->isSoundOn());
}
/** A fisheye view's play button by its window's play state (0 stopped, 1 paused, at another speed or
 *  stepping, 2 normal play): the window plays, returns to normal speed or pauses. face(playing) shows the
 *  button's face, normalSpeed() the speed indicator at normal; a failed return to normal speed changes
 *  nothing. */
template <class Window, class Face, class NormalSpeed>
void playOrPause(Window *window, int state, bool (Window::*isPaused)() const, Face face, NormalSpeed normalSpeed)
{
    switch (state) {
    case 0:
        window->play();
        face(1);
        break;
    case 1:
        if (window->normalPlay() == 0) {
            normalSpeed();
            face(1);
        }
        break;
    case 2:
        window->pause(QStringLiteral("pause"));
        if ((window->*isPaused)())
            face(0);
        break;
    default:
        break;
    }
}
/** Sound off: the volume control back to its start, hidden, and the sound button muted. */
void muteSound(KxVolumeWidget *volume, SSToolButton *sound);

/** Shows a modal waiting dialog centred over over and holds it in holder; returns when its modal run ends.
 *  Does nothing while holder holds one. */
void execWaitingDialog(QPointer<WaitingDialog> &holder, QWidget *over);
/** Stops the held dialog, ends its modal run and deletes it later; holder is cleared. */
void endWaitingDialog(QPointer<WaitingDialog> &holder);

/** Puts windows into a new grid layout of grid in split-screen layout number layout, from windows[first]
 *  on, and shows them; the others are hidden and, when taken out of grid, given home as parent. Returns
 *  how many were placed. */
int fillVideoGrid(QWidget *grid, QWidget *home, const QList<QWidget *> &windows, int layout, int first,
                  int margin);
/** The highest window position that keeps its selection when a layout is shown. */
int keptSelectionLimit(int layout);

/** Shows menu with its right edge at the left edge of button and its top raise pixels above the button's. */
void showMenuLeftOf(QWidget *menu, QAbstractButton *button, int raise);
/** Shows popup 5 pixels below button, left edges aligned. */
void showPopupBelow(QWidget *popup, QAbstractButton *button);
/** The layout a double click on a window shows: one window (0) from any other layout, which is saved;
 *  from one window the saved layout, or 1 when none was saved. */
int layoutAfterDoubleClick(int current, int &saved);
/** The sound button: hides a shown volume slider, shows a hidden one only while the window plays; remembered
 *  keeps the slider's visibility for the next play. */
void toggleVolume(KxVolumeWidget *volume, bool windowPlaying, bool &remembered);

/** Shows the group tree model in view through a new proxy (a child of proxyParent, which may be null) that
 *  lets every group and the channels whose names match through; channel rows can be dragged. Returns the
 *  proxy; the caller sets the view's delegate. */
kxTreeModelProxy *showChannelTree(KxTreeView *view, QObject *proxyParent);
/** Makes the channel's row current in a tree view over a proxy of the group tree model, in sight. */
void selectChannelRow(KxTreeView *view, QSortFilterProxyModel *proxy, kxChannelData *channel);
/** The channel of a row of a tree view over a proxy of the group tree model; null for other rows. */
kxChannelData *channelOfRow(QSortFilterProxyModel *proxy, const QModelIndex &index);

} // namespace KXPlaybackPageParts
