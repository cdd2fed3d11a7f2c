/*
 * Joins the plan list on the left to the plan editor on the right and keeps the check-all box in
 * step with the rows. Selecting a row travels from the list's currentRowChanged to the editor and
 * the name label, while a row's check box reports through StateChangeReq into a running count. The
 * check-all box works the other way, pushing its state down to the rows. The count is kept by
 * increments and not read from the rows, so whatever removes checked rows must also reset it.
 */
#include "CruiseSetting.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "KXCruisePlan.h"
#include "KXCruisePlanList.h"
#include "KXCruisePlanWidget.h"
#include "widgets/CXmlLanguage.h"

namespace {

constexpr int kAllText = 14;
constexpr int kAddText = 767;
constexpr int kDeleteText = 54;

QToolButton *planButton(QWidget *parent, const char *formName, int textId)
{
    auto *button = new QToolButton(parent);
    // This name is replaced further down. Both buttons end up with the same object name, so code
    // that needs one of them has to use the members.
    button->setObjectName(QLatin1String(formName));
    button->setText(LoadStringFromID(textId));
    button->setMinimumSize(84, 24);
    button->setMaximumHeight(26);
    button->setIconSize(QSize(32, 32));
    // The style sheet's rule for both plan buttons names this object name.
    button->setObjectName(QStringLiteral("CruisePlanBtn"));
    return button;
}

} // namespace

CruiseSetting::CruiseSetting(QWidget *parent) : QFrame(parent)
{
    buildForm();
    connect(m_pCruiseSettingList, &KXCruisePlanList::StateChangeReq, this, &CruiseSetting::StateChangeRsp);
    // Uses clicked because it fires only for the user. StateChangeRsp sets this box from code, and
    // a state change signal would send that back to all rows.
    connect(m_pChkAll, &QCheckBox::clicked, this, &CruiseSetting::onCheckAllClicked);
    connect(m_pBtnDel, &QToolButton::clicked, this, &CruiseSetting::onDeleteClicked);
    connect(m_pBtnAdd, &QToolButton::clicked, m_pCruiseSettingList, &KXCruisePlanList::addCruisePlanItem);
    connect(m_pCruiseSettingList, &QListWidget::currentRowChanged, this, &CruiseSetting::onCurrentRowChanged);
    // Runs after the connections, so that selecting the first row fills the label and the editor
    // through onCurrentRowChanged. An empty list has no row to select and emits nothing, so both
    // are cleared by hand.
    if (m_pCruiseSettingList->count() > 0) {
        m_pCruiseSettingList->setCurrentRow(0);
    } else {
        m_pLabCruiseName->clear();
        m_pWidgetTask->OnSelPlanChanged(nullptr);
    }
}

CruiseSetting::~CruiseSetting() = default;

