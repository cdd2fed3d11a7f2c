#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include "devices/devBase.h"

class KXFacePicWidget;
class QFrame;
class QLabel;
class QTimer;
class SSToolButton;
class Widget_Video;
class kxChannelData;

/** The playback panel of the face search page: the chosen snapshot's picture and, on Play, the device's
 *  recording of the snapshot's channel for the ten seconds after the snapshot, played through the channel's
 *  device object in place of the picture. Pause, single frame, sound, Stop and a request for the large
 *  playback window, which the page opens. A session ends by Stop, by "file play end", by the device's logout
 *  or the channel's removal, by the relay limit or with the panel; each end returns to the snapshot.
 *  Thread: GUI thread; the session's status arrives as posted events. */
class KXFacePlaybackWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KXFacePlaybackWidget(QWidget *parent = nullptr);
    ~KXFacePlaybackWidget() override;

    /** Binds the panel to a snapshot (channel may be null to clear it); time is sent as it is given. */
    void setPlaybackParam(kxChannelData *channel, const QDateTime &time, const QByteArray &picture);
    /** Sends a play-mode operation ("pause", "normal") to the open session. */
    void pause(const QString &operation);

    bool m_bPlaying = false; ///< a playback session is open; the search page reads it
    bool m_bPause = false;
    bool m_bSound = false;

    KXFacePicWidget *pictureWidget() const { return m_pWidgetPic; }
    Widget_Video *videoWidget() const { return m_pWidgetVideo; }
    QTimer *relayTimer() const { return m_pRelayTimer; }
    SSToolButton *playButton() const { return m_pBtnPlay; }
    SSToolButton *pauseButton() const { return m_pBtnPause; }
    SSToolButton *stopButton() const { return m_pBtnStop; }
    SSToolButton *singleButton() const { return m_pBtnSingle; }
    SSToolButton *soundButton() const { return m_pBtnSound; }
    SSToolButton *fullScreenButton() const { return m_pBtnFullScreen; }
    QLabel *speedLabel() const { return m_pLabSpeed; }

public slots:
    void OnPlayBtnClick();
    void OnPauseBtnClick();
    void OnStopBtnClick();
    void OnSingleBtnClick();
    void OnSoundBtnClick();
    void stopPlayBackStream(quint64 devId, qint32 chno);

signals:
    void OnFullScreenReq();

protected:
    void customEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSoundImage();
    void onRelayTimeout();

    KXFacePicWidget *m_pWidgetPic = nullptr;
    Widget_Video *m_pWidgetVideo = nullptr;
    QFrame *m_pFrameCtrFacePB = nullptr;
    SSToolButton *m_pBtnSlow = nullptr;
    SSToolButton *m_pBtnPlay = nullptr;
    SSToolButton *m_pBtnPause = nullptr;
    SSToolButton *m_pBtnStop = nullptr;
    SSToolButton *m_pBtnFast = nullptr;
    SSToolButton *m_pBtnSingle = nullptr;
    QLabel *m_pLabSpeed = nullptr;
    SSToolButton *m_pBtnSound = nullptr;
    SSToolButton *m_pBtnFullScreen = nullptr;

    QPointer<kxChannelData> m_pChannel;
    QDateTime m_snapTime;
    kx_session_handle m_hSession = nullptr;
    QPointer<devBase> m_pDevice;
    QTimer *m_pRelayTimer = nullptr;
};
