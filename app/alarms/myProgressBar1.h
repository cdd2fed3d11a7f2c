#pragma once

#include <QColor>
#include <QFrame>

/** The load bar of the host load gauge: a track, a fill up to the value and a divider every tenth of the
 *  width. GUI thread only. */
class myProgressBar1 : public QFrame
{
public:
    explicit myProgressBar1(QWidget *parent = nullptr);

    void setValue(double value);
    void setRange(double minimum, double maximum);
    /** Minimum 0, maximum 100, value 0. */
    void initVariables();
    double value() const { return m_value; }
    QSize sizeHint() const override { return {70, 8}; }

    /** The x positions of the dividers of a bar that wide: every floor(width / 10) pixels, the last on or
     *  past the right edge; none when the step is 0. */
    static QList<int> dividerPositions(int width);
    /** The track colour of the application's customer variant. */
    static QColor trackColour();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_minimum = 0;
    double m_maximum = 100;
    double m_value = 0;
};
