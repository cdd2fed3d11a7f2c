#pragma once

#include <QFrame>

#include <memory>

class QButtonGroup;
namespace Ui {
class Widget_Playback_PlayControl;
}

/** The pop-up strip of nine speed buttons, 1/16 to 16 times, exactly one of them checked. A click emits the
 *  button's speed code (1 to 9, 5 normal); the owner applies it and shows the speed in force with
 *  SetCurPlaySpeed. It closes by itself when the operator clicks elsewhere.
 *  GUI thread only. */
class Widget_Playback_PlayControl : public QFrame
{
    Q_OBJECT
public:
    explicit Widget_Playback_PlayControl(QWidget *parent = nullptr);
    ~Widget_Playback_PlayControl() override;

    /** Checks the button of code 1 to 9; any other code checks the normal speed. Emits nothing. */
    void SetCurPlaySpeed(unsigned char code);

signals:
    /** Once per click on a button, with that button's code. */
    void updatePlaySpeed(unsigned char code);

public slots:
    void onBtnClicked();

private:
    void InitWindow();
    void CreateConnection();

    std::unique_ptr<Ui::Widget_Playback_PlayControl> m_ui;
    QButtonGroup *m_pGroup = nullptr;
};
