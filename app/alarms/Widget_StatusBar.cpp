/*
 * Builds the bar's buttons and turns their clicks into flag changes and signals. A toggle click
 * swaps the icon, flips the matching flag and then emits the new state, so a connected slot that
 * asks isHide() or isSoundOn() gets the new value. The sound and pop-up toggles also write their
 * state to the settings before the signal goes out. Folding has a second way in through setHide(),
 * which the list buttons and setAutoHide() share. While the bar is marked maximised, those callers
 * leave the fold state alone.
 */
#include "Widget_StatusBar.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

#include "widgets/CXmlLanguage.h"
#include "devices/DevMsgDistributor.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

namespace {

constexpr int kAlarmListText = 1;
constexpr int kEventListText = 79;
constexpr int kClearTip = 38;
constexpr int kAutoHideTip = 76;
constexpr int kMaxTip = 136;
constexpr int kRestoreTip = 221;
constexpr int kHideTip = 246;
constexpr int kSoundTip = 9;
constexpr int kPopupTip = 991;

// Dynamic property key that setIcon() writes and iconNameOf() reads; both must use the same one.
const char kIconName[] = "kxIconName";

// The fold pair names what a click will do: kOpen shows while the bar is folded. The other pairs
// below show the present state, so kSoundOn means that sound is on now.
const QString kOpen = QStringLiteral("Alarm/AlarmOpen");
const QString kClose = QStringLiteral("Alarm/AlarmClose");
const QString kAutoHide = QStringLiteral("Alarm/AutoHide");
const QString kAutoHideOff = QStringLiteral("Alarm/AutoHideDisable");
const QString kSoundOn = QStringLiteral("Alarm/AlarmSoundOn");
const QString kSoundOff = QStringLiteral("Alarm/AlarmSoundOff");
const QString kPopupOn = QStringLiteral("Alarm/AlarmPopupOn");
const QString kPopupOff = QStringLiteral("Alarm/AlarmPopupOff");

// The bar becomes the parent and so owns the button. The width is only a minimum, so a longer
// translated text can still widen it.
QPushButton *listButton(QWidget *bar, int text, const char *name)
{
    auto *button = new QPushButton(LoadStringFromID(text), bar);
    button->setObjectName(QObject::tr(name));
    button->setFixedHeight(25);
    button->setMinimumWidth(75);
    return button;
}

// Without a settings store the write is dropped, and the switch then holds only as long as the bar
// lives.
void storeSwitch(const KXAppSettingItem &item, bool on)
{
    if (KXSharedSettings *settings = KXAppSettingItemBase::settings())
        settings->setValue(item.key(), on);
}

} // namespace

