#pragma once

#include <QString>

#include <memory>

#include "kxplay.h"
#include "widgets/Widget_DialogBase.h"

class SSToolButton;
class Widget_LocalPlayback_Video;
class Widget_LocalPlayback_TimeCtrl;
class KXFisheyeModeWidget;
namespace Ui {
class Widget_LocalPlayback_Fisheye;
}

/** The fisheye view of the local playback page: it takes over the record files of one of the page's
 *  windows and plays them in its own window, beside the fisheye mode panel, with a control bar and a
 *  one-row timeline. Leaving stops its play and asks the page to return (restoreRequest); the page then
 *  resumes the window it took the files from.
 *  Thread: GUI thread only. */
class Widget_LocalPlayback_Fisheye : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** Speed indicator code of single-frame stepping. */
    static constexpr unsigned kSingleFrameLevel = 10;

    explicit Widget_LocalPlayback_Fisheye(QWidget *parent);
    ~Widget_LocalPlayback_Fisheye() override;

    /** Takes over source's files (source stops and remembers its time) and plays them here. */
    void SetCurPlayVideoInfo(Widget_LocalPlayback_Video *source);
    /** The play button's face: non-zero shows Pause (a click pauses), zero Play. */
    void setPlayOrPauseState(unsigned char playing);
    /** The speed indicator's image of a speed level (1 to 9, 10 single frame). */
    void updateSpeed(unsigned int level);

    Ui::Widget_LocalPlayback_Fisheye *form() const { return m_pUi.get(); }
    Widget_LocalPlayback_Video *videoWindow() const;
    Widget_LocalPlayback_TimeCtrl *timeControl() const;
    KXFisheyeModeWidget *modePanel() const;
    kxFISHEYE_COMB_TYPE_E currentFisheyeMode() const { return m_curFisheyeMode; }
    /** The image names last set on the play button and the speed indicator. */
    QString playImage() const { return m_playImage; }
    QString speedImage() const { return m_speedImage; }

signals:
    void restoreRequest();

public slots:
    void playOrPause();

private:
    void InitWindows();
    void CreateConnection();
    void onSoundBtnClicked();
    void onRecordBtnClicked();
    void onFisheyeBtnClicked();

    std::unique_ptr<Ui::Widget_LocalPlayback_Fisheye> m_pUi;
    kxFISHEYE_COMB_TYPE_E m_curFisheyeMode = kxFISHEYE_COMB_TYPE_E(0);
    QString m_playImage;
    QString m_speedImage;
};
