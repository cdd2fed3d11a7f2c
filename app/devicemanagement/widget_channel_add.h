#pragma once

#include <QPoint>

#include "widgets/Widget_DialogBase.h"

class KxTreeView;
class QPushButton;
class kxTreeModelProxy;
class kxaddChannelTreeView;

/** The channel add dialog content: the configured devices with their channels to tick (left), the add
 *  button, and the group tree (right) that takes the ticked channels into its current group and that the
 *  operator rearranges by drag and drop. Channels reach the group tree only once the database has stored
 *  them; each stored one is handed to the channel rights. Meant for a Dialog_Base frame (title text 605).
 *  GUI thread only. */
class widget_channel_add : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit widget_channel_add(QWidget *parent = nullptr);
    ~widget_channel_add() override;

    /** The dialog's centre in global coordinates. */
    QPoint getCenterPos() const;

    KxTreeView *sourceTree() const { return SourceTree; }
    kxaddChannelTreeView *destTree() const { return DestTree; }
    QPushButton *importButton() const { return ImportChannels; }

signals:
    void StartWaitForDialgRequest(int x, int y);
    void StopWaitForDialgRequest();

protected:
    /** The answer of the inserts: the stored channels join the group tree and get their rights, the device
     *  tree's ticks clear, and the waiting dialog may go. */
    void customEvent(QEvent *event) override;

private:
    KxTreeView *SourceTree;
    QPushButton *ImportChannels;
    kxaddChannelTreeView *DestTree;
    kxTreeModelProxy *m_sourceProxy;
    kxTreeModelProxy *m_destProxy;
};
