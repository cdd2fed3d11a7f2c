#pragma once

#include <QFrame>
#include <QPointer>

#include "preview/KXMapCell.h"

class SSToolButton;

/** The snapshot, record and digital-zoom buttons floating over an e-map live tile's cell.
 *  The cell is watched, not owned: once the tile destroys it every button does nothing.
 *  Thread: GUI thread only. */
class KXVideoControlBar : public QFrame
{
    Q_OBJECT
public:
    /** video: the cell the buttons act on (may be null). */
    explicit KXVideoControlBar(KXMapCell *video, QWidget *parent = nullptr);
    ~KXVideoControlBar() override;

    /** Enables snapshot and record by the current user's rights on the cell's channel, and shows the record
     *  button's recording skin while the cell records. */
    void updateButtonStatus();
    /** Points the buttons at another cell (a tile's new cell); null leaves them acting on nothing. */
    void setVideo(KXMapCell *video);

    SSToolButton *snapButton() const { return m_pSnapBtn; }
    SSToolButton *recordButton() const { return m_pRecordBtn; }
    SSToolButton *zoomButton() const { return m_pZoomBtn; }
    /** The skin the record button shows now ("playback/Controlbar_recording" or
     * "playback/Controlbar_record"). */
    QString recordSkin() const { return m_recordSkin; }

public slots:
    void doStartCapture();
    void doStartOrStopRecord();
    void doOpenOrCloseSound();
    void doSwitchMagnifierMode();

private:
    void updateRecordSkin();
    /** The cell while it lives, or null. */
    KXMapCell *video() const { return m_pVideoWidget ? m_pVideo : nullptr; }

    QPointer<QWidget> m_pVideoWidget;
    KXMapCell *m_pVideo = nullptr;
    SSToolButton *m_pSnapBtn = nullptr;
    SSToolButton *m_pRecordBtn = nullptr;
    SSToolButton *m_pZoomBtn = nullptr;
    QString m_recordSkin;
};
