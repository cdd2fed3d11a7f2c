#pragma once

#include <QDateTime>
#include <QFrame>
#include <QPointer>

#include "preview/KXMapCell.h"
#include "devices/kxChannelData.h"

class KXVideoControlBar;
class PreviewVideo;
class QLabel;

/** A live tile of one channel: a live cell on the channel's sub stream, an optional title line, an alarm
 *  tool tip and a control bar shown while the pointer is over a tile that shows a channel.
 *  bCifSize: fixed 352 x 288 (the map editor's floating preview). bInGrid: the tile sits in a grid (the alarm
 *  pop-up screen): no fixed size, no margins, a visible title. Neither: fixed 400 x 300.
 *  The cell comes from the live view's maker (KXMapCell); without one the tile shows no video and its
 *  channel calls do nothing.
 *  Thread: GUI thread only. */
class KXPreviewVideoForEmap : public QFrame
{
    Q_OBJECT
public:
    /** channel may be null (a free tile); a given channel starts its preview at once. */
    KXPreviewVideoForEmap(kxChannelData *channel, QWidget *parent, bool bCifSize, bool bInGrid);
    /** Stops a running preview and logs the stop, unless OnClose did it already. */
    ~KXPreviewVideoForEmap() override;

    /** Shows channel live (a new cell when closeChannel destroyed the old one); null stops the preview; the
     *  channel shown already changes nothing. The bar's buttons follow the new channel's rights. */
    void setChannel(kxChannelData *channel);
    /** Stops the preview and unbinds the tile; the cell stays. Nothing on a free tile. */
    void stopPreview();
    /** The tool tip of an alarm of rawType at time. */
    void setAlarmToolTip(int rawType, const QDateTime &time);
    /** Stops a running preview and logs the stop; afterwards the destructor logs nothing. */
    void OnClose();

    /** The tool tip text of an alarm: a heading, the kind line and the time line. */
    static QString alarmToolTip(int rawType, const QDateTime &time);

    kxChannelData *channel() const { return m_pChannel; }
    /** The tile's cell as Cell (by default the live view's class), or null; the e-map itself knows the
     *  cell only as a KXMapCell. */
    template <class Cell = PreviewVideo> Cell *video() const { return dynamic_cast<Cell *>(m_pVideo.data()); }
    QLabel *titleLabel() const { return m_pTitleLabel; }
    KXVideoControlBar *controlBar() const { return m_pControlBar; }
    bool isStopped() const { return m_bStopped; }

public slots:
    /** When the tile shows channel: stops it, hides the title and destroys the cell. */
    void closeChannel(kxChannelData *channel);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    /** The cell while it lives, or null. */
    KXMapCell *cell() const { return m_pVideo ? m_pCell : nullptr; }
    /** A new cell laid out in the tile, or null without a maker. */
    KXMapCell *makeCell();
    void stopAndLog();

    QPointer<QWidget> m_pVideo;
    KXMapCell *m_pCell = nullptr;
    QPointer<kxChannelData> m_pChannel;
    QLabel *m_pTitleLabel = nullptr;
    KXVideoControlBar *m_pControlBar = nullptr;
    bool m_bStopped = false;
    const bool bInGrid;
    const bool bCifSize;
};
