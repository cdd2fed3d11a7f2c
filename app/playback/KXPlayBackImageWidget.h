#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFrame>
#include <QJsonArray>
#include <QString>

class KXFacePicWidget;
class QLabel;
class SSToolButton;

/** One tile of the picture grid: the picture, its time and channel, and a button that saves the picture
 *  under the capture folder. One tile of all grids is the selected one. Thread: GUI thread. */
class KXPlayBackImageWidget : public QFrame
{
    Q_OBJECT
public:
    /** time: year - 2000, month, day, hour, minute, second; a missing element counts as 0. */
    KXPlayBackImageWidget(QByteArray picture, int channel, QJsonArray time, QWidget *parent = nullptr);
    ~KXPlayBackImageWidget() override;

    /** Makes this tile the selected one. */
    void DrawColorRect();
    /** Saves the picture as "Download Capture/<time>_<ms><suffix>" of the capture folder and pops up the
     *  path, or text 1223 when it cannot be saved. Returns the path written, empty on failure. */
    QString DownLoadPic();

    /** The selected tile, or null. */
    static KXPlayBackImageWidget *selected() { return m_BackImageWidget; }
    /** The not-selected border, or the selection border of the look flags. */
    static QString borderStyle(bool selected);

    const QDateTime &time() const { return m_time; }
    int channel() const { return m_nChannel; }
    const QByteArray &picture() const { return m_picture; }
    QLabel *timeLabel() const { return m_pLabTime; }
    QLabel *channelLabel() const { return m_pLabChannel; }
    SSToolButton *downloadButton() const { return m_pBtnDownload; }
    KXFacePicWidget *pictureWidget() const { return m_pPlayBackPic; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    static KXPlayBackImageWidget *m_BackImageWidget;

    QByteArray m_picture;
    QString m_strChannel;
    int m_nChannel = 0;
    QDateTime m_time;
    QLabel *m_pLabTime = nullptr;
    KXFacePicWidget *m_pPlayBackPic = nullptr;
    SSToolButton *m_pBtnDownload = nullptr;
    QLabel *m_pLabChannel = nullptr;
};