void CruiseSetting::buildForm()
{
    setObjectName(QStringLiteral("CruiseSetting"));
    setWindowTitle(QStringLiteral("Form"));
    resize(1020, 722);
    auto *page = new QHBoxLayout(this);
    page->setObjectName(QStringLiteral("horizontalLayout_2"));
    page->setSpacing(12);
    page->setContentsMargins(0, 0, 0, 0);

    auto *left = new QFrame(this);
    left->setObjectName(QStringLiteral("m_pCuriseLeftFrame"));
    left->setFrameShape(QFrame::StyledPanel);
    left->setFrameShadow(QFrame::Raised);
    auto *leftOuter = new QVBoxLayout(left);
    leftOuter->setSpacing(0);
    leftOuter->setContentsMargins(0, 0, 0, 0);
    auto *leftColumn = new QVBoxLayout;
    leftColumn->setSpacing(5);
    leftColumn->setContentsMargins(0, 10, 0, 0);
    auto *allFrame = new QFrame(left);
    allFrame->setObjectName(QStringLiteral("frame"));
    allFrame->setFrameShape(QFrame::StyledPanel);
    allFrame->setFrameShadow(QFrame::Raised);
    allFrame->setMinimumHeight(30);
    auto *allRow = new QHBoxLayout(allFrame);
    allRow->setSpacing(0);
    allRow->setContentsMargins(12, 0, 0, 0);
    m_pChkAll = new QCheckBox(LoadStringFromID(kAllText), allFrame);
    m_pChkAll->setObjectName(QStringLiteral("m_pChkAll"));
    allRow->addWidget(m_pChkAll);
    allRow->addStretch(1);
    leftColumn->addWidget(allFrame);
    m_pCruiseSettingList = new KXCruisePlanList(left);
    m_pCruiseSettingList->setObjectName(QStringLiteral("m_pCruiseSettingList"));
    leftColumn->addWidget(m_pCruiseSettingList, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->setContentsMargins(8, 0, 8, 20);
    m_pBtnAdd = planButton(left, "m_pBtnAdd", kAddText);
    m_pBtnDel = planButton(left, "m_pBtnDel", kDeleteText);
    buttons->addWidget(m_pBtnAdd);
    buttons->addWidget(m_pBtnDel);
    leftColumn->addLayout(buttons);
    leftOuter->addLayout(leftColumn);
    page->addWidget(left, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    right->setContentsMargins(0, 12, 12, 12);
    m_pLabCruiseName = new QLabel(this);
    m_pLabCruiseName->setObjectName(QStringLiteral("m_pLabCruiseName"));
    m_pLabCruiseName->setMinimumHeight(34);
    right->addWidget(m_pLabCruiseName);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setWidgetResizable(true);
    // Created without a parent because the scroll area takes ownership in setWidget.
    auto *contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto *grid = new QGridLayout(contents);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    m_pWidgetTask = new KXCruisePlanWidget(contents);
    m_pWidgetTask->setObjectName(QStringLiteral("m_pWidgetTask"));
    m_pWidgetTask->setFrameShape(QFrame::StyledPanel);
    m_pWidgetTask->setFrameShadow(QFrame::Raised);
    grid->addWidget(m_pWidgetTask, 0, 0);
    scroll->setWidget(contents);
    right->addWidget(scroll, 1);
    page->addLayout(right, 4);
}

// Each call moves the count by one, and any state but Checked counts down, so a row must report
// each change exactly once.
void CruiseSetting::StateChangeRsp(int state)
{
    m_nChecked += state == Qt::Checked ? 1 : -1;
    const int rows = m_pCruiseSettingList->count();
    // One row is left out of the comparison, which fits a list where the default plan's row cannot
    // be checked. With 4 rows, the third check gives 3 + 1 == 4 and a full mark; unchecking one
    // leaves 2 and a partial mark.
    if (m_nChecked + 1 == rows)
        m_pChkAll->setCheckState(Qt::Checked);
    else if (m_nChecked != 0)
        m_pChkAll->setCheckState(Qt::PartiallyChecked);
    else
        m_pChkAll->setCheckState(Qt::Unchecked);
}

void CruiseSetting::onCheckAllClicked(bool checked)
{
    // Once the box has shown the partial state, Qt treats it as a three-state box, and a click on
    // the empty box leads to partial, which also reports checked as true. Setting it to Checked
    // skips that middle step.
    if (checked)
        m_pChkAll->setCheckState(Qt::Checked);
    m_pCruiseSettingList->selAllPlan(checked);
}

void CruiseSetting::onDeleteClicked()
{
    m_pCruiseSettingList->delSelItem();
    // The checked rows were deleted, not unchecked, so the box and the count are put back to zero
    // here. Without this the next check would count on from the old number.
    m_pChkAll->setCheckState(Qt::Unchecked);
    m_nChecked = 0;
}

void CruiseSetting::onCurrentRowChanged()
{
    // The plan is null when no row is current, for example after the last one is gone; the editor
    // then gets null and the label goes blank.
    KXCruisePlan *plan = m_pCruiseSettingList->getPlanForItem();
    m_pWidgetTask->OnSelPlanChanged(plan);
    m_pLabCruiseName->setText(plan ? plan->m_strName : QString());
}
