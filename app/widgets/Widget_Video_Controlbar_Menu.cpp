/*
 * Lays out two lists of buttons as two rows in a pop-up window and sizes the window to them. The
 * constructor and setBtns() both store the lists and then call Init(), which empties the rows,
 * refills them and sets the fixed size.
 */
#include "Widget_Video_Controlbar_Menu.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "SSToolButton.h"

namespace {

// The loop ends when takeAt() returns null for an empty row. Only the layout items are deleted, so
// the buttons stay children of the pop-up until someone gives them another parent.
void emptyRow(QHBoxLayout *row)
{
    while (QLayoutItem *item = row->takeAt(0))
        delete item;
}

// Two buttons 24 wide give 10 + 29 + 29 = 68. A null entry still adds 5, although Init() places
// nothing for it.
int rowWidth(const QList<SSToolButton *> &buttons)
{
    int width = 10;
    for (const SSToolButton *button : buttons)
        width += (button ? button->width() : 0) + 5;
    return width;
}

} // namespace

Widget_Video_Controlbar_Menu::Widget_Video_Controlbar_Menu(QWidget *parent,
                                                           const QList<SSToolButton *> &first,
                                                           const QList<SSToolButton *> &second)
    : QFrame(parent, Qt::Popup), m_first(first), m_second(second)
{
    m_pLayout = new QVBoxLayout(this);
    m_pLayout->setContentsMargins(0, 2, 0, 2);
    m_pLayout->setSpacing(0);
    m_pFirstRow = new QHBoxLayout;
    m_pSecondRow = new QHBoxLayout;
    for (QHBoxLayout *row : {m_pFirstRow, m_pSecondRow}) {
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_pLayout->addLayout(row);
    }
    Init();
}

Widget_Video_Controlbar_Menu::~Widget_Video_Controlbar_Menu() = default;

void Widget_Video_Controlbar_Menu::setBtns(const QList<SSToolButton *> &first,
                                           const QList<SSToolButton *> &second)
{
    m_first = first;
    m_second = second;
    Init();
}

void Widget_Video_Controlbar_Menu::Init()
{
    emptyRow(m_pFirstRow);
    emptyRow(m_pSecondRow);
    for (SSToolButton *button : qAsConst(m_first)) {
        if (!button)
            continue;
        // Moving into the pop-up hides a button; the owner's choice of what shows must survive the move.
        const bool shown = !button->isHidden();
        m_pFirstRow->addWidget(button);
        button->setVisible(shown);
    }
    for (SSToolButton *button : qAsConst(m_second)) {
        if (!button)
            continue;
        m_pSecondRow->addWidget(button);
        button->show();
    }
    // An empty list still counts as 10 wide, so the width is never below 10.
    setFixedWidth(qMax(rowWidth(m_first), rowWidth(m_second)));
    setFixedHeight(m_first.isEmpty() && m_second.isEmpty() ? 0 : 30);
}
