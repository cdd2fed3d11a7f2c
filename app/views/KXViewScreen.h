#pragma once

#include <QFrame>
#include <QList>
#include <QMap>

#include "settings/KXView.h"

class KXVideoScreenLayout;
class KXViewFrame;
class QAction;
class QMenu;
class kxChannelData;
class kxItemData;

/** The view layout editor: a grid of frames laid out by a split-screen layout, each bound to a channel of
 *  the group tree with a stream type. Groups and channels arrive by drag from the task tree (format
 *  grouptree-drag, items by kind and id, from widgets of this process only); frames swap by dragging one
 *  onto another; a context menu unbinds frames and sets the selected frame's stream. Plays no video.
 *  GUI thread only. */
class KXViewScreen : public QFrame
{
    Q_OBJECT
public:
    /** The drag format of the task tree: KXDragData's tree item payload (1 group, 2 device, 3 channel). */
    static const char *treeFormat() { return "grouptree-drag"; }

    explicit KXViewScreen(QWidget *parent = nullptr);
    ~KXViewScreen() override;

    /** Lays the frames out by layout (kept by reference: the layout manager owns it). Frames outside it
     *  are hidden with their channels. */
    void setLayout(KXVideoScreenLayout &layout);
    /** Binds each channel to the frame at its cell index, where that frame exists. */
    void setChInofs(const QMap<kxChannelData *, qint64> &channels);
    /** Sets cells[i] for every bound frame i inside the current layout; the map is not cleared first. */
    void getChInfos(QMap<qint64, ViewChInfo> &cells) const;

    void openChannel(kxChannelData *channel);
    /** Fills free frames with channels (at most 64 frames); emitRequest asks for a layout that holds the
     *  bound frames, or layoutIndex's cell count when that names a layout. */
    void openChannels(const QList<kxChannelData *> &channels, int layoutIndex, bool emitRequest);
    void openGroupRequest(kxItemData *group);
    /** What a drop of the group tree item at sourceIndex (an index of the group tree model) at pos (in this
     *  widget's coordinates) does: a group fills free frames, a channel goes to the frame under pos. */
    void dropItem(const QModelIndex &sourceIndex, const QPoint &pos);

    void setSelectedFrame(KXViewFrame *frame);
    KXViewFrame *selectedFrame() const { return m_pSelected; }
    const QList<KXViewFrame *> &frames() const { return m_frames; }
    /** The visible frame count of the current layout, 0 before setLayout. */
    int cellCount() const;
    QMenu *contextMenu() const { return m_pMenu; }

public slots:
    void OnUnbindClick();
    void OnUnbindAllClick();
    void OnMainStreamClick();
    void OnSubStreamClick();
    void OnMobileStreamClick();
    void doSwitchViewFrame(KXViewFrame *from, KXViewFrame *to);

signals:
    /** The bound frames (or a named layout's cells) number chCount: the dialog fits the layout. */
    void ChangeScreenLayoutRequest(int chCount);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    KXViewFrame *newFrame();
    void dropTreeItem(kxItemData *item, int kind, const QPoint &pos);
    void setSelectedStream(quint64 stream);

    QList<KXViewFrame *> m_frames; ///< position = cell index
    KXViewFrame *m_pSelected = nullptr;
    KXVideoScreenLayout *m_pLayout = nullptr;
    QMenu *m_pMenu = nullptr;
    QAction *m_pActUnbind = nullptr;
    QAction *m_pActUnbindAll = nullptr;
    QAction *m_pActMain = nullptr;
    QAction *m_pActSub = nullptr;
    QAction *m_pActMobile = nullptr;
};