Widget_StatusBar::Widget_StatusBar(bool autoHide, bool hide, QWidget *parent)
    : QFrame(parent), m_bAutoHide(autoHide), m_bHide(hide)
{
    m_pAlarmBtn = listButton(this, kAlarmListText, "tablebtn");
    m_pEventBtn = listButton(this, kEventListText, "Event");
    m_pEventBtn->hide();

    m_pClearBtn = new QToolButton(this);
    m_pClearBtn->setToolTip(LoadStringFromID(kClearTip));
    setIcon(m_pClearBtn, QStringLiteral("Alarm/AlarmDeleteAll"));
    m_pAutoHideBtn = new QToolButton(this);
    m_pAutoHideBtn->setToolTip(LoadStringFromID(kAutoHideTip));
    setIcon(m_pAutoHideBtn, m_bAutoHide ? kAutoHide : kAutoHideOff);
    m_pMaxBtn = new QToolButton(this);
    m_pMaxBtn->setToolTip(LoadStringFromID(kMaxTip));
    setIcon(m_pMaxBtn, QStringLiteral("Alarm/AlarmMaxium"));
    // The restore button starts hidden and trades places with the auto-hide, maximise and fold
    // buttons in setButtonVisiable().
    m_pRestoreBtn = new SSToolButton(this);
    m_pRestoreBtn->setBorderImage(ResFun::GetPngResUrlByName(QStringLiteral("home/Header/restore"), true), 3,
                                  16, 6, 0);
    m_pRestoreBtn->setToolTip(LoadStringFromID(kRestoreTip));
    m_pRestoreBtn->hide();
    m_pHideBtn = new QToolButton(this);
    m_pHideBtn->setToolTip(LoadStringFromID(kHideTip));
    setIcon(m_pHideBtn, m_bHide ? kOpen : kClose);
    m_pSoundBtn = new SSToolButton(this);
    m_pSoundBtn->setToolTip(LoadStringFromID(kSoundTip));
    m_pPopupBtn = new SSToolButton(this);
    m_pPopupBtn->hide();
    // Has to run after m_pPopupBtn is created, because it sets that button's tooltip, and before
    // the two icons below, which are chosen from the flags it fills.
    readSwitches();
    setIcon(m_pSoundBtn, m_bSoundOn ? kSoundOn : kSoundOff);
    setIcon(m_pPopupBtn, m_bPopupOn ? kPopupOn : kPopupOff);

    connect(m_pAlarmBtn, &QPushButton::clicked, this, &Widget_StatusBar::btnAlarmClicked);
    connect(m_pEventBtn, &QPushButton::clicked, this, &Widget_StatusBar::btnEventClicked);
    connect(m_pClearBtn, &QToolButton::clicked, this, &Widget_StatusBar::btnClearClicked);
    connect(m_pAutoHideBtn, &QToolButton::clicked, this, &Widget_StatusBar::btnAutoHideClicked);
    connect(m_pMaxBtn, &QToolButton::clicked, this, &Widget_StatusBar::btnMaxClicked);
    connect(m_pHideBtn, &QToolButton::clicked, this, &Widget_StatusBar::btnHideClicked);
    connect(m_pSoundBtn, &QToolButton::clicked, this, &Widget_StatusBar::btnAlarmSoundClicked);
    // Signal to signal: a restore click changes no state here, and the receiver is left to call
    // setMaximised() and setButtonVisiable().
    connect(m_pRestoreBtn, &QToolButton::clicked, this, &Widget_StatusBar::RestoreClicked);
    connect(m_pPopupBtn, &QToolButton::clicked, this, &Widget_StatusBar::btnAlarmPopupClicked);

    setObjectName(QStringLiteral("widget_statusbar"));
    setFixedHeight(30);
    m_pMainLayout = new QHBoxLayout(this);
    auto *lists = new QHBoxLayout;
    lists->setSpacing(15);
    lists->addWidget(m_pAlarmBtn);
    lists->addWidget(m_pEventBtn);
    m_pMainLayout->addLayout(lists);
    m_pMainLayout->addWidget(m_pClearBtn);
    m_pMainLayout->addWidget(m_pSoundBtn);
    m_pMainLayout->addWidget(m_pPopupBtn);
    // The stretch keeps the list, clear, sound and pop-up buttons at the left and pushes the
    // window controls to the right edge.
    m_pMainLayout->addStretch();
    m_pMainLayout->addWidget(m_pAutoHideBtn);
    m_pMainLayout->addWidget(m_pMaxBtn);
    m_pMainLayout->addWidget(m_pRestoreBtn);
    m_pMainLayout->addWidget(m_pHideBtn);
    m_pMainLayout->setSpacing(3);
    m_pMainLayout->setContentsMargins(5, 0, 5, 0);
    // The restore button is left out because it draws a border image instead of an icon. The casts
    // give the braced list one element type, without which the loop would not compile. All six get
    // the same object name, so a lookup by name cannot tell them apart; use the accessors.
    for (QToolButton *button :
         {m_pClearBtn, m_pAutoHideBtn, m_pMaxBtn, m_pHideBtn, static_cast<QToolButton *>(m_pSoundBtn),
          static_cast<QToolButton *>(m_pPopupBtn)}) {
        button->setIconSize(QSize(20, 20));
        button->setObjectName(QStringLiteral("toolbutton"));
    }
}

// Without settings it returns before the distributor is told anything, and both flags keep their
// false defaults.
void Widget_StatusBar::readSwitches()
{
    const KXAppSettings *settings = Model_ServiceLocator::getSettings();
    if (!settings)
        return;
    // Only login type 0 takes the stored values. With another type both flags are still false at
    // this point, and false is what the distributor receives below.
    if (Model_ServiceLocator::kx_nLoginType == 0) {
        m_pPopupBtn->setToolTip(LoadStringFromID(kPopupTip));
        m_bSoundOn = settings->m_alarmSound.boolValue();
        m_bPopupOn = settings->m_alarmPopup.boolValue();
    }
    // Brings the distributor in line with the icons at start-up. The click handlers do not call it
    // again; they only store the switch and emit a signal.
    if (DevMsgDistributor *distributor = Model_ServiceLocator::getMsgDistributor()) {
        distributor->alarmSoundControl(m_bSoundOn);
        distributor->alarmPopupControl(m_bPopupOn);
    }
}

