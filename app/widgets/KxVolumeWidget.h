#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class KxVolumeWidget;
}

/** A sound control: mute button, volume slider (0 to 100) and the value as a number. Only the operator's
 *  actions emit signals: muting and unmuting SoundControlReq, a volume above 0 while sound is on
 *  setVolumeReq. GUI thread only. */
class KxVolumeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KxVolumeWidget(QWidget *parent = nullptr);
    ~KxVolumeWidget() override;

    /** Back to sound off at volume 25, without signals. */
    void Reset();
    /** Sets the sound state and its icon, without signals; the slider stays. */
    void setBtnStatus(bool on);
    bool isSoundOn() const { return m_soundOn; }
    /** The slider's volume, 0 to 100. */
    int volume() const;

public slots:
    void openOrCloseSound();
    void valueChangedResp(int value);

signals:
    void setVolumeReq(int volume);
    void SoundControlReq(bool on);

private:
    void showSoundIcon();

    std::unique_ptr<Ui::KxVolumeWidget> m_ui;
    bool m_soundOn = false;
};
