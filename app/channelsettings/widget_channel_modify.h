#pragma once

#include <QPointer>

#include "widgets/Widget_DialogBase.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class kxChannelData;

/** A channel's name in the client's own channel trees and which icon they draw for it (box or dome camera).
 *  Stored in the channel's database row and item only; nothing goes to the device. The new name and icon
 *  reach the item only once the row holds them. GUI thread only. */
class widget_channel_modify : public Widget_DialogBase
{
    Q_OBJECT
public:
    /** channel must not be null; not owned. */
    explicit widget_channel_modify(kxChannelData *channel, QWidget *parent = nullptr);
    ~widget_channel_modify() override;

private:
    void onSave();

    QPointer<kxChannelData> m_channel;
    QLineEdit *m_plinedit = nullptr;
    QRadioButton *m_radiogun = nullptr;
    QRadioButton *m_radioball = nullptr;
    QPushButton *m_btnSave = nullptr;
};
