#pragma once

#include <QFrame>
#include <QVector>

class QCheckBox;

/** The alarm-kind filter row under the alarm list: five boxes, all ticked at first; the fourth is never
 *  shown. Thread: GUI thread only. */
class Widget_StatusBottom : public QFrame
{
    Q_OBJECT
public:
    explicit Widget_StatusBottom(QWidget *parent = nullptr);

    /** The kinds the ticked boxes ask for: box 1 motion (0), box 2 video loss and video cover (2, 9), box 3
     *  alarm input (1), box 5 PIR (8). */
    QVector<int> checkedKinds() const;

    QCheckBox *motionBox() const { return m_pMotion; }
    QCheckBox *videoLossBox() const { return m_pVideoLoss; }
    QCheckBox *ioBox() const { return m_pIo; }
    QCheckBox *unusedBox() const { return m_pUnused; }
    QCheckBox *pirBox() const { return m_pPir; }

signals:
    /** A box of the four in use was ticked or unticked. */
    void filterChanged(int state);

private:
    QCheckBox *m_pMotion;
    QCheckBox *m_pVideoLoss;
    QCheckBox *m_pIo;
    QCheckBox *m_pUnused;
    QCheckBox *m_pPir;
};
