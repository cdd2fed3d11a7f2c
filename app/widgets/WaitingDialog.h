#pragma once

#include <QDialog>

class QLabel;
class QMovie;
class QToolButton;

/** The small translucent "please wait" box with an animated picture. Holders keep it in a QPointer: the
 *  close button (kind 0) closes and deletes it; Escape does not close it. GUI thread only. */
class WaitingDialog : public QDialog
{
    Q_OBJECT
public:
    /** Kind 1 has no close button, so the wait cannot be cancelled. */
    explicit WaitingDialog(QWidget *parent = nullptr, int kind = 1);

    void Start();
    void Stop();
    bool isStopped() const { return m_stopped; }
    QMovie *movie() const { return m_movie; }
    QToolButton *closeButton() const { return m_closeBtn; }

public slots:
    void on_closeBtn_clicked();
    /** Escape and other rejects do nothing: only the close button or the holder end the wait. */
    void reject() override {}

signals:
    void canselProcessReq();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *m_closeBtn;
    QLabel *m_image;
    QLabel *m_label;
    QMovie *m_movie;
    bool m_stopped = true;
};
