#pragma once

#include <QFrame>
#include <QList>

class DeviceIteminfo;
class PreviewDevList;
class QCheckBox;

/** Pop-up with which the operator picks channels of one device: a select-all box over a check list of the
 *  device's channels. Checking single rows leaves the select-all box alone. Thread: GUI thread. */
class SelChannelWidget : public QFrame
{
    Q_OBJECT
public:
    explicit SelChannelWidget(QWidget *parent = nullptr);
    ~SelChannelWidget() override;

    /** Adds the device's channels, every row checked, and checks the select-all box. */
    void initChsList(DeviceIteminfo *device);
    /** Appends the rows (zero-based channel indexes) of the checked channels; channels is not cleared. */
    void getChkChannels(QList<int> &channels) const;

    QCheckBox *allBox() const { return m_pChkChAll; }
    PreviewDevList *list() const { return m_pListCh; }

private:
    void selectAll(bool checked);

    QCheckBox *m_pChkChAll = nullptr;
    PreviewDevList *m_pListCh = nullptr;
};
