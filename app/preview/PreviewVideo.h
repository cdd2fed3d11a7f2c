#pragma once

#include <QMap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <mutex>

#include "devicesdk/DeviceSdk.h"
#include "FisheyeWidget.h"
#include "devices/KXLiveCell.h"

struct _Stream_Params_;
class DeviceIteminfo;
class KXVideoScreen;
class PreviewVideoFrame;
class QTimer;
class VideoScreen;
class devBase;
class kxChannelData;

/** One live video cell: bound to one channel of one device, it asks the channel's device object for a live
 *  stream drawn by the player into its native render surface, follows the stream's status events, stops,
 *  pauses and restarts it, and has the player draw its alarm and record overlays into the video.
 *
 *  The device object is read from the bound device entry at each use, so a device that logged out and in
 *  again (a new device object) is used as it is now; without one nothing is started.
 *  Overlays: the player calls drawCallback on its render thread once per drawn picture. The callback reads
 *  only a snapshot of the overlay state, which the GUI thread replaces under a small mutex; stopping the
 *  session comes first, so no callback runs once the cell has let its session go.
 *  Thread: GUI thread, except drawCallback. */
class PreviewVideo : public QWidget, public KXLiveCell
{
    Q_OBJECT
public:
    /** Stream types, as stored with the channel item. */
    enum StreamType : int
    {
        MainStream = 0,
        SubStream = 1,
        MobileStream = 2
    };
    /** The vendor type of a cell with no channel. */
    static constexpr int kNoVendor = 4;
    /** How long a preview through the P2P relay may run. */
    static constexpr int kRelayLimitMs = 300000;
    /** Feature flag of the settings that selects the variant overlays. */
    static constexpr int kVariantOverlayFlag = 2;

    /** Main streams opened in device-login mode, all cells together. GUI thread. */
    static int s_mainStreamNum;
    /** Cells with a talk open, all together; the control bar reads it. GUI thread. */
    static int m_nOpenTalk;

    /** frame: the frame that owns the cell (may be null for an e-map cell). */
    explicit PreviewVideo(PreviewVideoFrame *frame, QWidget *parent = nullptr);
    /** Stops a running preview first; a talk open without a preview is closed too. */
    ~PreviewVideo() override;

    /** Binds channel: its number, device entry, vendor type and stored stream type; registers the cell in
     *  PreviewMap and follows the channel's video loss, its device's logout and the disk alarm. */
    void setPreviewChannel(kxChannelData *channel);
    /** Opens the live stream of the bound channel. Nothing without a channel, a device entry with its
     *  capability wrapper and device object, or while a session is open. A start the device object refuses
     *  (no session) takes back the main-stream count and the channel status, shows a failure pop-up and
     *  leaves the cell not previewing. */
    void startPreview() override;
    /** Switches the stream of a running preview to type (0 main, 1 sub, 2 mobile). */
    void setStreamType(int type);
    /** Stops the stream. pause keeps the channel bound; otherwise the cell is unbound. */
    void stopVideo(bool pause) override;
    /** stopVideo(true). */
    void pausePlayer();
    /** Sets the channel's preview status after a stop, by the device's and the channel's state. */
    void setChStateForStop(bool pause);

    // ---- sound and talk --------------------------------------------------------------------------------
    /** Opens the session's sound through the message distributor, which mutes it again with every
     *  closeSoundRequest. Only while previewing with a session and sound off; a sound the player refuses
     *  stays off. */
    void openSound();
    /** Closes the session's sound; only while previewing with a session and sound on. */
    void closeSound();
    void openOrCloseSound();
    /** openSound for true, closeSound for false. Only the selected cell of a grid is meant to be heard. */
    void setSound(bool on);
    /** Sets the session's volume (0 to 100) while previewing with a session. */
    void setVolumeResp(int value);
    /** The session's volume while previewing with a session; 0 otherwise. */
    int getRemoteVolume();
    /** Opens a talk with the bound channel's device (the request by the device's talk mode), or closes the
     *  talk open. A talk the device object refuses shows text 169 and changes nothing; the device ending
     *  the talk (status "talk close", or "talk busy" with text 169) closes it. Needs a bound channel, not a
     *  preview. */
    void openTalk();
    /** The operator wants the cell's sound (it may be muted for the moment). */
    bool isSoundOn() const { return m_bSoundOn; }
    /** The cell's sound is playing. */
    bool isSoundAudible() const { return m_bSoundAudible; }
    bool isTalking() const { return m_bTalking; }