// Icon and name are set together here, so change icons through this method or iconNameOf() will
// report an old name.
void Widget_StatusBar::setIcon(QToolButton *button, const QString &name)
{
    button->setIcon(QIcon(ResFun::GetPngResUrlByName(name, true)));
    button->setProperty(kIconName, name);
}

// Gives an empty string for a null button and for one that never went through setIcon().
QString Widget_StatusBar::iconNameOf(const QToolButton *button) const
{
    return button ? button->property(kIconName).toString() : QString();
}

// Emits even when the state does not change, so receivers must accept repeated values.
void Widget_StatusBar::setHide(bool hide)
{
    setIcon(m_pHideBtn, hide ? kOpen : kClose);
    m_bHide = hide;
    emit HideClicked(hide);
}

// The argument is the wanted fold state, not the auto-hide mode. The call does nothing while the
// bar is maximised or while auto-hide mode is off.
void Widget_StatusBar::setAutoHide(bool hide)
{
    if (m_bMaximised || !m_bAutoHide)
        return;
    setHide(hide);
}

void Widget_StatusBar::setButtonVisiable(bool visible)
{
    m_pAutoHideBtn->setVisible(visible);
    m_pMaxBtn->setVisible(visible);
    m_pHideBtn->setVisible(visible);
    m_pRestoreBtn->setVisible(!visible);
}

void Widget_StatusBar::setPopVisiable(bool visible)
{
    m_pPopupBtn->setVisible(visible);
}

// Toggles the fold, so a second click closes the list again. On a folded bar the receivers get
// HideClicked(false) first and AlarmClicked() after it.
void Widget_StatusBar::btnAlarmClicked()
{
    if (!m_bMaximised)
        setHide(!m_bHide);
    emit AlarmClicked();
}

// Unlike the alarm button this one only unfolds: a click on an open bar leaves it open but still
// emits HideClicked(false).
void Widget_StatusBar::btnEventClicked()
{
    if (!m_bMaximised)
        setHide(false);
    emit EventClicked();
}

void Widget_StatusBar::btnClearClicked()
{
    emit ClearClicked();
}

void Widget_StatusBar::btnMaxClicked()
{
    emit MaxClicked();
}

// The icon is picked from the old flag, so it must come before the flip: with auto-hide on,
// kAutoHideOff is set first and then the flag turns false.
void Widget_StatusBar::btnAutoHideClicked()
{
    setIcon(m_pAutoHideBtn, m_bAutoHide ? kAutoHideOff : kAutoHide);
    m_bAutoHide = !m_bAutoHide;
    emit AutoHideClicked(m_bAutoHide);
}

// Works like setHide(!m_bHide) and, unlike the list buttons, does not look at m_bMaximised.
void Widget_StatusBar::btnHideClicked()
{
    setIcon(m_pHideBtn, m_bHide ? kClose : kOpen);
    m_bHide = !m_bHide;
    emit HideClicked(m_bHide);
}

// The new value is stored before the signal, so a slot that reads the settings finds the state it
// was told about.
void Widget_StatusBar::btnAlarmSoundClicked()
{
    setIcon(m_pSoundBtn, m_bSoundOn ? kSoundOff : kSoundOn);
    m_bSoundOn = !m_bSoundOn;
    if (const KXAppSettings *settings = Model_ServiceLocator::getSettings())
        storeSwitch(settings->m_alarmSound, m_bSoundOn);
    emit AlarmSoundClicked(m_bSoundOn);
}

void Widget_StatusBar::btnAlarmPopupClicked()
{
    setIcon(m_pPopupBtn, m_bPopupOn ? kPopupOff : kPopupOn);
    m_bPopupOn = !m_bPopupOn;
    if (const KXAppSettings *settings = Model_ServiceLocator::getSettings())
        storeSwitch(settings->m_alarmPopup, m_bPopupOn);
    emit AlarmPopupClicked(m_bPopupOn);
}
