#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

#include "devicesdk/DeviceSdk.h"
#include "playback/KXPictureMouse.h"
#include "widgets/Widget_DialogBase.h"

class QEvent;
class QListWidgetItem;
class QTimer;

namespace Ui {
class Widget_Menu_OpenVideo;
}

/** The file player: plays record files from the local disk (the private format, MP4 and AVI of this
 *  client, and the two other makers' formats by their vendor layers) one at a time into its render
 *  surface, from a list of opened files. Pause, a nine-step speed ladder, single-frame stepping, sound,
 *  capture, a progress slider that seeks on release, digital zoom and fisheye control. Every player call
 *  goes through devBase's local-play operations; the player's statuses arrive as events of type 1036.
 *  Shown inside a Dialog_Base; the frame's close request goes to closeRsp().
 *  Thread: GUI thread; the status and draw callbacks run on player threads and reach the page only through
 *  devBase's registry (the draw callback then reads m_drawState under m_drawMutex). */
class Widget_Menu_OpenVideo : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** Button states of changeBtnStatus. */
    enum ButtonState : unsigned long long
    {
        kPlaying = 0,
        kStopped = 1,
        kPaused = 2,
        kPlayingAtSpeed = 3,
    };
    /** Speed ladder: 1 = 1/16 ... 5 normal ... 9 = x16. */
    static constexpr int kNormalSpeed = 5;
    /** Vendor types of getFileFactory. */
    static constexpr int kVendorOwn = 0;
    static constexpr int kVendorUnreadable = 5;

    /** Both passed on to Widget_DialogBase; builds the form, then InitWindows and CreatConnection. */
    explicit Widget_Menu_OpenVideo(QObject *contextObject = nullptr, QWidget *parent = nullptr);
    /** Stops the session first. */
    ~Widget_Menu_OpenVideo() override;

    /** Adds path to the list (or selects its entry when listed already) and plays it. */
    void setFileName(QString path);

    /** The vendor layer for the file at path by its first 8 bytes: 1 for "IMKH", 2 for "DHAV", 5 when it
     *  cannot be opened for reading, 0 for everything else ("ALKXFile", MP4, AVI, short or empty files).
     *  Reads at most 8 bytes. Thread: any. */
    static int getFileFactory(QString path);

    // Test accessors.
    Ui::Widget_Menu_OpenVideo *form() const { return ui.get(); }
    kx_session_handle playId() const { return m_playID; }
    int vendorType() const { return m_vendorType; }
    bool isZoomOn() const { return m_bZoom; }
    bool isFisheyeOn() const { return m_bFisheye; }
    bool isPaused() const { return m_bPaused; }
    bool isSoundOn() const { return m_bSound; }
    bool isSingleFrame() const { return m_bSingleFrame; }
    /** The rectangle being dragged and the part of the whole picture shown, in surface pixels. */
    QRect selectionRect() const { return m_mouse.selection(); }
    QRect zoomRect() const { return m_mouse.region(); }
    unsigned long long buttonState() const { return m_buttonState; }
    int speedIndex() const { return m_speedIndex; }
    /** The paths as given, row i plays path i. */
    const QStringList &paths() const { return m_paths; }
    /** The row of the playing entry, -1 when nothing plays. */
    int playingRow() const;

public slots:
    void videoSliderPressed();
    void videoSliderReleased();
    void hideListWidget();
    void itemDoubleClicked();
    void stop();
    void play();
    void pause();
    void slow();
    void fast();
    void single_step();
    void sound();
    void capture();
    void OnTimer();
    void deleteOneItem();
    void clearAllItems();
    void zoom();
    void addNewFile();
    void hideOrShowFishDlg();
    void setFisheyeModeRsp(kxFISHEYE_COMB_TYPE_E mode);
    void closeRsp();

protected:
    /** Installed on the render surface: zoom drags while zoom is on, else the fisheye mouse while fisheye
     *  is on; never consumes the event. */
    bool eventFilter(QObject *watched, QEvent *event) override;
    /** Session status (1036): "file play end" stops the page. */
    void customEvent(QEvent *event) override;

private:
    void InitWindows();
    void CreatConnection();
    void changeBtnStatus(unsigned long long state);
    /** Sends the speed of m_speedIndex; returns the player's result (0 done). */
    int updateSpeedStatus();
    /** Sends {"operation type": text}; returns the player's result (0 done). */
    int pause_(QString text);
    /** One step down (-1) or up (+1) the speed ladder; leaving single frames returns to normal speed. */
    void stepSpeed(int step);
    void openSound();
    void closeSound();
    void closeZoom();
    /** Time mode: current, begin and end as "yyyy-MM-dd hh:mm:ss". */
    void updatePlaySlider(QString current);
    /** Count mode: elapsed of m_totalCount. */
    void updatePlaySlider(unsigned int elapsed);
    /** Shows the slider and the label for elapsed of total seconds. */
    void showProgress(qint64 elapsedSeconds, qint64 totalSeconds);
    /** Starts the current row's file; on failure says why. */
    void startCurrent();
    /** Ends the session and drops its statuses still queued. */
    void endSession();
    void removeRow(int row);
    void setSoundImage(bool on);

    // Zoom and fisheye (Widget_Menu_OpenVideoZoom.cpp).
    void zoomEvent(QEvent *event);
    void drawRectForZoom();
    void fisheyeEvent(QEvent *event);
    /** What the draw callback reads; the GUI thread replaces it whole under m_drawMutex. */
    struct DrawState
    {
        bool zoomOn = false;
        QRect selection;
        QSize surface;
    };
    /** Called by the GUI thread after each change of the zoom flag, the selection or the surface size. */
    void publishDrawState();
    /** Called on a render thread for every frame with the session's serial as user. */
    static void drawCallback(void *context, void *user);

    std::unique_ptr<Ui::Widget_Menu_OpenVideo> ui;
    QStringList m_paths;
    kx_session_handle m_playID = nullptr;
    QListWidgetItem *m_playingItem = nullptr;
    int m_vendorType = kVendorOwn;
    unsigned long long m_buttonState = kStopped;
    int m_speedIndex = kNormalSpeed;
    bool m_bPaused = false;
    bool m_bSingleFrame = false;
    bool m_bSound = false;
    bool m_bListHidden = true;
    bool m_bAutoOpenSound = false; ///< "gen/autoopensound", read at start; playback starts without sound
    QString m_beginTime;
    QString m_endTime;
    QString m_currentTime;
    unsigned int m_totalCount = 0;
    unsigned int m_elapsedCount = 0;
    int m_sliderPosition = 0;
    QTimer *m_timer = nullptr;

    // Zoom and fisheye state.
    bool m_bZoom = false;
    bool m_bFisheye = false;
    /** The zoom drag (pressed flag, press and last points, selection and zoom rectangles) and the points
     *  the fisheye mouse sends, as the play windows keep them. */
    KXPictureMouse m_mouse;
    mutable std::mutex m_drawMutex;
    DrawState m_drawState; ///< guarded by m_drawMutex
};