    /** Turns the alarm overlay of kind on (on != 0) or off while a session is open. */
    void updatePreviewPic(int kind, int on) override;

    /** E-map mode: binds without PreviewMap registration and signal connections; null does nothing. */
    void setPreviewChannelForEMap(kxChannelData *channel);
    /** E-map mode: opens the sub stream without overlays or main-stream counting. */
    void startPreviewForMap();
    /** E-map mode: stops and unbinds; the channel's status is left as it is. */
    void StopForMap();

    /** The bound channel item, or null. */
    kxChannelData *getChannel() const;
    /** The bound channel's device entry, or null. */
    DeviceIteminfo *getDevice() const;
    /** The bound device entry's device object now, or null. */
    devBase *deviceObject() const;
    PreviewVideoFrame *getFrame() const { return m_pFrame; }
    KXVideoScreen *getGrid() const { return m_pGrid; }
    /** Set by the grid that owns the frame. */
    void setGrid(KXVideoScreen *grid) { m_pGrid = grid; }
    VideoScreen *getSurface() const { return m_pSurface; }
    kx_session_handle previewSession() const { return m_pPreviewSession; }
    /** What became of the open session's pictures (received, drawn, dropped); false without a session or
     *  when its player does not count. */
    bool pictureCounts(KXPlayPictureCounts &counts) const;
    bool isPreviewing() const { return m_bPreviewing; }
    int getStreamType() const { return m_nStreamType; }
    int getChNo() const { return m_nChNo; }
    int getVendorType() const { return m_nVendorType; }
    bool isFramesArrived() const { return m_bFramesArrived; }
    bool isAlarmOverlayShown() const { return m_bAlarmOverlayShown; }
    /** Runs the fisheye window for the bound channel as a modal dialog, the cell's own video paused
     *  meanwhile; the window's mounting and layout are kept for the next opening. A channel that is not of
     *  an own device gets text 1147 and no window. */
    void openFisheye();
    /** Whether channel's device reports it as a fisheye camera; false without a device entry. */
    static bool isFisheyeChannel(const kxChannelData *channel);
    /** The fisheye choice kept between two openings of the fisheye window. */
    const btnStatus_s &fisheyeStatus() const { return m_fishStatus; }

    /** The picture id of the alarm overlay now chosen, 0 when none. */
    int alarmPicture() const { return m_nAlarmPicture; }
    /** The kinds of the active alarm overlays, with repeats. */
    QList<int> activeAlarmKinds() const { return m_activeAlarms.keys(); }
    /** Set by the live-view page when it paused the cell on leaving the page; cleared by a start. */
    bool isPagePaused() const { return m_bPagePaused; }
    void setPagePaused(bool paused) { m_bPagePaused = paused; }
    int hddAlarmValue() const { return m_nHddAlarm; }
    /** The alarm icon last drawn (left, top, right, bottom in cell pixels); all zero when none was. */
    QRect alarmIconBox() const;

    /** The player's overlay callback: user is the session record, whose user pointer is the cell.
     *  Thread: the player's render thread. */
    static void drawCallback(void *context, void *user);

    /** Where the alarm icon goes in a w x h cell, in cell pixels (right and bottom as the edges' values). */
    static QRect alarmIconRect(int w, int h);
    /** Where the record mark goes; alarmLeft is the alarm icon's left edge, 0 when none is drawn. */
    static QRect recordMarkRect(int w, int h, int alarmLeft);
    /** Where variant icon column c (0 to 4, from the right) goes along the bottom edge. */
    static QRect variantIconRect(int column, int w, int h);
    /** Index into the variant picture list for column and colour (1 green, 2 red); -1 for colour 0. */
    static int variantPictureIndex(int column, int colour);
    /** Record-state sets: motion, alarm input, PIR recording, and plain continuous recording. */
    static bool bRedMotion(int recordState);
    static bool bRedIo(int recordState);
    static bool bRedPir(int recordState);
    static bool bNormal(int recordState);

