#pragma once

#include <QDateTime>
#include <QPair>
#include <QPointer>
#include <QVector>

#include "widgets/Widget_DialogBase.h"

class KXPreviewVideoForEmap;
class KXVideoScreenLayout;
class QGridLayout;
class alarm_modelitem;
class kxChannelData;

/** The content of the alarm pop-up dialog: a grid of live tiles that shows the alarming channels. It grows
 *  from four to nine to sixteen tiles while channels keep alarming; a click selects a tile, a double click
 *  shows the selected tile alone or the grid again. Tiles are made on demand and live as long as the screen;
 *  a tile bound to no channel is free. A channel the logged-in account may not watch live (checked as the
 *  live view checks it) takes a tile's place with a panel that names it and says the right is missing; no
 *  stream is opened for it.
 *  Thread: GUI thread only. */
class AlarmVideoScreen : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit AlarmVideoScreen(QWidget *parent = nullptr);
    ~AlarmVideoScreen() override;

    /** Places the tiles in layout (one of the layout manager's, not owned) from the first and sizes the
     *  screen by its number of views; a selected tile that is no longer placed gives way to the first. */
    void setLayout(KXVideoScreenLayout &layout);
    /** Places the tiles from index first into the current layout, making missing tiles. */
    void restoreLayout(int first);
    /** Marks tile as the selected one by its border. */
    void setSelectVideo(KXPreviewVideoForEmap *tile);
    /** Shows an alarm of rawType at time on channel: a tile that shows it already only gets the newer tool
     *  tip; otherwise the first free placed tile, the grid growing when none is free. */
    void setChannlePreview(kxChannelData *channel, int rawType, const QDateTime &time);
    /** The same for an alarm row (read during the call only). */
    void setChannlePreview(kxChannelData *channel, alarm_modelitem *row);
    /** The growing step of setChannlePreview. */
    void doSetLayoutForChCount(kxChannelData *channel, int rawType, const QDateTime &time);
    /** Stops every tile that shows channel; signals allPreviewStop when none shows anything afterwards, and
     *  leaves the single view. */
    void stopChPreview(kxChannelData *channel);
    /** Stops every tile that shows a channel. */
    void stopAllPreview();
    /** Emits allPreviewStop when no tile shows a channel. */
    void IsAllPreviewStop();
    /** (index / views, index % views) of tile in the current layout; index -1 when it is not a tile here. */
    QPair<int, int> videoAtPage(KXPreviewVideoForEmap *tile) const;
    /** Page start = page x views of the current layout; places nothing. */
    void turnToPage(int page);

    const QVector<KXPreviewVideoForEmap *> &tiles() const { return m_videos; }
    /** The panel standing in tile index's place for a channel without the live-view right; null when the
     *  tile's place shows video or nothing. */
    QWidget *deniedPanel(int index) const;
    KXPreviewVideoForEmap *selectedVideo() const { return m_pSelectVideo; }
    KXVideoScreenLayout *currentLayout() const { return m_pCurLayout; }
    KXVideoScreenLayout *gridLayoutChoice() const { return m_pGridLayout; }
    int pageStart() const { return m_nPageStart; }

    /** The screen's size for a layout of views views. */
    static QSize screenSizeFor(int views);

signals:
    void allPreviewStop();
    /** A channel's alarm linkage ended: its tile closes. */
    void longOutClosedChannel(kxChannelData *d);

public slots:
    void maxmizeOrRestoreVideo();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool showsAnyChannel() const;
    /** The channel of place index: its tile's, or the one its panel names. */
    kxChannelData *channelAt(int index) const;
    /** The place that holds channel; -1 when none does. */
    int placeOf(kxChannelData *channel) const;
    /** The first free place among the current layout's views; -1 when all are bound. */
    int firstFreePlaced() const;
    int placedCount() const;
    /** Binds place index to channel: its tile plays it with the live-view right, else its panel names it. */
    void bindPlace(int index, kxChannelData *channel, int rawType, const QDateTime &time);
    /** Frees place index's panel and puts its tile back. */
    void releasePanel(int index);
    /** What place index shows in the grid: its panel while it names a channel, else its tile. */
    QWidget *placeWidget(int index) const;

    QVector<KXPreviewVideoForEmap *> m_videos;
    QVector<QWidget *> m_panels;               // per place, made with its tile, hidden while free
    QVector<QPointer<kxChannelData>> m_denied; // per place: the channel its panel names
    KXVideoScreenLayout *m_pSingleLayout = nullptr;
    KXVideoScreenLayout *m_pGridLayout = nullptr;
    KXVideoScreenLayout *m_pCurLayout = nullptr;
    KXVideoScreenLayout *m_pLayout4 = nullptr;
    KXVideoScreenLayout *m_pLayout9 = nullptr;
    KXVideoScreenLayout *m_pLayout16 = nullptr;
    KXVideoScreenLayout *m_pLayout15 = nullptr;
    KXVideoScreenLayout *m_pLayout16b = nullptr;
    KXPreviewVideoForEmap *m_pSelectVideo = nullptr;
    int m_nPageStart = 0;
    QGridLayout *m_pGrid = nullptr;
};
