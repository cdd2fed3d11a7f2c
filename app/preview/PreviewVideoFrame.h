#pragma once

#include <QFrame>
#include <QPoint>

class PreviewVideo;
enum class KXChannelRight : int;
class kxChannelData;

/** The frame the grid places in each of its positions. It holds one live cell, binds channels to it so that
 *  a channel is never shown twice, checks the live-view right before a start, logs every start and stop of
 *  a live preview, makes room for the control bar and lets the operator drag a cell onto another.
 *
 *  The cell drag ("preview-video-drag") carries the dragged frame's number and its cell number in its grid,
 *  never an address; a drop is taken only from a frame of this process that is still there.
 *  Thread: GUI thread. */
class PreviewVideoFrame : public QFrame
{
    Q_OBJECT
public:
    static constexpr const char *kDragFormat = "preview-video-drag";
    static constexpr int kDefaultControlBarHeight = 30;

    /** Accepts drops, creates its cell and forwards the cell's videoStatusChanged. */
    explicit PreviewVideoFrame(QWidget *parent = nullptr);
    ~PreviewVideoFrame() override;

    /** Binds channel to the cell (null stops); start opens it when the channel is online, in alarm or
     *  asleep and the user has the live-view right. A channel shown in another cell is stopped there. */
    void setChannel(kxChannelData *channel, bool start);
    /** Starts the bound channel when it is online, in alarm or asleep and the user has the right, and logs
     *  the start. */
    void startPreview();
    /** Cancels a pending grid restore (previewStopRequested); stops the cell's preview, logs the stop and
     *  emits previewStoped. */
    void stopPreview();
    /** true makes the cell's wanted sound audible again, false mutes it; only while it previews a channel. */
    void openSoundSwitchVideo(bool on);
    /** The cell's sound on or off (its setSound). */
    void openOrCloseSound(bool on);
    /** The cell's volume, while it previews. */
    void setVolume(int value);
    /** While the cell previews: its snapshot, or its recording started or stopped, when the user has the
     *  right on the channel; otherwise a pop-up says the right is missing. */
    void startCapture();
    void startOrStopRecord();
    /** The cell's display proportion while it previews. */
    void switchDispalyScale(int kind);
    /** The control bar (height) is shown over this frame or not; the cell makes room for it. */
    void controlBarEnter(bool shown, int height);

    PreviewVideo *getVideo() const { return m_pVideo; }
    /** The channel whose preview this frame started and logged, or null. */
    kxChannelData *getChannel() const { return m_pChannel; }
    /** Set by the grid when the left button goes down on the frame, cleared on a double click. */
    void setDragArmed(bool armed) { m_bDragArmed = armed; }
    bool isDragArmed() const { return m_bDragArmed; }
    bool isControlBarShown() const { return m_bControlBarShown; }
    int controlBarHeight() const { return m_nControlBarHeight; }
    bool isDragOver() const { return m_bDragOver; }
    /** The frame's position in its grid, carried by the cell drag; set by the grid. */
    void setCellIndex(int index) { m_nCellIndex = index; }
    int cellIndex() const { return m_nCellIndex; }
    /** Process-unique number of this frame, never reused. */
    quint64 frameNumber() const { return m_nNumber; }
    /** The live frame with that number, or null. */
    static PreviewVideoFrame *frameByNumber(quint64 number);

    /** The drag payload for a frame number and cell number; decodeDrag gives false for anything else. */
    static QByteArray encodeDrag(quint64 frameNumber, qint32 cellIndex);
    static bool decodeDrag(const QByteArray &data, quint64 *frameNumber, qint32 *cellIndex);

signals:
    void videoStatusChanged();
    /** Every stopPreview begins with it: a pending restore of the grid is cancelled (the grid stops its
     *  restore timer). */
    void previewStopRequested(PreviewVideoFrame *frame);
    /** The operator dropped source's cell on target; the grid swaps them. */
    void switchVideoFrame(PreviewVideoFrame *source, PreviewVideoFrame *target);
    void previewStoped(PreviewVideoFrame *frame);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool mayStart(kxChannelData *channel) const;
    bool mayUseTool(KXChannelRight right) const;
    void startAndLog();
    void placeVideo();

    bool m_bDragArmed = false;
    PreviewVideo *m_pVideo = nullptr;
    kxChannelData *m_pChannel = nullptr;
    QPoint m_pressPos;
    bool m_bControlBarShown = false;
    int m_nControlBarHeight = kDefaultControlBarHeight;
    QWidget *m_pParent = nullptr;
    bool m_bDragOver = false;
    int m_nCellIndex = -1;
    quint64 m_nNumber = 0;
};
