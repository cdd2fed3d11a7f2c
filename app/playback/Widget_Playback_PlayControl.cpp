/*
 * Shows a pop-up row of speed buttons and translates between a button and its speed code. One
 * table serves both directions: SetCurPlaySpeed looks up the button for a code, and onBtnClicked
 * finds the code for the clicked button and emits updatePlaySpeed. InitWindow has to run before
 * CreateConnection, which connects the buttons of the group made there.
 */
#include "Widget_Playback_PlayControl.h"
#include "ui_Widget_Playback_PlayControl.h"

#include <QButtonGroup>

#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

namespace {

struct SpeedButton
{
    // A pointer to member lets the table be built before any window exists. It is applied to
    // m_ui.get() because unique_ptr has no ->* operator.
    SSToolButton *Ui::Widget_Playback_PlayControl::*button;
    unsigned char code;
    const char *image;
};

constexpr unsigned char kNormalCode = 5;

// Left to right; the code is what a click sends and what SetCurPlaySpeed shows.
const SpeedButton kButtons[] = {
    {&Ui::Widget_Playback_PlayControl::m_pBtnSlower_16, 1, "playback/slower_16"},
    {&Ui::Widget_Playback_PlayControl::m_pBtnSlower_8, 2, "playback/slower_8"},
    {&Ui::Widget_Playback_PlayControl::m_pBtnSlower_4, 3, "playback/slower_4"},
    {&Ui::Widget_Playback_PlayControl::m_pBtnSlower_2, 4, "playback/slower_2"},
    {&Ui::Widget_Playback_PlayControl::m_pBtnNormal, kNormalCode, "playback/faster_nor"},
    {&Ui::Widget_Playback_PlayControl::m_pBtnFaster_2, 6, "playback/faster_2"},
    {&Ui::Widget_Playback_PlayControl::m_pBtnFaster_4, 7, "playback/faster_4"},
    {&Ui::Widget_Playback_PlayControl::m_pBtnFaster_8, 8, "playback/faster_8"},
    {&Ui::Widget_Playback_PlayControl::m_pBtnFaster_16, 9, "playback/faster_16"},
};

} // namespace

Widget_Playback_PlayControl::Widget_Playback_PlayControl(QWidget *parent)
    : QFrame(parent), m_ui(std::make_unique<Ui::Widget_Playback_PlayControl>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Popup);
    InitWindow();
    CreateConnection();
}

// Defined here because unique_ptr needs the complete Ui type to delete it.
Widget_Playback_PlayControl::~Widget_Playback_PlayControl() = default;

void Widget_Playback_PlayControl::InitWindow()
{
    for (const SpeedButton &b : kButtons)
        (m_ui.get()->*b.button)
            ->setBorderImage(ResFun::GetPngResUrlByName(QLatin1String(b.image), true), 3, 48, 7, 0);
    // A QButtonGroup is exclusive by default, so checking one button releases the previous one.
    m_pGroup = new QButtonGroup(this);
    for (const SpeedButton &b : kButtons)
        m_pGroup->addButton(m_ui.get()->*b.button);
    m_ui->m_pBtnNormal->setChecked(true);
}

void Widget_Playback_PlayControl::CreateConnection()
{
    for (QAbstractButton *button : m_pGroup->buttons())
        connect(button, &QAbstractButton::clicked, this, &Widget_Playback_PlayControl::onBtnClicked);
}

// A code outside the table, such as 0 or 10, selects the normal button. setChecked does not emit
// clicked, so showing a speed sends no updatePlaySpeed back.
void Widget_Playback_PlayControl::SetCurPlaySpeed(unsigned char code)
{
    SSToolButton *target = m_ui->m_pBtnNormal;
    for (const SpeedButton &b : kButtons)
        if (b.code == code)
            target = m_ui.get()->*b.button;
    target->setChecked(true);
}

// Depends on sender(), so it works only as a slot; a direct call finds no button and returns
// without emitting.
void Widget_Playback_PlayControl::onBtnClicked()
{
    auto *button = qobject_cast<SSToolButton *>(sender());
    if (!button)
        return;
    unsigned char code = kNormalCode;
    for (const SpeedButton &b : kButtons)
        if (m_ui.get()->*b.button == button)
            code = b.code;
    emit updatePlaySpeed(code);
}
