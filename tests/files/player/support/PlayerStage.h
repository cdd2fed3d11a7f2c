// The file player on a display of the test's own: the page shown at its smallest (its surface then has the
// pattern's size), the kit's message helper watched, the picture folder in the test's folder, and the ways an
// operator works it: the slider dragged with the X pointer, the player's clock and the surface's picture
// read.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

#include "PlayerFiles.h"

class KXStyleSheet;
class Model_MsgHelper;
class QWidget;
class Widget_Menu_OpenVideo;

namespace kxfiles_test {

class PlayerStage
{
public:
    PlayerStage();
    ~PlayerStage();
    PlayerStage(const PlayerStage &) = delete;
    PlayerStage &operator=(const PlayerStage &) = delete;

    /** Empty when the stage is ready, else why not. */
    QString error() const;
    PlayerFiles &files() { return *m_files; }
    Widget_Menu_OpenVideo *page() const { return m_page.get(); }
    /** Where captures go ("file/picture"). */
    QString pictureFolder() const;

    /** The pop-up texts shown since the stage was made (or since clearMessages). */
    QStringList messages() const;
    void clearMessages();
    /** Whether a pop-up beginning with UI text id was shown, within kWaitMs. */
    bool waitMessage(int textId);

    /** The player's time of the page's session, local, to the millisecond; null without one. */
    QDateTime playedTime() const;
    /** Waits until the player's time passes at. */
    bool waitPlayedPast(const QDateTime &at);
    /** The player's time once it has stayed put for a while (paused or stepping). */
    QDateTime settledTime();
    /** Elapsed and total seconds the time label shows; -1 each when it shows no progress. */
    void shownProgress(int *elapsed, int *total) const;
    /** Waits until the label shows elapsed seconds or more (and total seconds when not negative). */
    bool waitProgress(int elapsed, int total = -1);

    /** Drags the slider's handle with the X pointer to value and lets go; false when xdotool failed or the
     *  slider does not take value. */
    bool dragSliderTo(int value);
    /** Clicks a control of the page with the X pointer. */
    bool click(QWidget *control);
    /** Double-clicks widget at local with the X pointer. */
    bool doubleClick(QWidget *widget, const QPoint &local);

    /** The picture the page's surface shows, as the X server has it. */
    QImage shownPicture() const;
    /** Waits until the surface shows file's picture seconds after its first frame (PSNR >= 30 dB); the best
     *  PSNR seen goes to *best. */
    bool waitShows(const RecordFile &file, double seconds, double *best);

private:
    QString m_error;
    std::unique_ptr<PlayerFiles> m_files;
    std::unique_ptr<KXStyleSheet> m_styleSheet;
    std::unique_ptr<Model_MsgHelper> m_msg;
    std::unique_ptr<Widget_Menu_OpenVideo> m_page;
};

} // namespace kxfiles_test
