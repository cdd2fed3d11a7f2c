#pragma once

#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

class QLabel;
class devBase;

/** The dialog's live picture with the two on-screen-display labels (channel name and date-time) over it,
 *  which the operator drags to place them. The owner drives it by direct calls and reads the label places
 *  from namePos and timePos; the widget works in its own pixels only. GUI thread only. */
class PreviewPicStream : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewPicStream(QWidget *parent = nullptr);
    ~PreviewPicStream() override;

    /** Decodes the bytes (any format Qt's image readers know) as the picture; repaints only when they decode.
     */
    void drawPic(const unsigned char *data, int length);
    /** Takes picture as the picture and repaints. */
    void drawPic(QImage picture);
    /** Sets the time label to time in the present formats; an index outside the table keeps the text. */
    void UpdataTime(QDateTime time);
    /** Stores the formats; the next UpdataTime shows them. */
    void InitFormat(int dateFormat, int timeFormat);
    /** Sets the name and places both labels, clamped into the widget. */
    void InitPos(QString name, QPoint namePos, QPoint timePos);
    /** Clamps point for a label of width x height into the widget. */
    void ModifyPoint(QPoint &point, int width, int height);
    /** Keeps the device object and preview session for the owner. */
    void setPreviewID(devBase *device, void *session);
    void HideOrShowLab(bool show);

    QLabel *nameLabelWidget() const { return nameLabel; }
    QLabel *timeLabelWidget() const { return timeLabel; }
    const QImage &picture() const { return image; }

    QPoint namePos;
    QPoint timePos;
    int dateFormat = 0;
    int timeFormat = 0;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QImage image;
    bool dragging = false;
    int dragTarget = -1; // 0 the name label, 1 the time label
    QPoint lastPos;
    QLabel *nameLabel = nullptr;
    QLabel *timeLabel = nullptr;
    QRect nameArea;
    QRect timeArea;
    devBase *m_device = nullptr;
    void *m_session = nullptr;
};
