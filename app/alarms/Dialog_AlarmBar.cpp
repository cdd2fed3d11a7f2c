/*
 * Draws a fixed-size bar and turns mouse input into two signals, leaving the reaction to its
 * owner. The layout places the icon and the button, while the title stays outside it and is
 * centred by resizeEvent.
 */
#include "Dialog_AlarmBar.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolButton>

#include "settings/KXDebugLine.h"
#include "widgets/ResFun.h"

Dialog_AlarmBar::Dialog_AlarmBar(QWidget *parent)
    : QFrame(parent), m_title(new QLabel(this)), m_close(new QToolButton(this)), m_icon(new QLabel(this))
{
    setFixedSize(252, 32);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("background: #e43333;color: white;"));
    m_icon->setPixmap(
        QPixmap(ResFun::GetPngResUrlByName(QStringLiteral("common/CustomDialog/urgentAlarm"), true)));
    // The bar's style sheet has no selector and so applies to its children too; this keeps the red
    // from being painted behind the icon.
    m_icon->setStyleSheet(QStringLiteral("background: transparent;"));
    m_close->setIcon(
        QIcon(ResFun::GetPngResUrlByName(QStringLiteral("common/CustomDialog/dialog-closebutton"), true)));
    m_close->setObjectName(QStringLiteral("toolbutton"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 10, 8);
    layout->addWidget(m_icon);
    layout->addStretch(1);
    layout->addWidget(m_close);
    m_title->setFixedWidth(200);
    m_title->setAlignment(Qt::AlignCenter);
    connect(m_close, &QToolButton::clicked, this, &Dialog_AlarmBar::closeRequest);
}

void Dialog_AlarmBar::setTitle(const QString &text)
{
    m_title->setText(text);
}

void Dialog_AlarmBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        KXDebugLine() << "show Alarm info";
        emit ViewAlarm();
    }
    // Runs after the slots of ViewAlarm have returned, so a modal list opened there has closed by
    // then. Ignoring the press passes it on to the parent widget.
    event->ignore();
}

void Dialog_AlarmBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // At width 252 the 200 wide title starts at (252 - 200) / 2 = 26.
    m_title->move((width() - m_title->width()) / 2, (height() - m_title->height()) / 2);
}
