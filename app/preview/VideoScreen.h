#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QPixmap;

/** The native render surface of a live cell: a plain widget whose native window the player draws into.
 *  While video is rendered Qt paints nothing over it; otherwise it shows the empty-cell colour and, for the
 *  customer variants with a logo, the logo, or the mark of a bound channel that shows no video (offline, or
 *  its stream failed) with its picture and text. Thread: GUI thread. */
class VideoScreen : public QWidget
{
    Q_OBJECT
public:
    /** The colour of a surface without video. */
    static constexpr QRgb kEmptyColour = 0xff121b23; // (18, 27, 35)

    /** Loads the logo when feature flag 2 or 80 of the settings is set. */
    explicit VideoScreen(QWidget *parent = nullptr);
    ~VideoScreen() override;

    /** The X11 window the player draws into (creates the native window on first use). */
    void *nativeWindow();

    bool isRendering() const { return m_bRendering; }
    /** true: video is drawn natively, Qt paints nothing. */
    void setRendering(bool rendering) { m_bRendering = rendering; }
    bool hasLogo() const { return m_bHasLogo; }
    bool isLogoHidden() const { return m_bLogoHidden; }
    void setLogoHidden(bool hidden) { m_bLogoHidden = hidden; }
    /** true: on-screen painting for the native view (Qt::WA_PaintOnScreen); false: Qt painting again. */
    void setNativePainting(bool on);
    bool isNativePainting() const;

    /** Why a cell with a channel shows no video; None for an empty or playing cell. */
    enum class Mark
    {
        None,
        Offline,
        Failed
    };
    /** Shows mark with text while no video is rendered; repaints when it changes. */
    void setMark(Mark mark, const QString &text = QString());
    Mark mark() const { return m_mark; }
    QString markText() const { return m_markText; }
    /** Where the mark's text is drawn, in the surface's coordinates; empty without a mark. */
    QRect markTextRect() const;

    QPaintEngine *paintEngine() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_bRendering = false;
    bool m_bLogoHidden = false;
    bool m_bHasLogo = false;
    std::unique_ptr<QPixmap> m_logo;
    Mark m_mark = Mark::None;
    QString m_markText;
};