    // ---- tools on the live stream (each needs a preview session unless said otherwise) ----
    /** Starts local recording of the stream into a new "file/RecordType" file, or stops it. */
    void record();
    /** Writes a snapshot of the stream into a new "file/CaptureType" picture. */
    void capture();
    /** Enters digital zoom (drag a rectangle on the surface to view it; a click shows the whole picture
     *  again) or leaves it, showing the whole picture. */
    void Zoom();
    /** Draws the zoom selection into the picture. */
    void drawRectForZoom();
    /** Display proportion: 0 full window, 1 picture, 2 4:3, 3 16:9. */
    void swtichDisplayScale(int kind);
    /** Queries the channel's colour values (queryRgbInfo) and gives hue, brightness, contrast, saturation,
     *  the record's fifth value and the colour mode; all zero when the query failed.
     *  Blocks: the device's round trip. */
    void getRgbInfo(uchar &hue, uchar &brightness, uchar &contrast, uchar &saturation, uchar &fifth,
                    uchar &colourMode);
    /** Reads the channel's colour values from the device into the colour record; zeros on failure. */
    void queryRgbInfo();
    /** Changes nothing: the live view only shows the channel's colour values. */
    void setRgbInfo(uchar hue, uchar brightness, uchar contrast, uchar saturation, uchar sharpness, bool restore);
    /** Runs the image-settings dialog of the views subsystem for the channel, the cell paused meanwhile.
     *  Nothing when no such dialog is registered (hasLightAndRGBSetting). */
    void openLightAndRGBSetting();
    /** Whether the image-settings dialog exists (the views subsystem registered it). */
    static bool hasLightAndRGBSetting();
    bool isRecording() const { return m_bRecording; }
    /** The record file being written, or the last one. */
    QString recordFile() const { return m_strRecordFile; }
    bool isZooming() const { return m_bZoomOn; }
    /** The rectangle being dragged in zoom (surface pixels), null when none. */
    QRect zoomSelection() const { return m_zoomSelection; }
    /** The rectangle last applied as view area, null when the whole picture shows. */
    QRect appliedZoom() const { return m_appliedZoom; }
    /** The colour record last read: hue, brightness, contrast, saturation, spare, sharpness, mode word (colour
     *  mode bits 0-1, display rule bits 2-5, show-default bit 6), gamma. */
    struct ColourRecord
    {
        uchar hue = 0;
        uchar brightness = 0;
        uchar contrast = 0;
        uchar saturation = 0;
        uchar spare = 0;
        uchar sharpness = 0;
        quint16 modeWord = 0;
        uchar gamma = 0;
    };
    const ColourRecord &colourRecord() const { return m_colour; }

signals:
    void videoStatusChanged();

public slots:
    /** stopVideo(false). */
    void stopPreview();
    /** Stops the cell when its device (devID) logs out, for chNo -1 or the bound channel number. */
    void stopStream(quint64 devID, qint32 chNo);
    /** true pauses a previewing cell (the channel stays bound); false restarts it. */
    void videoLostForVideoScreen(bool bVlost) override;
    /** Kept for the capability wrapper's connections; does nothing. */
    void hddAlaramSlot(int flag);
    /** Keeps the disk alarm value for channel 0's cell. */
    void drawHddAlarmPic(int value);
    /** Takes the channel's record state and the device's record flags into the overlays again; for
     *  whoever changes them. */
    void refreshOverlay();
    /** Makes a wanted but muted sound audible again. */
    void openSoundSwitchVideo();
    /** Mutes an audible sound and keeps the wish for it (sound on stays set). */
    void closeSoundSwitchVideo();

protected:
    void customEvent(QEvent *event) override;
    /** Digital zoom's mouse handling on the surface. */
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    /** What the draw callback reads; replaced whole on the GUI thread. */
    struct OverlayState
    {
        kx_session_handle session = nullptr;
        int width = 0;
        int height = 0;
        bool bound = false;
        bool hasEntry = false;
        bool variantMode = false;
        bool framesArrived = false;
        bool alarmShown = false;
        int alarmPicture = 0;
        int normalCount = 0;
        std::array<int, 6> normal{};
        int variantCount = 0;
        std::array<int, 8> variant{};
        int recordState = 0;
        bool localRecording = false; ///< the cell writes the stream to a local file
        bool recFlagMotion = false;
        bool recFlagIo = false;
        bool recFlagPir = false;
        int hddValue = 0;
        bool zoomDrawn = false; ///< a zoom selection to draw, at zoomRect (fractions of the picture)
        kx_rect zoomRect{};
    };

