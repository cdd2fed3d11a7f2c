/*
 * Lets the user compose one task of a tour in a form and writes it into the caller's KXView only
 * when a save passes its checks. The constructor builds the widgets, then wires them, then loads
 * the view, and each step needs the one before it. While the form is open, the layout index is
 * tracked here and the channels sit in the view screen, so saving and the change check both read
 * them from there. Layout choices from the menu and requests from the view screen meet in
 * switchScreenLayout. Both endings leave through doneRequest, with the view on save and null on
 * cancel.
 */
#include "AddCruiseTaskDialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "CruiseTaskTree.h"
#include "KXViewScreen.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"
#include "settings/KXView.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXVideoScreenLayout.h"
#include "widgets/KXVideoScreenLayoutMenu.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "widgets/Widget_ConfirmBox.h"

namespace {

constexpr int kNameText = 765;
constexpr int kTimeText = 766;
constexpr int kCancelText = 755;
constexpr int kSaveText = 757;
constexpr int kNoNameText = 550;
constexpr int kNameUsedText = 286;
constexpr int kBadTimeText = 551;
constexpr int kDiscardText = 552;
constexpr int kTipsText = 312;
// The position in this table is the layout index, so its order must match the layout manager's.
// fitLayout takes the first entry that is large enough, which is the smallest one only while the
// numbers never fall. 10 and 13 stand twice, for two layouts each, and the first of a pair wins.
constexpr int kCellCounts[] = {1, 4, 6, 8, 9, 10, 10, 13, 13, 14, 16, 17, 19, 22, 25, 32, 64};

// Two maps differ in their channels when their sizes differ or, walked in cell order, some n-th entry
// names another channel or stream; a channel that only moved to another cell counts as a change too.
bool sameCells(const QMap<qint64, ViewChInfo> &a, const QMap<qint64, ViewChInfo> &b)
{
    // The loop below tests only x against its end and steps y along with it, so unequal sizes must
    // be ruled out first.
    if (a.size() != b.size())
        return false;
    for (auto x = a.cbegin(), y = b.cbegin(); x != a.cend(); ++x, ++y) {
        if (x.key() != y.key() || x->m_nChID != y->m_nChID || x->m_nStream != y->m_nStream)
            return false;
    }
    return true;
}

QToolButton *textButton(QWidget *parent, const char *formName, int textId)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(formName));
    button->setMinimumSize(100, 25);
    button->setText(LoadStringFromID(textId));
    return button;
}

} // namespace

AddCruiseTaskDialog::AddCruiseTaskDialog(KXView *view, QWidget *parent)
    : Widget_DialogBase(parent), m_pView(view)
{
    buildForm();
    Init();
    InitParam();
}

AddCruiseTaskDialog::~AddCruiseTaskDialog() = default;

