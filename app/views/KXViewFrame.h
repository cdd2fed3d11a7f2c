#pragma once

#include <QFrame>
#include <QPoint>

class QLabel;
class kxChannelData;

/** One cell of the view layout editor: a caption naming the bound channel and its stream. A bound frame
 *  can be dragged onto another frame of the same editor, which swaps their channels. GUI thread only. */
class KXViewFrame : public QFrame
{
    Q_OBJECT
public:
    explicit KXViewFrame(QWidget *parent = nullptr);
    ~KXViewFrame() override;

    /** Binds channel (not owned; the group tree model owns it), or unbinds with null. */
    void setChannel(kxChannelData *channel);
    kxChannelData *channel() const { return m_pChannel; }
    /** The caption: text 563 filled with the channel's name and its stream's label. */
    void updateLabInfo(kxChannelData *channel);
    QString caption() const;

    /** The in-process drag format of a frame; the frame is the drag's source. */
    static const char *frameFormat() { return "view-ch"; }

signals:
    /** A frame of the same editor was dropped on this one. */
    void switchViewFrame(KXViewFrame *from, KXViewFrame *to);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    /** The frame that started this drag when it is a sibling frame of this process, else null. */
    KXViewFrame *sourceFrame(const QDropEvent *event) const;

    kxChannelData *m_pChannel = nullptr;
    QLabel *m_pLabel = nullptr;
    QPoint m_pressPoint;
};
