#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>

#include "Widget_DialogBase.h"

class Dialog_TitleBar;

/** The frame of every dialog: a frameless, stay-on-top tool window with a Dialog_TitleBar above one
 *  content widget, which it owns. The content ends the frame by a request (Widget_DialogBase::doneRequest);
 *  the close button, Escape and closing the window end it with ResultClosed. sendCloseReq() comes just
 *  before every end. GUI thread only. */
class Dialog_Base : public QDialog
{
    Q_OBJECT
public:
    /** Builds the frame around content (which it takes over) with the title; countAsWindow frames are
     *  counted in m_wincount while they live. titleStyle is the title bar's style index. */
    Dialog_Base(QWidget *content, const QString &title, QWidget *parent = nullptr, bool countAsWindow = true,
                int titleStyle = 0);
    /** A frame without content or layout, counted in m_wincount. */
    explicit Dialog_Base(QWidget *parent);
    ~Dialog_Base() override;

    QWidget *getMainWidget() const { return m_content; }
    Dialog_TitleBar *getDialogTitle() const { return m_titleBar; }
    /** The title bar's text; the window title stays. */
    void setDialogTitle(const QString &title);
    /** Hides the title bar's icon. */
    void hideBtnInfo();
    /** Offers maximise and restore on the title bar (true) or hides its button (false). */
    void setMaxOrMinEnable(bool enabled);
    /** The base flags, with or without stay-on-top. */
    void setWindowStaysOnTopHint(bool on);
    /** Shows or hides the title bar's close button. */
    void setCloseEnabled(bool shown);

    /** The object of the last ResultAccepted request; null otherwise. Not owned. */
    QObject *resultObject = nullptr;

    /** Live frames built with countAsWindow. */
    static int m_wincount;

public slots:
    void closeDialog();
    void closeDialog(int r);
    void doneResponse(ResultType r, QObject *out);
    /** Moves the frame by offset. */
    void MoveWindow(QPoint offset);
    void maxOrRestoredRespone(bool maximise);
    /** 0: content 352 x 288, 1: content 704 x 576; any other mode does nothing. */
    void OnChangeDialogSize(int mode);
    /** Escape and the window's close end the frame as its close button does. */
    void reject() override;
    /** A frame without a parent widget is shown as the dialog of the window the operator is in. */
    void setVisible(bool visible) override;

signals:
    void sendCloseReq();

private:
    void connectTitleBar();
    void fitToContent();
    void placeOver(const QWidget *owner);
    static Qt::WindowFlags baseFlags();

    QWidget *m_content = nullptr;
    Dialog_TitleBar *m_titleBar;
    bool m_countAsWindow;
    bool m_maxConnected = false;
    QRect m_savedGeometry;
};
