/*
 * Puts three tool buttons in a row and passes their clicks to a map cell that may vanish at any
 * time. Each action fetches the cell through video(), which gives null once the cell's widget is
 * destroyed, and then checks for a channel before acting. Button states are a snapshot taken by
 * updateButtonStatus, so capture and record ask for the right again when clicked.
 */
#include "KXVideoControlBar.h"

#include <QHBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "devices/KXChannelRights.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

namespace {

constexpr int kSnapTipText = 30;
constexpr int kRecordTipText = 207;
constexpr int kZoomTipText = 318;
constexpr int kNoRightText = 183;

const QString kRecordingSkin = QStringLiteral("playback/Controlbar_recording");
const QString kRecordSkin = QStringLiteral("playback/Controlbar_record");

// The picture arguments 3 and 32 and the record button's kind 6 are repeated in updateRecordSkin,
// which sets the same button's image again; change them together.
SSToolButton *makeButton(QWidget *bar, int tipText, const char *picture, int kind)
{
    auto *button = new SSToolButton(bar, false);
    button->setIconSize(QSize(20, 20));
    button->setObjectName(QStringLiteral("previewCtrBtn"));
    button->setToolTip(LoadStringFromID(tipText));
    button->setBorderImage(ResFun::GetPngResUrlByName(QLatin1String(picture), true), 3, 32, kind, 0);
    return button;
}

} // namespace

KXVideoControlBar::KXVideoControlBar(KXMapCell *video, QWidget *parent) : QFrame(parent)
{
    setVideo(video);
    setObjectName(QStringLiteral("EMappreviewBar"));
    auto *layout = new QHBoxLayout(this);
    m_pSnapBtn = makeButton(this, kSnapTipText, "preview/CtrBar_snap", 6);
    m_pRecordBtn = makeButton(this, kRecordTipText, "preview/CtrBar_record", 6);
    m_pZoomBtn = makeButton(this, kZoomTipText, "preview/CtrBar_zoom", 7);
    layout->addStretch(-1);
    layout->addWidget(m_pSnapBtn);
    layout->addWidget(m_pRecordBtn);
    layout->addWidget(m_pZoomBtn);
    layout->setContentsMargins(0, 0, 40, 0);
    layout->setSpacing(6);
    connect(m_pSnapBtn, &QToolButton::clicked, this, &KXVideoControlBar::doStartCapture);
    connect(m_pRecordBtn, &QToolButton::clicked, this, &KXVideoControlBar::doStartOrStopRecord);
    connect(m_pZoomBtn, &QToolButton::clicked, this, &KXVideoControlBar::doSwitchMagnifierMode);
    // Has to come after the buttons are made, because it uses the snapshot and record buttons
    // without a null check.
    updateButtonStatus();
}

KXVideoControlBar::~KXVideoControlBar()
{
    m_pVideo = nullptr;
}

void KXVideoControlBar::updateButtonStatus()
{
    KXMapCell *cell = video();
    // With no cell or no channel a null goes to the rights check, and its answer sets the buttons.
    const kxChannelData *channel = cell ? cell->getChannel() : nullptr;
    m_pSnapBtn->setEnabled(KXChannelRights::allows(KXChannelRight::Capture, channel));
    m_pRecordBtn->setEnabled(KXChannelRights::allows(KXChannelRight::Record, channel));
    updateRecordSkin();
}

// A plain pointer cannot notice that the cell is gone, so the cell's widget is watched through a
// QPointer in its place. A cell whose widget() is null counts as no cell. The buttons are not
// refreshed here; call updateButtonStatus after a change of cell.
void KXVideoControlBar::setVideo(KXMapCell *video)
{
    m_pVideo = video;
    m_pVideoWidget = video ? video->widget() : nullptr;
}

void KXVideoControlBar::updateRecordSkin()
{
    KXMapCell *cell = video();
    // The skin follows what the cell reports, not the click, so a recording that did not start
    // keeps the normal skin.
    m_recordSkin = cell && cell->isRecording() ? kRecordingSkin : kRecordSkin;
    m_pRecordBtn->setBorderImage(ResFun::GetPngResUrlByName(m_recordSkin, true), 3, 32, 6, 0);
}

void KXVideoControlBar::doStartCapture()
{
    KXMapCell *cell = video();
    if (!cell || !cell->getChannel())
        return;
    // The user's rights or the cell's channel may have changed since the buttons were last
    // updated, so the enabled state is not relied on.
    if (!KXChannelRights::allows(KXChannelRight::Capture, cell->getChannel())) {
        Msg() << LoadStringFromID(kNoRightText);
        return;
    }
    cell->capture();
}

void KXVideoControlBar::doStartOrStopRecord()
{
    KXMapCell *cell = video();
    if (!cell)
        return;
    if (kxChannelData *channel = cell->getChannel()) {
        if (!KXChannelRights::allows(KXChannelRight::Record, channel)) {
            Msg() << LoadStringFromID(kNoRightText);
            return;
        }
        cell->record();
    }
    // Runs after record() so that it sees the new state; a refusal for lack of rights returns
    // earlier and leaves the skin as it was.
    updateRecordSkin();
}

void KXVideoControlBar::doOpenOrCloseSound()
{
    KXMapCell *cell = video();
    if (cell && cell->getChannel())
        cell->openOrCloseSound();
}

// Needs a channel but, unlike capture and record, asks for no right.
void KXVideoControlBar::doSwitchMagnifierMode()
{
    KXMapCell *cell = video();
    if (cell && cell->getChannel())
        cell->Zoom();
}
