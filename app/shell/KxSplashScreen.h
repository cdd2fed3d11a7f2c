#pragma once

#include <QSplashScreen>
#include <QString>

class QLabel;
class QMovie;

/** The picture shown after login while the client loads its data and repairs unfinished local records,
 *  with a loading animation and, during the repair, a line counting repaired files against their total.
 *  It only shows; the start-up shows and closes it. GUI thread only. */
class KxSplashScreen : public QSplashScreen
{
    Q_OBJECT
public:
    explicit KxSplashScreen(QWidget *parent = nullptr);
    ~KxSplashScreen() override;

    QLabel *progressLabel() const { return m_progress; }
    QMovie *movie() const { return m_movie; }
    int repairTotal() const { return m_total; }

public slots:
    /** Stores total; above 0 shows the line with 1 and total. */
    void updateRepairLocalRecFiles(int total);
    /** While the line shows: current and the stored total. */
    void updateCurRepairLocalRecFile(int current);

private:
    int m_total = 0;
    QString m_template;
    QMovie *m_movie = nullptr;
    QLabel *m_gifLabel = nullptr;
    QLabel *m_progress = nullptr;
};
