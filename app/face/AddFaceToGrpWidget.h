#pragma once

#include "widgets/Widget_DialogBase.h"

class DeviceIteminfo;
class QComboBox;
class QPushButton;

/** Picks the face group of a device that a snapped face goes into: the device's groups by name, in
 *  ascending id; the button accepts the current one. Without groups the button stays disabled, so no face
 *  is ever added to a group the device does not have.
 *  Thread: GUI thread. */
class AddFaceToGrpWidget : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit AddFaceToGrpWidget(DeviceIteminfo *device, QWidget *parent = nullptr);
    ~AddFaceToGrpWidget() override;

    /** The chosen group's id; -1 until the button was pressed. */
    qint64 getGrpId() const { return m_nGrpId; }

    QComboBox *groupBox() const { return m_ComGrp; }
    QPushButton *addButton() const { return m_BtnAdd; }

private:
    DeviceIteminfo *m_pDevice = nullptr;
    qint64 m_nGrpId = -1;
    QComboBox *m_ComGrp = nullptr;
    QPushButton *m_BtnAdd = nullptr;
};
