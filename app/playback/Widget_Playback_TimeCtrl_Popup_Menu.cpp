/*
 * Lets the user pick record types for one window through three linked tick boxes and reports the
 * pick as a single number. setIndex() stores the window index and presets the boxes; a state
 * change runs stateChangedResponse(), which keeps the All box in step with the alarm and normal
 * boxes, in both directions. confirm() then reads the type from the All box first, so its answer
 * holds only while that link holds, and emits RecTypeChanged() with the stored index.
 */
#include "Widget_Playback_TimeCtrl_Popup_Menu.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "KxCheckBox.h"

namespace {
constexpr int kAllTypes = -1;
constexpr int kAlarmType = 2;
constexpr int kNormalType = 1;
constexpr int kNoType = 0;
} // namespace

Widget_Playback_TimeCtrl_Popup_Menu::Widget_Playback_TimeCtrl_Popup_Menu(QWidget *parent) : QFrame(parent)
{
    Init();
    setWindowFlags(Qt::Popup);
}

void Widget_Playback_TimeCtrl_Popup_Menu::Init()
{
    // The layout below takes the boxes over as its children.
    m_pAllBox = new KxCheckBox(LoadStringFromID(14));
    m_pAlarmBox = new KxCheckBox(LoadStringFromID(1));
    m_pNormalBox = new KxCheckBox(LoadStringFromID(49));
    m_pAlarmBox->setTristate(false);
    m_pNormalBox->setTristate(false);
    m_pAllBox->setTristate(false);
    // The three boxes must exist before this call, since connectBoxes() connects each of them.
    connectBoxes();

    m_pBtnMenuConfirm = new QPushButton(LoadStringFromID(45), this);
    m_pBtnMenuConfirm->setFixedSize(60, 20);
    connect(m_pBtnMenuConfirm, &QPushButton::clicked, this, &Widget_Playback_TimeCtrl_Popup_Menu::confirm);
    m_pBtnMenuCancel = new QPushButton(LoadStringFromID(28), this);
    m_pBtnMenuCancel->setFixedSize(60, 20);
    connect(m_pBtnMenuCancel, &QPushButton::clicked, this, &Widget_Playback_TimeCtrl_Popup_Menu::cancel);

    m_pMenuLayout = new QVBoxLayout(this);
    m_pMenuLayout->addWidget(m_pAllBox);
    m_pMenuLayout->addWidget(m_pAlarmBox);
    m_pMenuLayout->addWidget(m_pNormalBox);
    m_pMenuBtnLayout = new QHBoxLayout;
    m_pMenuBtnLayout->addStretch();
    m_pMenuBtnLayout->addWidget(m_pBtnMenuConfirm);
    m_pMenuBtnLayout->addWidget(m_pBtnMenuCancel);
    m_pMenuLayout->addLayout(m_pMenuBtnLayout);
    m_pMenuLayout->setContentsMargins(20, 20, 20, 20);
    setFixedSize(165, 135);
}

void Widget_Playback_TimeCtrl_Popup_Menu::SetStyle()
{
    setWindowFlags(Qt::Popup);
}

void Widget_Playback_TimeCtrl_Popup_Menu::setIndex(int index, int type)
{
    m_iIndex = index;
    if (type == kAllTypes) {
        m_pAllBox->setChecked(true);
    } else if (type == kAlarmType) {
        // Just the two single boxes are set here; their change signals make stateChangedResponse()
        // turn the All box to partly checked.
        m_pAlarmBox->setChecked(true);
        m_pNormalBox->setChecked(false);
    } else {
        m_pAlarmBox->setChecked(false);
        m_pNormalBox->setChecked(true);
    }
}

void Widget_Playback_TimeCtrl_Popup_Menu::connectBoxes()
{
    for (KxCheckBox *box : {m_pAllBox, m_pAlarmBox, m_pNormalBox})
        connect(box, qOverload<KxCheckBox *, int>(&KxCheckBox::stateChanged), this,
                &Widget_Playback_TimeCtrl_Popup_Menu::stateChangedResponse);
}

void Widget_Playback_TimeCtrl_Popup_Menu::disconnectBoxes()
{
    for (KxCheckBox *box : {m_pAllBox, m_pAlarmBox, m_pNormalBox})
        disconnect(box, qOverload<KxCheckBox *, int>(&KxCheckBox::stateChanged), this,
                   &Widget_Playback_TimeCtrl_Popup_Menu::stateChangedResponse);
}

void Widget_Playback_TimeCtrl_Popup_Menu::stateChangedResponse(KxCheckBox *sender, int)
{
    // The setCheckState() calls below would otherwise re-enter this slot. Ticking All would tick
    // the alarm box first, the nested call would count one box and turn All to partly checked, and
    // the normal box would then copy that state. Every path has to reach connectBoxes() at the
    // end.
    disconnectBoxes();
    if (sender == m_pAllBox) {
        if (m_pAllBox->checkState() == Qt::PartiallyChecked) {
            m_pAllBox->setTristate(true);
        } else {
            m_pAllBox->setTristate(false);
            m_pAlarmBox->setCheckState(m_pAllBox->checkState());
            m_pNormalBox->setCheckState(m_pAllBox->checkState());
        }
    } else if (sender == m_pAlarmBox || sender == m_pNormalBox) {
        // Alarm ticked with normal clear counts 1 and gives a partly checked All box; 2 gives
        // checked and 0 unchecked.
        const int checked = int(m_pAlarmBox->isChecked()) + int(m_pNormalBox->isChecked());
        if (checked == 1) {
            m_pAllBox->setTristate(true);
            m_pAllBox->setCheckState(Qt::PartiallyChecked);
        } else {
            m_pAllBox->setTristate(false);
            m_pAllBox->setCheckState(checked == 2 ? Qt::Checked : Qt::Unchecked);
        }
    }
    connectBoxes();
}

void Widget_Playback_TimeCtrl_Popup_Menu::confirm()
{
    int type = kNoType;
    switch (m_pAllBox->checkState()) {
    case Qt::Checked:
        type = kAllTypes;
        break;
    case Qt::PartiallyChecked:
        // Partly checked means that exactly one single box is ticked, so testing the normal box
        // settles it: alarm alone gives 2.
        type = m_pNormalBox->isChecked() ? kNormalType : kAlarmType;
        break;
    case Qt::Unchecked:
        type = kNoType;
        break;
    }
    emit RecTypeChanged(m_iIndex, type);
}

void Widget_Playback_TimeCtrl_Popup_Menu::cancel()
{
    hide();
}
