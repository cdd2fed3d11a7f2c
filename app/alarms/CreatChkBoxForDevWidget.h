#pragma once

#include <QList>
#include <QWidget>

class DeviceIteminfo;
class QCheckBox;
class QGridLayout;

/** One check box per channel of a device ("CH1", "CH2", ...) under an "all" box that ticks them all and
 *  shows whether all, some or none are ticked. GUI thread only. */
class CreatChkBoxForDevWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CreatChkBoxForDevWidget(QWidget *parent = nullptr);

    /** Takes the device (not owned) and lays out a box per channel. */
    void setDev(DeviceIteminfo *device);
    /** Appends the zero-based position of every ticked channel box, in order. */
    void getChNo(QList<int> &channels) const;

    QCheckBox *allBox() const { return m_all; }
    const QList<QCheckBox *> &channelBoxes() const { return m_boxes; }
    QGridLayout *gridLayout() const { return m_pGridLayout; }

public slots:
    void changedAllState(int state);

private:
    void CreateLayout();

    QGridLayout *m_pGridLayout;
    QList<QCheckBox *> m_boxes;
    DeviceIteminfo *m_device = nullptr;
    QCheckBox *m_all = nullptr;
    int m_checked = 0;
};
