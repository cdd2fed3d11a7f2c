#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <QTimer>

class Dialog_TitleBar;
class Picture_label;
class QLabel;

/** A small self-closing message window at the bottom right of the screen: a title bar, an icon and one
 *  text line, or a link to a saved file (kinds 1 picture, 2 record, 3 other file) that reveals it.
 *  It closes after its time-out unless the mouse rests on it, or by its close button, and is deleted once
 *  closed. GUI thread only. */
class Widget_Popup : public QDialog
{
    Q_OBJECT
public:
    /** timeoutMs 0 or less: no automatic close. titleStyle: the title bar's style index. flag is not used. */
    Widget_Popup(QWidget *parent, int timeoutMs, bool flag, int titleStyle);
    ~Widget_Popup() override;

    void setTitle(const QString &title);
    Dialog_TitleBar *getTitle() const { return m_titleBar; }
    /** Success or failure look; a failure with style true shows text 171. */
    void setCustomstyle(bool success, bool style);
    /** Shows text as kind (0 plain, 1 to 3 a link to a file of the kind's suffixes). Returns false, showing
     *  nothing, for a path of another suffix or an unknown kind. Starts the time-out. */
    bool setText(const QString &text, int kind);
    /** The look of the start-up notice: prompt 2 success (text 212), any other failure (text 211). */
    void setpromptInfo(int prompt);

    QSize sizeHint() const override { return QSize(200, 150); }

    /** The text or path last given to setText. */
    QString text() const { return m_text; }
    int kind() const { return m_kind; }

public slots:
    /** Ends the pop-up: stops the time-out, emits HideWidget(), hides it and deletes it later. */
    void closeResponse();
    /** Opens the picture (kind 1 only). */
    void openFile();
    /** Reveals the file of the link url. */
    void openFolder(QString url);
    /** Escape closes the pop-up like its close button. */
    void reject() override;

signals:
    void HideWidget();

protected:
    void showEvent(QShowEvent *event) override;
    /** The mouse coming onto the pop-up holds it open until it leaves; the pop-up showing up under a pointer
     *  that stands still does not. */
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void onTimeout();
    bool underStillPointer() const;

    const int m_timeoutMs;
    int m_kind = 0;
    QString m_text;
    bool m_closed = false;
    bool m_shownUnderPointer = false;
    QPoint m_pointerAtShow;
    QTimer m_timer;
    Dialog_TitleBar *m_titleBar;
    QLabel *m_icon;
    Picture_label *m_picture;
    QLabel *m_label;
};
