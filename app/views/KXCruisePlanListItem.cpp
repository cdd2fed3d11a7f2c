/*
 * Builds one row widget and relays its two controls as signals. The constructor creates both the
 * check box and the mark, then hides one of them, so the other methods can use their pointers
 * whatever the kind of row. The default flag is fixed at construction and keeps the check state of
 * a default row out of reach afterwards. The row changes no plan itself; it only reports what was
 * clicked.
 */
#include "KXCruisePlanListItem.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

KXCruisePlanListItem::KXCruisePlanListItem(const QString &name, QListWidgetItem *item, QWidget *parent,
                                           bool bDefault)
    : QWidget(parent), m_pItem(item), m_bDefault(bDefault)
{
    setObjectName(QStringLiteral("KXCruisePlanListItem"));
    resize(190, 30);
    auto *row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(8);
    row->setContentsMargins(12, 0, 8, 0);
    m_pChkSel = new QCheckBox(this);
    m_pChkSel->setObjectName(QStringLiteral("m_pChkSel"));
    m_pChkSel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pMark = new QLabel(this);
    m_pMark->setObjectName(QStringLiteral("label"));
    m_pMark->setMaximumSize(13, 13);
    m_pMark->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pLabName = new QLabel(name, this);
    m_pLabName->setObjectName(QStringLiteral("m_pLabName"));
    m_pBtnModify = new SSToolButton(this);
    m_pBtnModify->setObjectName(QStringLiteral("m_pBtnModify"));
    m_pBtnModify->setIconSize(QSize(20, 20));
    // Hidden explicitly, so showing the row does not bring the button up; it appears on
    // ShowOrHideOpBtn(true).
    m_pBtnModify->hide();
    m_pBtnModify->setBorderImage(
        ResFun::GetPngResUrlByName(QStringLiteral("Equipmentmanagement/Edit_light"), true), 3, 20, 6, 0);
    row->addWidget(m_pChkSel);
    row->addWidget(m_pMark);
    // The stretch of 1 gives the spare width to the name, which keeps the modify button at the
    // right edge.
    row->addWidget(m_pLabName, 1);
    row->addWidget(m_pBtnModify);
    connect(m_pBtnModify, &QToolButton::clicked, this, [this] { emit modifyItemReq(nullptr); });
    // stateChanged also fires for changes made in code, so setCheckBoxState with a new value emits
    // stateChangeReq just as a click does; setting the value it already has emits nothing.
    connect(m_pChkSel, &QCheckBox::stateChanged, this, [this](int state) { emit stateChangeReq(state); });
    if (bDefault)
        m_pChkSel->hide();
    else
        m_pMark->hide();
}

KXCruisePlanListItem::~KXCruisePlanListItem() = default;

void KXCruisePlanListItem::ShowOrHideOpBtn(bool shown)
{
    m_pBtnModify->setVisible(shown);
}

void KXCruisePlanListItem::setCheckBoxState(bool checked)
{
    if (!m_bDefault)
        m_pChkSel->setChecked(checked);
}

bool KXCruisePlanListItem::getCheckBoxState() const
{
    // A default row reports false without asking its hidden check box, so a caller gathering
    // checked rows does not pick it up.
    return !m_bDefault && m_pChkSel->isChecked();
}

void KXCruisePlanListItem::setPlanName(const QString &name)
{
    m_pLabName->setText(name);
}

QString KXCruisePlanListItem::planName() const
{
    return m_pLabName->text();
}
