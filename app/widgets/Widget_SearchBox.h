#pragma once

#include <QDialog>
#include <QFrame>

class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMovie;
class QToolButton;
class QVBoxLayout;

/** A one-line search field with a search icon at its right that asks for a search of a non-empty text.
 *  GUI thread only. */
class Widget_SearchBox : public QFrame
{
    Q_OBJECT
public:
    explicit Widget_SearchBox(QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QAction *searchAction() const { return m_search; }

public slots:
    void searchBtnClicked();

signals:
    void searchRequest(const QString &text);

private:
    QHBoxLayout *m_layout;
    QLineEdit *m_edit;
    QAction *m_search;
};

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