void AddCruiseTaskDialog::buildForm()
{
    setObjectName(QStringLiteral("AddCruiseTaskDialog"));
    setWindowTitle(QStringLiteral("Form"));
    resize(1024, 768);
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(4);
    outer->setContentsMargins(4, 0, 4, 0);
    auto *body = new QHBoxLayout;
    m_pTreeView = new CruiseTaskTree(this);
    m_pTreeView->setObjectName(QStringLiteral("m_pTreeView"));
    body->addWidget(m_pTreeView, 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    m_pFramCtr = new QFrame(this);
    m_pFramCtr->setObjectName(QStringLiteral("m_pFramCtr"));
    m_pFramCtr->setMinimumHeight(64);
    m_pFramCtr->setFrameShape(QFrame::StyledPanel);
    m_pFramCtr->setFrameShadow(QFrame::Raised);
    // The bar over the editor is drawn like the live view's tool bar, whose layout picture it shows.
    m_pFramCtr->setStyleSheet(QStringLiteral("QFrame#m_pFramCtr { background-color: rgb(18, 27, 35); }"
                                             "QLabel { color: rgb(230, 230, 230); }"));
    auto *bar = new QHBoxLayout(m_pFramCtr);
    bar->setContentsMargins(24, 0, 20, 0);
    m_pLanName = new QLabel(m_pFramCtr);
    m_pLanName->setObjectName(QStringLiteral("m_pLanName"));
    m_pEditName = new QLineEdit(m_pFramCtr);
    m_pEditName->setObjectName(QStringLiteral("m_pEditName"));
    m_pEditName->setMinimumHeight(24);
    m_pLabTime = new QLabel(m_pFramCtr);
    m_pLabTime->setObjectName(QStringLiteral("m_pLabTime"));
    m_pEditTime = new QLineEdit(m_pFramCtr);
    m_pEditTime->setObjectName(QStringLiteral("m_pEditTime"));
    m_pEditTime->setMinimumHeight(24);
    m_pBtnLayout = new SSToolButton(m_pFramCtr);
    m_pBtnLayout->setObjectName(QStringLiteral("m_pBtnLayout"));
    m_pBtnLayout->setIconSize(QSize(48, 48));
    bar->addWidget(m_pLanName);
    bar->addWidget(m_pEditName);
    bar->addSpacerItem(new QSpacerItem(142, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bar->addWidget(m_pLabTime);
    bar->addWidget(m_pEditTime);
    bar->addSpacerItem(new QSpacerItem(141, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    bar->addWidget(m_pBtnLayout);
    right->addWidget(m_pFramCtr);
    m_pViewScreen = new KXViewScreen(this);
    m_pViewScreen->setObjectName(QStringLiteral("m_pViewScreen"));
    m_pViewScreen->setMinimumSize(800, 610);
    right->addWidget(m_pViewScreen, 1);
    // The stretch factors 1 and 4 share the width: of 1000 pixels the tree gets about 200 and this
    // column about 800, which is also the view screen's minimum width.
    body->addLayout(right, 4);
    outer->addLayout(body, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->setContentsMargins(-1, 16, 20, 16);
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pBtnCancel = textButton(this, "m_pBtnCancel", kCancelText);
    m_pBtnSave = textButton(this, "m_pBtnSave", kSaveText);
    buttons->addWidget(m_pBtnCancel);
    buttons->addWidget(m_pBtnSave);
    outer->addLayout(buttons);
}

// Meant to run once, after buildForm. A second run would create another proxy and menu and connect
// the buttons again, so that one click would save twice.
void AddCruiseTaskDialog::Init()
{
    m_pLanName->setText(LoadStringFromID(kNameText));
    m_pLabTime->setText(LoadStringFromID(kTimeText));
    m_pBtnCancel->setText(LoadStringFromID(kCancelText));
    m_pBtnSave->setText(LoadStringFromID(kSaveText));
    m_pProxy = new kxTreeModelProxy(true, this);
    m_pProxy->setRexType(kxTreeModelProxy::RexChannelsByName);
    m_pProxy->setSourceModel(Model_ServiceLocator::getGroupModel());
    m_pProxy->setDynamicSortFilter(true);
    m_pTreeView->setModel(m_pProxy);
    // The tree needs the same proxy that it shows, because a drag maps the pressed row back to the
    // group model through it.
    m_pTreeView->setProxyModel(m_pProxy);
    m_pTreeView->setFocusPolicy(Qt::NoFocus);
    // Has to follow setModel, which discards the expanded state of the rows.
    m_pTreeView->expandAll();
    m_pBtnLayout->setBorderImage(ResFun::GetPngResUrlByName(QStringLiteral("preview/Clip"), true), 3, 48, 6,
                                 0);
    m_pEditTime->setValidator(new QIntValidator(kMinDwellSeconds, kMaxDwellSeconds, m_pEditTime));
    // Replaces the object names given in buildForm. From here on both buttons share one name, so a
    // lookup by "m_pBtnSave" finds nothing.
    m_pBtnCancel->setObjectName(QStringLiteral("CruisePlanBtn"));
    m_pBtnSave->setObjectName(QStringLiteral("CruisePlanBtn"));
    m_pLayoutMenu = new KXVideoScreenLayoutMenu(this);
    m_pLayoutMenu->hide();
    connect(m_pBtnLayout, &QToolButton::clicked, this, &AddCruiseTaskDialog::showLayoutMenu);
    connect(m_pLayoutMenu, &KXVideoScreenLayoutMenu::currentIndexChanged, this,
            &AddCruiseTaskDialog::switchScreenLayout);
    connect(m_pBtnSave, &QToolButton::clicked, this, &AddCruiseTaskDialog::OnSaveBtnClick);
    connect(m_pBtnCancel, &QToolButton::clicked, this, &AddCruiseTaskDialog::OnCancelBtnClick);
    connect(m_pViewScreen, &KXViewScreen::ChangeScreenLayoutRequest, this, &AddCruiseTaskDialog::fitLayout);
    m_cellCounts.clear();
    for (int count : kCellCounts)
        m_cellCounts << count;
}

// Loads the view into the form. Setting the text from code is not held back by the validator, so a
// stored time outside the range is shown as it is and refused only on save.
void AddCruiseTaskDialog::InitParam()
{
    KXVideoScreenLayoutManager *layouts = KXVideoScreenLayoutManager::instance();
    // A stored layout index the manager does not know falls back to the four-cell layout.
    const int index = m_pView->m_nScreenIndex >= 0 && m_pView->m_nScreenIndex < layouts->count()
                          ? m_pView->m_nScreenIndex
                          : 1;
    // The result of getLayout is dereferenced, which is why the index was checked against the
    // manager's count above.
    m_pViewScreen->setLayout(*layouts->getLayout(index));
    m_pEditTime->setText(QString::number(m_pView->m_nTime));
    m_pEditName->setText(m_pView->m_strName);
    m_nCurLayoutIndex = index;
    QMap<kxChannelData *, qint64> cells;
    if (kxTreeModel *model = Model_ServiceLocator::getGroupModel()) {
        for (auto it = m_pView->m_mapChannels.cbegin(); it != m_pView->m_mapChannels.cend(); ++it) {
            kxChannelData *channel = model->getChForID(it->m_nChID);
            // A stored channel that the group model does not know gets no cell in the editor.
            if (!channel)
                continue;
            // The map handed to the editor carries only channel and cell number, so the stream
            // type has to be set on the model's channel object itself. As the channel is the key,
            // one stored in cells 0 and 3 ends up in cell 3 only.
            channel->setStreamType(it->m_nStream);
            cells.insert(channel, it.key());
        }
    }
    m_pViewScreen->setChInofs(cells);
}

// Replaces the whole list. The edited task's own name must not be in it, or saving without a
// rename would be refused.
void AddCruiseTaskDialog::setTaskNames(QStringList names)
{
    m_taskNames = std::move(names);
}

void AddCruiseTaskDialog::showLayoutMenu()
{
    // The button's position is relative to the bar, so the bar does the mapping. With the button
    // at (900, 100) on the screen, the menu spans (700, 148) to (935, 311), which is 236 by 164
    // pixels, starting 48 pixels below the button's top.
    const QPoint p = m_pFramCtr->mapToGlobal(m_pBtnLayout->pos());
    m_pLayoutMenu->setGeometry(QRect(QPoint(p.x() - 200, p.y() + 48), QPoint(p.x() + 35, p.y() + 211)));
    m_pLayoutMenu->show();
}

// An unknown index or the current one changes nothing. The new index is stored before the screen
// is told, so a repeated request for it returns at this check.
void AddCruiseTaskDialog::switchScreenLayout(int index)
{
    KXVideoScreenLayoutManager *layouts = KXVideoScreenLayoutManager::instance();
    if (index == m_nCurLayoutIndex || index < 0 || index >= layouts->count())
        return;
    m_nCurLayoutIndex = index;
    m_pViewScreen->setLayout(*layouts->getLayout(index));
}

// Takes the first entry that is not below chCount, whether that enlarges or shrinks the current
// layout: 7 channels give index 3 with 8 cells, 11 give index 7 with 13 cells. Above 64 the index
// stays 17, one past the table, and switchScreenLayout ignores it unless the manager has such a
// layout.
void AddCruiseTaskDialog::fitLayout(int chCount)
{
    int index = m_cellCounts.size();
    for (int i = 0; i < m_cellCounts.size(); ++i) {
        if (m_cellCounts.at(i) >= chCount) {
            index = i;
            break;
        }
    }
    switchScreenLayout(index);
}

// Every check comes before the first write, so a refused save leaves the view untouched and the
// dialog open. Names are compared with case, so "Gate" and "gate" may stand side by side.
void AddCruiseTaskDialog::OnSaveBtnClick()
{
    const QString name = m_pEditName->text();
    if (name.isEmpty()) {
        Msg() << LoadStringFromID(kNoNameText);
        return;
    }
    if (m_taskNames.contains(name, Qt::CaseSensitive)) {
        Msg() << LoadStringFromID(kNameUsedText);
        return;
    }
    // The validator lets "0" or "1" stand while typing; a dwell time outside the range would make the tour
    // reopen every stream without pause, or overflow its timer.
    bool number = false;
    const qlonglong seconds = m_pEditTime->text().toLongLong(&number);
    if (!number || seconds < kMinDwellSeconds || seconds > kMaxDwellSeconds) {
        Msg() << LoadStringFromID(kBadTimeText);
        return;
    }
    m_pView->m_strName = name;
    // The cast cannot lose anything after the range check. The upper limit of 2147483 seconds is
    // 2147483000 milliseconds, just under the int maximum of 2147483647.
    m_pView->m_nTime = int(seconds);
    m_pView->m_nScreenIndex = m_nCurLayoutIndex;
    m_pView->m_mapChannels.clear();
    m_pViewScreen->getChInfos(m_pView->m_mapChannels);
    emit doneRequest(ResultAccepted, m_pView);
}

void AddCruiseTaskDialog::OnCancelBtnClick()
{
    if (!isChanged()) {
        emit doneRequest(ResultClosed, nullptr);
        return;
    }
    Dialog_Base confirm(new Widget_ConfirmBox(LoadStringFromID(kDiscardText)), LoadStringFromID(kTipsText));
    confirm.activateWindow();
    // Any other answer keeps the dialog open with all edits in place.
    if (confirm.exec() == ResultConfirmed)
        emit doneRequest(ResultClosed, nullptr);
}

bool AddCruiseTaskDialog::isChanged() const
{
    if (m_pEditName->text() != m_pView->m_strName)
        return true;
    // Compares numbers, not text: "05" equals a stored 5, and an empty field counts as 0.
    if (m_pEditTime->text().toInt() != m_pView->m_nTime)
        return true;
    if (m_nCurLayoutIndex != m_pView->m_nScreenIndex)
        return true;
    QMap<qint64, ViewChInfo> cells;
    m_pViewScreen->getChInfos(cells);
    return !sameCells(cells, m_pView->m_mapChannels);
}