    void bindChannel(kxChannelData *channel);
    void unbindChannel();
    /** The request text for type, which falls back to the sub stream where the main stream limit or the
     *  channel says so; counts and releases main streams of device-login mode. */
    QString streamTextFor(int &type, int oldType);
    void releaseMainStream();
    /** The live-preview request of the bound channel with the cell as receiver and its surface's window. */
    _Stream_Params_ previewParams(const QString &streamText);
    /** Stops the open session through the device object that opened it, then forgets it. */
    void endSession();
    void uploadOverlayPictures(devBase *device);
    void onRelayTimeout();
    void onPreviewStatus(const QString &status);
    void onTalkStatus(const QString &status);
    /** Stops the talk session through the device object that opened it; nothing without one. */
    void closeTalk();
    /** Sound on through the distributor; false when the player refused it. */
    bool soundThroughDistributor();
    /** The session's sound is off: muted by the player or ended with the session. */
    void soundEnded();
    /** Has the player close the session's sound. */
    void muteSession();
    void stopFromFrame();
    void showPopup(int textId);
    void showFailure(const QString &text);
    void clearSurface();
    void prepareSurface();
    /** The surface's mark for the bound channel's status: offline when it is offline or lost. */
    void markSurface();
    /** The surface's mark of a stream that did not open. */
    void markFailed();
    /** Builds a new overlay snapshot from the cell's state and swaps it in. */
    void publishOverlay();
    /** Returns the box drawn, all zero when none. */
    QRect drawAlarmPicForCh(const OverlayState &state, devBase *device) const;
    void drawRecPicForCh(const OverlayState &state, devBase *device, const QRect &alarmBox) const;
    void drawPemraAlarmPicForCh(const OverlayState &state, devBase *device) const;
    void drawPicRect(const OverlayState &state, devBase *device, int column, quint64 colour) const;
    /** Ends recording and zoom before a stop of the stream. */
    void stopTools();
    /** The session's view area: the whole picture for a null box, else box in surface pixels. */
    void setViewArea(const QRect &box);
    bool filterZoomMouse(QEvent *event);

    int m_nChNo = 0;
    int m_nVendorType = kNoVendor;
    int m_nStreamType = SubStream;
    QList<int> m_overlayPictures;
    QList<int> m_variantPictures;
    int m_nAlarmPicture = 0;
    kx_session_handle m_pPreviewSession = nullptr;
    QPointer<devBase> m_pSessionDevice; ///< the device object that opened the session
    VideoScreen *m_pSurface = nullptr;
    KXVideoScreen *m_pGrid = nullptr;
    PreviewVideoFrame *m_pFrame = nullptr;
    QPointer<kxChannelData> m_pChannel;
    QPointer<DeviceIteminfo> m_pDevice;
    QMultiMap<int, quint64> m_activeAlarms; ///< alarm kind -> channel number, a kind possibly more than once
    QList<QMetaObject::Connection> m_bindings;
    bool m_bPreviewing = false;
    bool m_bAlarmOverlayShown = false;
    bool m_bPagePaused = false;
    bool m_bFramesArrived = false;
    bool m_bCountedMainStream = false; ///< this cell holds one of device-login mode's main streams
    QTimer *m_pRelayTimer = nullptr;
    int m_nHddAlarm = 0;
    bool m_bSoundOn = false;      ///< the operator wants the sound
    bool m_bSoundAudible = false; ///< the session's sound is open
    QMetaObject::Connection m_closeSoundRequest;
    bool m_bTalking = false;
    kx_session_handle m_pTalkSession = nullptr;
    QPointer<devBase> m_pTalkDevice; ///< the device object that opened the talk
    btnStatus_s m_fishStatus;
    QRect m_zoomSelection;
    QRect m_appliedZoom;
    QPoint m_lastPress;
    QPoint m_dragStart;
    QPoint m_dragPoint;
    QString m_strRecordFile;
    bool m_bRecording = false;
    bool m_bZoomOn = false;
    bool m_bDragging = false;
    ColourRecord m_colour;

    mutable std::mutex m_overlayMutex;
    OverlayState m_overlay;        ///< guarded by m_overlayMutex
    mutable QRect m_drawnAlarmBox; ///< guarded by m_overlayMutex: the alarm icon last drawn
};
