#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QTimer>

class QLabel;
class QMovie;

/** The closing screen of account-login mode: a picture with a text and a loading animation that stays on
 *  top while the main window stops the workers. It polls every 200 ms whether the database worker or a
 *  registered worker still runs; once none does and more than 3000 ms have passed it emits closeMain()
 *  and closes. A worker that never stops is given up after 30 s with a warning. Times follow the test
 *  time scale. GUI thread only. */
class KxCloseFlash : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kPollMs = 200;
    static constexpr int kMinimumMs = 3000;
    static constexpr int kGiveUpMs = 30000;

    explicit KxCloseFlash(QWidget *parent = nullptr);
    ~KxCloseFlash() override;

    QLabel *textLabel() const { return m_text; }
    QLabel *gifLabel() const { return m_gif; }
    /** Whether the last poll gave up on a worker that still ran. */
    bool gaveUp() const { return m_gaveUp; }

public slots:
    void checkThreadexit();

signals:
    void closeMain();

private:
    QLabel *m_text = nullptr;
    QLabel *m_gif = nullptr;
    QMovie *m_movie = nullptr;
    QTimer m_timer;
    QElapsedTimer m_started;
    bool m_gaveUp = false;
};
