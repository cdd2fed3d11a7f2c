#pragma once

#include <QFrame>
#include <QPoint>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class SSToolButton;

/** The title bar of the client's dialog frames and pop-ups: a centred title, an icon, and the More,
 *  maximise and close buttons. Its colours come from the style-sheet service for its style index
 *  (0 ordinary, 1 urgent alarm, 2 success pop-up, 3 failure pop-up). Dragging it asks the frame to move.
 *  GUI thread only. */
class Dialog_TitleBar : public QFrame
{
    Q_OBJECT
public:
    explicit Dialog_TitleBar(int styleIndex, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    int getStyleIndex() const { return m_styleIndex; }
    /** Hides the icon. */
    void hideInfo();
    /** Shows or hides the close button. */
    void setCloseBtnEnabled(bool shown);
    /** Shows the maximise button and makes it work (true), or hides it (false). */
    void setMaxOrMinxBtnEnable(bool enabled);
    /** Shows or hides the More button; either way "1CIF" becomes checked and disabled. */
    void setMoreBtnVisble(bool visible);

    QSize minimumSizeHint() const override;

public slots:
    /** Enables or disables the close button. */
    void setCloseStatus(bool status);
    void onBtnMaxMinClicked();
    void onCIFBtnClicked();

signals:
    void closeRequest();
    /** Offset of one drag step, in screen pixels. */
    void moveWindowRequest(QPoint point);
    /** true to maximise, false to restore. */
    void maxOrRestoredRequest(bool maximise);
    /** 0 for "1CIF", 1 for "4CIF". */
    void onChangedDialogSize(int mode);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onMoreClicked();
    void placeTitle();
    void setMaxImage(const char *name);

    const int m_styleIndex;
    QLabel *m_title;
    QLabel *m_icon;
    QToolButton *m_more;
    SSToolButton *m_max;
    QToolButton *m_close;
    QMenu *m_sizeMenu;
    QAction *m_cif1;
    QAction *m_cif4;
    bool m_maxConnected = false;
    bool m_dragging = false;
    QPoint m_lastPos;
    bool m_maximised = false;
    QAction *m_sizeBeforeMax = nullptr;
};
