/*
 * Keeps the mute button, slider and number label in step around m_soundOn. The two slots update
 * the state and icon before they emit, so a receiver that asks isSoundOn() sees the new state.
 */
#include "KxVolumeWidget.h"

#include <QSignalBlocker>

#include "ResFun.h"
#include "ui_KxVolumeWidget.h"

namespace {
constexpr int kStartVolume = 25;
}

KxVolumeWidget::KxVolumeWidget(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::KxVolumeWidget>())
{
    m_ui->setupUi(this);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowOpacity(0.7);
    Reset();
    connect(m_ui->m_btnSound, &QToolButton::clicked, this, &KxVolumeWidget::openOrCloseSound);
    connect(m_ui->m_sldVolume, &QSlider::valueChanged, this, &KxVolumeWidget::valueChangedResp);
}

KxVolumeWidget::~KxVolumeWidget() = default;

void KxVolumeWidget::Reset()
{
    m_soundOn = false;
    showSoundIcon();
    {
        // Once the slider is connected, an unblocked change to 25 would run valueChangedResp(),
        // which turns the sound on and emits. The label is therefore set by hand below.
        const QSignalBlocker blocker(m_ui->m_sldVolume);
        m_ui->m_sldVolume->setValue(kStartVolume);
    }
    m_ui->m_LabValue->setText(QString::number(kStartVolume));
}

void KxVolumeWidget::setBtnStatus(bool on)
{
    m_soundOn = on;
    showSoundIcon();
}

void KxVolumeWidget::openOrCloseSound()
{
    m_soundOn = !m_soundOn;
    showSoundIcon();
    emit SoundControlReq(m_soundOn);
}

void KxVolumeWidget::valueChangedResp(int value)
{
    m_ui->m_LabValue->setText(QString::number(value));
    if (value != 0) {
        if (!m_soundOn) {
            // Raising the slider from 0 to 40 while muted emits SoundControlReq(true) first, then
            // setVolumeReq(40).
            setBtnStatus(true);
            emit SoundControlReq(true);
        }
        emit setVolumeReq(value);
    } else if (m_soundOn) {
        // Volume 0 counts as muting: no setVolumeReq(0) is sent, and nothing at all if the sound
        // is already off.
        setBtnStatus(false);
        emit SoundControlReq(false);
    }
}

void KxVolumeWidget::showSoundIcon()
{
    const QString name = m_soundOn ? QStringLiteral("preview/soundOn") : QStringLiteral("preview/soundOff");
    m_ui->m_btnSound->setIcon(QIcon(ResFun::GetPngResUrlByName(name, true)));
}

int KxVolumeWidget::volume() const
{
    return m_ui->m_sldVolume->value();
}
