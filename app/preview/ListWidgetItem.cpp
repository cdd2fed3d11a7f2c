/*
 * Builds one row of a list from its generated form and turns clicks on its two tool buttons into a
 * single signal. The signal carries the clicked button's centre in global coordinates and a flag
 * that tells rename from delete. The buttons start hidden, and the row only stores the flag that
 * forbids them: whoever shows them has to ask noOpButtons() first.
 */
#include "ListWidgetItem.h"

#include <QIcon>

#include "widgets/ResFun.h"
#include "ui_ListWidgetItem.h"

ListWidgetItem::ListWidgetItem(QString iconPath, QString name, bool noOpButtons, QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::ListWidgetItem>()), m_bNoOpButtons(noOpButtons)
{
    m_ui->setupUi(this);
    // The style sheet set below selects the button by this name, so the two have to change
    // together.
    m_ui->m_pBtnIcon->setObjectName(QStringLiteral("iconBtn"));
    m_ui->m_pBtnIcon->setIcon(QIcon(iconPath));
    setViewName(name);
    ShowOrHideOpBtn(false);
    setStyleSheet(QStringLiteral("QToolButton#iconBtn{ color:#ffffff; border:0px;}"));
    m_ui->m_pBtnModify->setBorderImage(
        ResFun::GetPngResUrlByName(QStringLiteral("Equipmentmanagement/Edit"), true), 3, 20, 6, 0);
    m_ui->m_pBtnDel->setBorderImage(
        ResFun::GetPngResUrlByName(QStringLiteral("Equipmentmanagement/delete"), true), 3, 20, 6, 0);
    // Worked out at the moment of the click, so the point is right even after the list has
    // scrolled or its window has moved.
    const auto centreOf = [](QWidget *button) { return button->mapToGlobal(button->rect().center()); };
    connect(m_ui->m_pBtnModify, &QToolButton::clicked, this,
            [this, centreOf] { emit modifyOrDelReq(centreOf(m_ui->m_pBtnModify), true); });
    connect(m_ui->m_pBtnDel, &QToolButton::clicked, this,
            [this, centreOf] { emit modifyOrDelReq(centreOf(m_ui->m_pBtnDel), false); });
}

ListWidgetItem::~ListWidgetItem() = default;

void ListWidgetItem::ShowOrHideOpBtn(bool show)
{
    m_ui->m_pBtnModify->setVisible(show);
    m_ui->m_pBtnDel->setVisible(show);
}

void ListWidgetItem::setViewName(QString name)
{
    m_strViewName = std::move(name);
    m_ui->m_pLabName->setText(m_strViewName);
}
