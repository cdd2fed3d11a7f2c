/*
 * Shares one list of buttons between a row in the bar and a pop-up window. Each show event runs
 * layoutButtons(), which takes the buttons back from the pop-up, fills the row, lets the owner
 * adjust them through updateBtnStatus() and hands the rest to the pop-up. Hiding works both ways:
 * the bar's hide event closes the pop-up, and an event filter on the pop-up hides the bar.
 */
#include "Widget_Video_Controlbar.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

#include "ResFun.h"
#include "SSToolButton.h"
#include "Widget_Video_Controlbar_Menu.h"

namespace {
const QColor kBarColour(43, 44, 46, 255);
}

Widget_Video_Controlbar::Widget_Video_Controlbar(QWidget *parent) : QFrame(parent)
{
    Init();
}

Widget_Video_Controlbar::Widget_Video_Controlbar(QWidget *parent, QList<SSToolButton *> &buttons, bool flag)
    : QFrame(parent), m_lstBtns(buttons), m_bFlag(flag)
{
    Init();
}

Widget_Video_Controlbar::~Widget_Video_Controlbar()
{
    // The pop-up is a window of its own and may still watch this bar.
    m_pMenu->removeEventFilter(this);
}

void Widget_Video_Controlbar::Init()
{
    m_pMenuBtn = new QToolButton(this);
    m_pMenuBtn->setIcon(QIcon(ResFun::GetPngResUrlByName(QStringLiteral("common/menubutton"), true)));
    m_pMenuBtn->setIconSize(QSize(8, 8));
    m_pMenuBtn->setObjectName(QStringLiteral("right"));
    m_pMenuBtn->hide();
    // Both lists are still empty here, so the pop-up starts with no height; its buttons arrive
    // through setBtns() in layoutButtons().
    m_pMenu = new Widget_Video_Controlbar_Menu(this, m_lstSecondBtns, m_lstSecondBtns);
    m_pMenu->installEventFilter(this);
    m_pMenu->hide();
    connect(m_pMenuBtn, &QToolButton::clicked, this, &Widget_Video_Controlbar::showMenu);
    m_pLayout = new QHBoxLayout(this);
    m_pLayout->setContentsMargins(kMargin, 2, kMargin, 2);
    m_pLayout->setSpacing(kSpacing);
    for (SSToolButton *button : qAsConst(m_lstBtns)) {
        if (!button)
            continue;
        // layoutButtons() counts kButtonWidth for each entry, so the width must be fixed for its
        // sum to hold.
        button->setFixedWidth(kButtonWidth);
        button->setObjectName(QStringLiteral("left"));
        button->setParent(this);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
}

QSize Widget_Video_Controlbar::sizeHint() const
{
    return QSize(100, kHeight);
}

void Widget_Video_Controlbar::setMenuHide()
{
    m_pMenu->hide();
}

bool Widget_Video_Controlbar::isShowMenu() const
{
    return !m_pMenu->isHidden();
}

QRect Widget_Video_Controlbar::menuRect() const
{
    return m_pMenu->geometry();
}

void Widget_Video_Controlbar::showMenu()
{
    const QPoint corner = m_pMenuBtn->mapToGlobal(QPoint(0, 0));
    // With the menu button at x 300 and 20 wide, a pop-up 68 wide starts at 252, and both end at
    // 320.
    m_pMenu->setGeometry(corner.x() + m_pMenuBtn->width() - m_pMenu->width(),
                         corner.y() + m_pMenuBtn->height(), m_pMenu->width(), m_pMenu->height());
    m_pMenu->show();
}

bool Widget_Video_Controlbar::eventFilter(QObject *watched, QEvent *event)
{
    // The isVisible() test ignores a pop-up that closes while the bar is not on screen, so the
    // signal is not sent then.
    if (watched == m_pMenu && event->type() == QEvent::Hide && isVisible()) {
        hide();
        emit controlBarWasHiden();
    }
    return QFrame::eventFilter(watched, event);
}

void Widget_Video_Controlbar::keyPressEvent(QKeyEvent *event)
{
    QWidget *parent = parentWidget();
    if (event->key() == Qt::Key_Escape && parent && parent->isFullScreen())
        QCoreApplication::sendEvent(parent, event);
    event->ignore();
}

void Widget_Video_Controlbar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBarColour);
}

void Widget_Video_Controlbar::showEvent(QShowEvent *event)
{
    layoutButtons();
    QFrame::showEvent(event);
}

void Widget_Video_Controlbar::hideEvent(QHideEvent *event)
{
    // The pop-up is a window, which Qt does not hide along with its parent.
    m_pMenu->hide();
    QFrame::hideEvent(event);
}

void Widget_Video_Controlbar::layoutButtons()
{
    // Deletes the layout items only; the buttons they pointed to live on.
    while (QLayoutItem *item = m_pLayout->takeAt(0))
        delete item;
    m_pMenuBtn->hide();
    for (SSToolButton *button : qAsConst(m_lstBtns)) {
        if (!button)
            continue;
        // Buttons that overflowed last time are still children of the pop-up. Hiding each one
        // first keeps a button that gets no place now from staying visible.
        button->hide();
        button->setParent(this);
    }
    const int available = width() - 2 * kMargin;
    m_pLayout->addStretch(1);
    constexpr int kPlace = kSpacing + kButtonWidth;
    int fitting = qMax(0, available / kPlace);
    // One place is given up for the menu button. A bar 150 wide has 140 available, which is 5
    // places of 28: five buttons all fit, but with six only four stay in the row and two overflow.
    if (m_lstBtns.size() > fitting)
        fitting = qMax(0, fitting - 1);
    const int inRow = qMin(fitting, m_lstBtns.size());
    for (int i = 0; i < inRow; ++i) {
        if (SSToolButton *button = m_lstBtns.at(i)) {
            m_pLayout->addWidget(button);
            button->show();
        }
    }
    QList<SSToolButton *> overflow;
    for (int i = inRow; i < m_lstBtns.size() && m_lstBtns.at(i); ++i)
        overflow.append(m_lstBtns.at(i));

    emit updateBtnStatus();

    int shownOverflow = 0;
    // Overflow buttons were hidden above, so one counts only if a slot of updateBtnStatus() has
    // shown it. When none is shown, no menu button appears and the pop-up keeps its earlier lists.
    for (const SSToolButton *button : qAsConst(overflow))
        shownOverflow += button->isHidden() ? 0 : 1;
    if (shownOverflow > 0 && available < m_lstBtns.size() * kPlace) {
        m_pLayout->addWidget(m_pMenuBtn);
        m_pMenuBtn->show();
    }
    m_pLayout->addStretch(1);
    if (shownOverflow > 0)
        m_pMenu->setBtns(overflow, m_lstSecondBtns);
}
