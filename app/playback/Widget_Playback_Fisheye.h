#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

#include "widgets/Widget_DialogBase.h"
#include "kxplay.h"
#include "kxwrapper.h"

class KXFisheyeModeWidget;
class QFrame;
class QHBoxLayout;
class QLabel;
class QTimer;
class QVBoxLayout;
class SSToolButton;
class Widget_Playback_TimeCtrl;
class Widget_Playback_Video;
class devBase;
class kxChannelData;
struct RecordDetailRsp;
struct _WndInfo;

/** The widgets of the fisheye playback window, built in code: the tool buttons take a second
 *  constructor argument that a designer form cannot pass. */
class Ui_Widget_Playback_Fisheye
{
public:
    QVBoxLayout *verticalLayout_3 = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QWidget *PTZWidget = nullptr;
    KXFisheyeModeWidget *fisheyeWidget = nullptr;
    Widget_Playback_Video *videoWidget = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QFrame *m_pControlBar = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    SSToolButton *downloadBtn = nullptr;
    SSToolButton *clipVideoBtn = nullptr;
    SSToolButton *slowBtn = nullptr;
    SSToolButton *playBtn = nullptr;
    SSToolButton *pauseBtn = nullptr;
    SSToolButton *stopBtn = nullptr;
    SSToolButton *fastBtn = nullptr;
    SSToolButton *single_stepBtn = nullptr;
    SSToolButton *m_pBtnPlayControl = nullptr;
    SSToolButton *fisheyeBtn = nullptr;
    SSToolButton *soundBtn = nullptr;
    SSToolButton *captureBtn = nullptr;
    SSToolButton *recordBtn = nullptr;
    SSToolButton *zoomBtn = nullptr;
    QLabel *Speed = nullptr;
    Widget_Playback_TimeCtrl *timeCtrl = nullptr;

    void setupUi(QWidget *window);
};

/** A playback view of one channel: one playback window over its own timeline, a bar of tool buttons and,
 *  left of the video, the fisheye mode panel.
 *
 *  Mode 0 (page mode): the playback page hands it the playback of one of its windows to dewarp; the fisheye
 *  button sends the operator back (restoreRequest). Any other mode (face mode): it searches the channel's
 *  records around a snapshot time T, clipped to T +- 300 s on T's day, and plays from T.
 *
 *  The device gets a search's tag number as its user pointer, never an address; a search still running is
 *  stopped when a new one starts, when its wait ends and when the window goes, so no answer reaches a
 *  window that is gone. Thread: GUI thread only. */
class Widget_Playback_Fisheye : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** Half the span a face-mode search covers around T. */
    static constexpr int kSearchSpanSecs = 300;
    static constexpr int kSearchTimeoutMs = 90000;

    Widget_Playback_Fisheye(QWidget *parent, long long mode);
    /** Stops the playback and any search still running. */
    ~Widget_Playback_Fisheye() override;

    /** Page mode: the playback window takes the channel and index, fisheye display on. */
    void SetPBChannel(kxChannelData *channel, int wndIndex);
    /** Page mode: the page window's timeline state, taken right after the page timeline's getWndRecTime. */
    void SetRecordFile(_WndInfo *info);
    /** Passes the play span on to the playback window and plays. */
    void setStartRecoedInfo(QString beginTime, QString endTime, QString streamType, unsigned int recordType);
    /** Face mode: searches the channel's records from T - 300 s to T + 300 s for window wndIndex. */
    void searchRecFile(kxChannelData *channel, int wndIndex, QDateTime t);
    /** Keeps a record that overlaps the searched span on T's day and clips it to that span and day. */
    bool compareTheRecFileTime(RecordDetailRsp *record) const;
    static QColor getRecordFileFillColor(int recordType);
    /** Shows a speed code (1 to 10) on the speed indicator. */
    void updateSpeed(unsigned int code);
    void setPlayOrPauseState(unsigned char playing);

    // ---- state for the page and tests -------------------------------------------------------------
    bool isFaceMode() const { return m_nMode != 0; }
    Ui_Widget_Playback_Fisheye *form() const { return m_pUi.get(); }
    Widget_Playback_Video *videoWindow() const;
    Widget_Playback_TimeCtrl *timeControl() const;
    KXFisheyeModeWidget *modePanel() const;
    QTimer *searchTimer() const { return m_pSearchTimer; }
    size_t pendingSearchCount() const { return m_vecTags.size(); }
    kxFISHEYE_COMB_TYPE_E currentFisheyeMode() const { return m_curFisheyeMode; }
    QDateTime snapshotTime() const { return m_snapshotTime; }
    /** The image names last set on the play button and the speed indicator. */
    QString playImage() const { return m_strPlayImage; }
    QString speedImage() const { return m_strSpeedImage; }

signals:
    void restoreRequest();

public slots:
    void openFisheye();
    void StartWaitForDialg();
    /** Ends the wait: stops and forgets every pending search and the time-out. */
    void StopWaitForDialg();
    void searchTimeOut();
    void playOrPause();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    /** One search in flight; its number is the user pointer the device gets. */
    struct SearchTag
    {
        quint64 id = 0;
        int wndIndex = 0;
        kx_session_handle handle = nullptr;
        QPointer<devBase> device;
        QPointer<kxChannelData> channel;
    };

    void InitWindows();
    void CreateConnection();
    void setButton(SSToolButton *button, const QString &image);
    void onFisheyeBtnClicked();
    void onSoundBtnClicked();
    void onRecordBtnClicked();
    void endOfSearch();
    void stopTag(SearchTag &tag);
    SearchTag *findTag(quint64 id) const;

    std::unique_ptr<Ui_Widget_Playback_Fisheye> m_pUi;
    long long m_nMode = 0;
    int m_nFinishedSearchCount = 0;
    QTimer *m_pSearchTimer = nullptr;
    QDateTime m_snapshotTime;
    std::vector<std::unique_ptr<SearchTag>> m_vecTags;
    QPointer<kxChannelData> m_pChannel;
    kxFISHEYE_COMB_TYPE_E m_curFisheyeMode = kxFISHEYE_COMB_TYPE_E(0);
    quint64 m_nextTag = 1;
    QString m_strPlayImage;
    QString m_strSpeedImage;
    bool m_bCursorSet = false; ///< an override cursor of this window is in place
};
