#pragma once

#include <QPoint>
#include <QPointer>

#include <cstdint>

#include "devicesdk/DeviceSdk.h"
#include "widgets/KXFisheyeModeWidget.h"
#include "widgets/Widget_DialogBase.h"

class QLabel;
class PTZControlWidget;
class QTimer;
class SSToolButton;
class VideoScreen;
class devBase;
class kxChannelData;

/** A live cell's fisheye choice: positions in the fisheye mode panel's lists. All zero is ceiling mounting
 *  with the undewarped picture on every page. */
struct btnStatus_s
{
    int32_t mountIndex = 0;   ///< 0 ceiling, 1 wall, 2 desktop, 3 tilt
    int32_t ceilIndex = 0;    ///< 0 to 12
    int32_t wallIndex = 0;    ///< 0 to 7
    int32_t desktopIndex = 0; ///< 0 to 11
    int32_t tiltIndex = 0;    ///< 0 to 7
};

/** The fisheye preview window: a live session of its own for one channel's main stream, drawn into its
 *  video area's native window, with the fisheye mode panel beside it; mouse drags, the wheel and the
 *  PTZ panel's directions on the picture go to the session's dewarper through the channel's device object.
 *  The session starts when the window is first shown, inside the frame that holds it: taking the window
 *  into a frame gives its video area a new native window, which the player would not follow. It starts
 *  with the panel's choice at that time. Without a device object (the device is not logged in) it starts
 *  no session and says so. The session's status events are not followed. The opener stops the session
 *  (stopPreview) before destroying it.
 *  Thread: GUI thread only. */
class FisheyeWidget : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** Default size of the window. */
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;
    /** How long a session through the P2P relay may run. */
    static constexpr int kRelayLimitMs = 300000;

    /** Builds the window for channel (its device entry must be of an own device); the session starts with
     *  the first show. */
    explicit FisheyeWidget(kxChannelData *channel, QWidget *parent = nullptr);
    ~FisheyeWidget() override;

    /** Switches the sound off if on, stops the session and forgets the channel. */
    void stopPreview();
    /** Writes the positions checked in the mode panel into status; a list without a checked button leaves
     *  its field. */
    void getBtnStatus(btnStatus_s &status);
    /** Checks the layouts at status's positions (an invalid one: the list's first) and clicks the mounting
     *  at mountIndex, which applies that mounting's layout to the session. */
    void setBtnStatus(btnStatus_s &status);

    /** The running session, or null. */
    kx_session_handle session() const { return m_pSession; }
    /** Whether the one session start has been made (successful or not). */
    bool isStartDone() const { return m_bStarted; }
    bool isSoundOn() const { return m_bSoundOn; }
    KXFisheyeModeWidget *modePanel() const { return m_pFisheyeWidget; }
    PTZControlWidget *ptzPanel() const { return m_pPtzWidget; }
    QWidget *videoArea() const;

public slots:
    void setFisheyeModeRsp(FISHEYE_COMB_TYPE_E mode);
    void openOrCloseSound();
    /** Sends a dewarper PTZ step: Type 1 to 15, flag start (true) or stop, Speed. */
    void ptzNormalRes(int Type, bool flag, int Speed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildForm();
    void startPreview();
    void onRelayLimit();
    void setSoundPicture();

    QPointer<devBase> m_pDevice;
    kx_session_handle m_pSession = nullptr;
    QPointer<kxChannelData> m_pChannel;
    QPoint m_lastPos;
    bool m_bSoundOn = false;
    bool m_bStarted = false; ///< the one start has been made (there is no restart)
    QTimer *m_pRelayTimer = nullptr;

    VideoScreen *m_pVideoWidget = nullptr;
    PTZControlWidget *m_pPtzWidget = nullptr;
    KXFisheyeModeWidget *m_pFisheyeWidget = nullptr;
    QLabel *m_pLabInfo = nullptr;
    SSToolButton *m_pBtnSound = nullptr;
};
