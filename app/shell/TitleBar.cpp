/*
 * Builds and runs the band at the top of a window: widgets, menus and connections are made once in
 * the constructor, and tabs are then placed by hand between the logo block and the button block.
 * The order of m_tabs is the order on screen; the first m_visible of them get a slot and the rest
 * become entries of the overflow menu. After a change of tabs or width the steps run in a fixed
 * order: updateVisibleTabNum, then the choice or move of the current tab, then resizeTabsPositon,
 * since the later steps read m_visible. Closing, moving, locking and logging out leave as signals,
 * and a tab goes only when the receiver calls removeTab with its index.
 */
#include "TitleBar.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <kxcommon/TimeScale.h>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/Dialog_TitleBar.h"
#include "settings/KXAppSettings.h"
#include "KXExtensionTable.h"
#include "widgets/KXSkinnedButton.h"
#include "KXTab.h"
#include "settings/KXUserTable.h"
#include "KXWindBase.h"
#include "KxPushButton.h"
#include "MainWindow.h"
#include "widgets/Model_MsgHelper.h"
#include "Model_ServiceLocator.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "widgets/WaitingDialog.h"
#include "Widget_About.h"

namespace {

// A negative toolTipId means no tool tip; CreateWidget passes -1 for buttons that have none in the
// current login mode.
SSToolButton *toolButton(QWidget *parent, const char *picture, int toolTipId)
{
    auto *button = new SSToolButton(parent, false);
    button->setBorderImage(ResFun::GetPngResUrlByName(QString::fromLatin1(picture), true), 3, 16, 6, 0);
    if (toolTipId >= 0)
        button->setToolTip(LoadStringFromID(toolTipId));
    return button;
}

// Menu pictures are the buttons' state strips: the entry shows their normal and hover tiles.
QIcon menuIcon(const char *picture)
{
    return KXSkinnedButton::stripIcon(ResFun::GetPngResUrlByName(QString::fromLatin1(picture), true), 16);
}

// The variant must hold the page as a QWidget pointer turned into void *. A pointer to another
// base of the same object would come back as a wrong address, because a cast from void * adjusts
// nothing. A variant that can't be converted to void * gives null.
QWidget *pageOf(const QVariant &data)
{
    return static_cast<QWidget *>(data.value<void *>());
}

// A lock is offered only with a lock bar and a password that unlocks it.
bool lockOffered()
{
    const KXLockBarMaker &lock = KXExtensionTable::instance().usersHooks().lockBar;
    // A lock bar that registers no available callback counts as available.
    return lock.make && (!lock.available || lock.available());
}

} // namespace

TitleBar::TitleBar(QWidget *parent) : QFrame(parent), m_mimeType(QString::fromLatin1(KXWindBase::kTabDragFormat))
{
    // Both conditions are needed for 120-pixel tabs, otherwise the width stays at 56. It is
    // settled before the first tab exists, so slot arithmetic can use one width for the whole
    // strip.
    if (KXAppSettings::instance()->flag(KXAppSettings::customerPemra) && Model_ServiceLocator::kx_nLoginType == 1)
        m_tabWidth = kWideTabWidth;
    setAcceptDrops(true);
    // The order matters: the connections and the layout use the pointers that CreateWidget fills
    // in.
    CreateWidget();
    CreateConnection();
    CreateLayout();
    SetStyle();
}

TitleBar::~TitleBar()
{
    // The waiting dialog is a child of the widget given to startWaitForDialg, which need not be
    // this strip, so it is ended here explicitly.
    stopWaitForDialg();
}

void TitleBar::CreateWidget()
{
    // Login type 0 is the ordinary user login; every other value is treated as device login here
    // and in insertTab.
    const bool deviceLogin = Model_ServiceLocator::kx_nLoginType != 0;
    m_userMenu = new QMenu(this);
    m_overflowMenu = new QMenu(this);
    m_viewMenu = new QMenu(this);

    const KXExtensionTable &table = KXExtensionTable::instance();
    m_lockAction = m_userMenu->addAction(menuIcon("home/Header/lock"), LoadStringFromID(715));
    // Entries whose subsystem registered nothing are absent: no lock bar, no login form, no player.
    m_lockAction->setVisible(lockOffered());
    // Without this entry m_switchUserAction stays null, as m_logoutAction does outside device
    // login, so later code tests both pointers before use.
    if (!deviceLogin && table.usersHooks().loginDialog.make) {
        m_switchUserAction = m_userMenu->addAction(menuIcon("home/Header/user"), LoadStringFromID(277));
    }
    m_aboutAction = m_userMenu->addAction(menuIcon("home/Header/about"), LoadStringFromID(325));
    m_helpAction = m_userMenu->addAction(menuIcon("home/Header/help"), LoadStringFromID(1128));
    m_helpAction->setVisible(false);
    if (deviceLogin) {
        m_logoutAction = m_userMenu->addAction(menuIcon("home/Header/shutdown"), LoadStringFromID(1129));
    }

    m_act1024 = m_viewMenu->addAction(LoadStringFromID(1175));
    m_act1280 = m_viewMenu->addAction(LoadStringFromID(1176));
    m_act1920 = m_viewMenu->addAction(LoadStringFromID(1177));
    for (QAction *action : {m_act1024, m_act1280, m_act1920})
        action->setCheckable(true);
    m_playerAction = m_viewMenu->addAction(LoadStringFromID(1231));
    m_playerAction->setVisible(bool(table.localRecordHooks().localPlayer.make));

    m_viewBtn = toolButton(this, "home/Header/view", 1178);
    m_viewBtn->setVisible(false);
    m_upgradeBtn = toolButton(this, "home/Header/Upgrade", deviceLogin ? 548 : -1);
    m_upgradeBtn->setVisible(false);
    // The one tool button that starts visible; the others are hidden until something shows them.
    m_userBtn = toolButton(this, "home/Header/userSwitch", deviceLogin ? -1 : 277);
    m_userBtn->setObjectName(QStringLiteral("m_userBtn"));
    m_minBtn = toolButton(this, "home/Header/mini", 138);
    m_minBtn->setVisible(false);
    m_restoreBtn = toolButton(this, "home/Header/restore", 547);
    m_restoreBtn->setVisible(false);
    m_maxBtn = toolButton(this, "home/Header/max", 136);
    m_maxBtn->setVisible(false);
    m_closeBtn = toolButton(this, "home/Header/close", 42);
    m_closeBtn->setObjectName(QStringLiteral("CloseButton"));
    m_closeBtn->setVisible(false);

    m_overflowBtn = new KxPushButton(this);
    m_overflowBtn->setResName(ResFun::GetPngResUrlByName(QStringLiteral("home/Header/tab_dropdown"), true), 3);
    m_overflowBtn->setFixedSize(24, kDefaultHeight);
    m_overflowBtn->hide();

    m_titleLabel = new QLabel(this);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    // Stays out of the layout; resizeEvent places it relative to the title label.
    m_subtitleLabel = new QLabel(this);
    m_subtitleLabel->setAlignment(Qt::AlignCenter);

    // A bare child outside the layout, moved by placeDropMarker during a drag.
    m_dropMarker = new QWidget(this);
    m_dropMarker->setStyleSheet(QStringLiteral("background-color:red"));
    m_dropMarker->hide();

    // Null when no gauge is registered; the layout and mouseMoveEvent both test for that.
    const KXCpuGaugeMaker &gauge = KXExtensionTable::instance().alarmsHooks().cpuGauge;
    m_cpuGauge = gauge.make ? gauge.make(this) : nullptr;
}

void TitleBar::CreateConnection()
{
    connect(m_viewBtn, &QToolButton::clicked, this, &TitleBar::viewMenu);
    connect(m_userBtn, &QToolButton::clicked, this, &TitleBar::switchUserMenu);
    connect(m_minBtn, &QToolButton::clicked, this, &TitleBar::minRequest);
    // The mark changes before the signal goes out, so a directly connected slot that reads
    // isMaximisedMark sees the new state.
    connect(m_restoreBtn, &QToolButton::clicked, this, [this] {
        m_maximised = false;
        emit showMinRequest();
    });
    connect(m_maxBtn, &QToolButton::clicked, this, [this] {
        m_maximised = true;
        emit showMaxRequest();
    });
    connect(m_closeBtn, &QToolButton::clicked, this, &TitleBar::closeRequest);
    connect(m_overflowBtn, &QPushButton::clicked, this, &TitleBar::popupMenu);
    connect(m_lockAction, &QAction::triggered, this, &TitleBar::openlock);
    // Single shot, because each startWaitForDialg starts the limit anew.
    m_waitTimer.setSingleShot(true);
    connect(&m_waitTimer, &QTimer::timeout, this, &TitleBar::stopWaitForDialg);
    if (m_switchUserAction)
        connect(m_switchUserAction, &QAction::triggered, this, &TitleBar::switchUser);
    connect(m_aboutAction, &QAction::triggered, this, &TitleBar::openAbout);
    connect(m_helpAction, &QAction::triggered, this, &TitleBar::openHelp);
    if (m_logoutAction)
        connect(m_logoutAction, &QAction::triggered, this, &TitleBar::logout);
    // Signal to signal: the strip passes the size choice on and resizes nothing itself.
    connect(m_act1024, &QAction::triggered, this, &TitleBar::show1024768);
    connect(m_act1280, &QAction::triggered, this, &TitleBar::show1280800);
    connect(m_act1920, &QAction::triggered, this, &TitleBar::show19201080);
    connect(m_playerAction, &QAction::triggered, this, &TitleBar::OpenPlayer);
}

void TitleBar::CreateLayout()
{
    setFixedHeight(kDefaultHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_mainLayout = new QHBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);

    m_logoLayout = new QVBoxLayout;
    m_logoLayout->addStretch();
    m_logoLayout->addWidget(m_titleLabel);
    m_logoLayout->addStretch();
    // The margin counts as part of the logo block's geometry, so the tab area begins to the right
    // of it even when the title is empty.
    m_logoLayout->setContentsMargins(kLogoLeftMargin, 0, 0, 20);
    m_mainLayout->addLayout(m_logoLayout);
    // The free room between logo and buttons is the tab area: it takes every spare pixel.
    m_mainLayout->addStretch(1);
    m_mainLayout->addWidget(m_overflowBtn);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(7);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addStretch();
    for (QWidget *button : std::initializer_list<QWidget *>{m_viewBtn, m_upgradeBtn, m_userBtn, m_minBtn,
                                                            m_restoreBtn, m_maxBtn, m_closeBtn})
        buttonRow->addWidget(button);
    buttonRow->addSpacing(2);
    m_buttonLayout = new QVBoxLayout;
    // The 22-pixel margin lies inside the button block, so it separates the buttons from the tab
    // area, which ends at the block's left edge.
    m_buttonLayout->setContentsMargins(22, 0, 0, 0);
    m_buttonLayout->addLayout(buttonRow);
    m_buttonLayout->addSpacing(1);
    if (m_cpuGauge)
        m_buttonLayout->addWidget(m_cpuGauge);
    m_buttonLayout->addStretch();
    m_mainLayout->addLayout(m_buttonLayout);
}

void TitleBar::SetStyle()
{
    setObjectName(QStringLiteral("TitleBar"));
}

// Reads the geometry the layout last computed, so the value is meaningful only once the layout has
// run. A longer title widens the logo block and pushes the tabs to the right.
int TitleBar::tabAreaLeft() const
{
    return m_logoLayout->geometry().right();
}

int TitleBar::tabAreaRight() const
{
    return m_buttonLayout->geometry().left();
}

// Asks for index 0, which insertTab turns into 1 when a fixed first tab exists, so the newest page
// appears right after the home tab.
void TitleBar::addTab(const QIcon &icon, const QIcon &hoverIcon, const QString &text, QVariant &data)
{
    insertTab(0, icon, hoverIcon, text, data);
}

// Creates the tab, makes it current and lays out the strip. An index outside 0..count() is
// ignored. The properties of the tab are decided at creation: the first tab of an empty strip with
// a fixed first position can be neither closed nor moved, nor can tabs in device login; others
// follow the last setCloseEnable and setMoveEnable.
void TitleBar::insertTab(int index, const QIcon &icon, const QIcon &hoverIcon, const QString &text,
                         QVariant &data)
{
    const int n = count();
    if (index < 0 || index > n)
        return;
    if (index == 0 && m_firstFixed && n > 0)
        index = 1;
    const bool fixedFirst = m_firstFixed && n == 0;
    const bool deviceLogin = Model_ServiceLocator::kx_nLoginType != 0;
    const bool closable = !fixedFirst && !deviceLogin && m_newClosable;
    const bool movable = !fixedFirst && !deviceLogin && m_newMovable;
    auto *tab = new KXTab(icon, hoverIcon, text, this, closable, movable);
    // The page is dereferenced for its object name, so it must be alive or null at this point. The
    // page named "alarm" gets no close button whatever the other settings say.
    QWidget *page = pageOf(data);
    if (page && page->objectName() == QLatin1String("alarm"))
        tab->setClose(false);
    tab->setData(data);
    connect(tab, &KXTab::moveTab, this, &TitleBar::moveTabRespose);
    connect(tab, &KXTab::presseTab, this, &TitleBar::presseTabRespose);
    connect(tab, &KXTab::removeTab, this, &TitleBar::removeTabRespose);
    // A change of user closes every tab that can be closed; the home tab stays.
    const KXUserChangeConnector &userChange = KXExtensionTable::instance().usersHooks().userChange;
    if (userChange)
        userChange(tab, [tab] { tab->closeBtnClicked(); });
    tab->setFixedWidth(m_tabWidth);
    tab->show();
    m_tabs.insert(index, tab);
    // Must come before setCurrentIndex, which compares the index with m_visible to decide whether
    // the new tab has to be pulled out of the overflow menu.
    updateVisibleTabNum();
    setCurrentIndex(n == 0 ? 0 : index);
    resizeTabsPositon(false);
}

void TitleBar::removeTab(int index, bool animate)
{
    if (index < 0 || index >= count())
        return;
    // Kept as a pointer because indexes shift once a tab is taken out. With tab 3 current,
    // removing tab 1 leaves the same tab current at index 2; removing the current tab 2 selects
    // its left neighbour, tab 1.
    KXTab *current = tabAt(m_currentIndex);
    KXTab *tab = m_tabs.takeAt(index);
    tab->close();
    delete tab;
    updateVisibleTabNum();
    int next;
    if (tab == current)
        next = index == 0 ? 0 : index - 1;
    else
        next = int(m_tabs.indexOf(current));
    setCurrentIndex(next);
    resizeTabsPositon(animate);
}

// Removes nothing itself: it asks for the close by signal and stops at the first match. Data held
// by no tab emits nothing.
void TitleBar::removeTab(QVariant &data, bool)
{
    for (int i = 0; i < count(); ++i) {
        if (m_tabs[i]->data() == data) {
            emit tabCloseRequested(i);
            return;
        }
    }
}

// Makes a tab current and guarantees a currentChanged for every valid index, even if that tab was
// current already. An invalid index changes nothing and emits nothing.
void TitleBar::setCurrentIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    for (KXTab *tab : qAsConst(m_tabs))
        tab->setPressed(false);
    // Set before moveTab, which finds the current tab through m_currentIndex and would otherwise
    // follow the previous one.
    m_currentIndex = index;
    m_tabs[index]->setPressed(true);
    // A tab in the overflow menu is brought to the front. With five visible tabs and a fixed first
    // one, choosing index 7 moves that tab to index 1.
    if (index >= m_visible) {
        moveTab(index, m_firstFixed ? 1 : 0);
        resizeTabsPositon(false);
    }
    // Reports m_currentIndex and not the argument, since the move above may have changed it: in
    // the example receivers get 1, but 7 if moveTab refused.
    emit currentChanged(m_currentIndex);
}

void TitleBar::setCurrentByData(QVariant data)
{
    for (int i = 0; i < count(); ++i) {
        if (m_tabs[i]->data() == data) {
            setCurrentIndex(i);
            return;
        }
    }
}

// Changes only the order and the current index. The caller must follow with resizeTabsPositon, or
// the tabs keep their old places and the overflow entries carry outdated indexes. Returns false
// when nothing moved.
bool TitleBar::moveTab(int from, int to)
{
    const int n = count();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to)
        return false;
    // The tab at the target must be movable as well, so a pinned tab can't be pushed out of its
    // slot by moving another onto it.
    if (!m_tabs[from]->moveEnable() || !m_tabs[to]->moveEnable())
        return false;
    // The current tab is followed by pointer. With tab 2 current, moving tab 4 to index 1 shifts
    // it to index 3.
    KXTab *current = tabAt(m_currentIndex);
    m_tabs.move(from, to);
    m_currentIndex = int(m_tabs.indexOf(current));
    return true;
}

void TitleBar::setData(int index, QVariant &data)
{
    if (KXTab *tab = tabAt(index))
        tab->setData(data);
}

QVariant TitleBar::getData(int index) const
{
    const KXTab *tab = tabAt(index);
    return tab ? tab->data() : QVariant();
}

QIcon TitleBar::getIcon(int index) const
{
    const KXTab *tab = tabAt(index);
    return tab ? tab->getIcon() : QIcon();
}

QIcon TitleBar::getIcon_hover(int index) const
{
    const KXTab *tab = tabAt(index);
    if (!tab)
        return QIcon();
    // The hover picture is handed out only in the dark style; otherwise callers get the normal
    // one.
    return KXAppSettings::instance()->flag(KXAppSettings::customerDarkStyle) ? tab->getIcon_hover()
                                                                              : tab->getIcon();
}

QString TitleBar::getText(int index) const
{
    const KXTab *tab = tabAt(index);
    return tab ? tab->getText() : QString();
}

QString TitleBar::getText(QVariant &data) const
{
    for (const KXTab *tab : m_tabs) {
        if (tab->data() == data)
            return tab->getText();
    }
    return QString();
}

// Gives the slot assigned to the tab, which during an animation can differ from where it is drawn.
QRect TitleBar::tabRect(int index) const
{
    const KXTab *tab = tabAt(index);
    return tab ? tab->targetRect() : QRect();
}

// Looks at x only, and counts the gap after a tab as part of it, so neighbouring slots leave no
// hole. Hidden tabs are skipped because they keep the slot from when they were last visible.
int TitleBar::tabIndexAtPoint(QPoint point) const
{
    for (int i = 0; i < count() && i < m_visible; ++i) {
        const QRect r = m_tabs[i]->targetRect();
        if (point.x() >= r.left() && point.x() <= r.right() + m_tabSpacing)
            return i;
    }
    return -1;
}

KXTab *TitleBar::tabAt(int index) const
{
    return index >= 0 && index < count() ? m_tabs[index] : nullptr;
}

// Applies to existing tabs and is remembered for those inserted later; a fixed first tab is left
// alone. setMoveEnable works the same way.
void TitleBar::setCloseEnable(bool closable)
{
    m_newClosable = closable;
    for (int i = m_firstFixed ? 1 : 0; i < count(); ++i)
        m_tabs[i]->setClose(closable);
}

void TitleBar::setMoveEnable(bool movable)
{
    m_newMovable = movable;
    for (int i = m_firstFixed ? 1 : 0; i < count(); ++i)
        m_tabs[i]->setMove(movable);
}

void TitleBar::fixFirstTab(bool fixed)
{
    m_firstFixed = fixed;
    if (!m_tabs.isEmpty()) {
        m_tabs[0]->setClose(fixed);
        m_tabs[0]->setMove(fixed);
    }
}

// Counts how many whole tabs fit. All are visible if they fit without the overflow button;
// otherwise the button's width is taken off first. With edges 200 and 500 and 59 pixels per tab,
// five tabs need 295 of 297 and all show; six need 354, so (300 - 24 - 3) / 59 gives 4. Placing
// the tabs is left to resizeTabsPositon.
int TitleBar::updateVisibleTabNum()
{
    const int left = tabAreaLeft();
    const int right = tabAreaRight();
    const int n = count();
    const int step = m_tabWidth + m_tabSpacing;
    if (right - left - 3 < n * step) {
        m_overflowBtn->show();
        m_visible = qMax(0, (right - left - m_overflowBtn->width() - 3) / step);
    } else {
        m_overflowBtn->hide();
        m_visible = n;
    }
    return m_visible;
}

// Returns true when the current tab was in the overflow menu and a move to the front was tried,
// even if moveTab refused it. No currentChanged is emitted although the index may differ
// afterwards.
bool TitleBar::checkCurIndexIsInMenu()
{
    if (m_currentIndex < m_visible)
        return false;
    moveTab(m_currentIndex, m_firstFixed ? 1 : 0);
    resizeTabsPositon(false);
    return true;
}

// Gives every tab its slot or its menu entry according to m_visible, which must be up to date. The
// overflow menu is rebuilt from nothing each time, so its entries match the current order.
void TitleBar::resizeTabsPositon(bool animate)
{
    m_overflowMenu->clear();
    if (m_tabs.isEmpty())
        return;
    const int left = tabAreaLeft();
    for (int i = 0; i < count(); ++i) {
        KXTab *tab = m_tabs[i];
        // Slots follow from the index alone: with the area starting at 200 and tabs of 56 plus 3,
        // tab 2 starts at 318.
        const QRect rect(left + i * (m_tabWidth + m_tabSpacing), 0, m_tabWidth, height());
        if (i < m_visible) {
            tab->show();
            tab->setTargetRect(rect);
            if (animate)
                tab->animationMove();
            else
                tab->setGeometry(rect);
        } else {
            tab->hide();
            // Parked at the overflow button, so that is its position when it is next shown, before
            // it gets a slot.
            tab->move(m_overflowBtn->x(), 0);
            QAction *action = m_overflowMenu->addAction(tab->getIcon(), tab->getText());
            action->setParent(m_overflowBtn);
            // The index holds only until the next change of order, hence the rebuild after each
            // move.
            action->setData(i);
            connect(action, &QAction::triggered, this, &TitleBar::menuClicked);
        }
    }
}

// Turns a pointer position into an insertion index from 0 to the number of visible tabs. Left of
// all tabs, or over a fixed first tab, the answer is 1 so that nothing lands before it; right of
// the last visible tab it is the visible count.
int TitleBar::dropIndexAt(int x) const
{
    const int visible = qMin(m_visible, count());
    if (visible == 0)
        return 0;
    if (x < m_tabs[0]->targetRect().left())
        return m_firstFixed ? 1 : 0;
    if (x > m_tabs[visible - 1]->targetRect().right())
        return visible;
    for (int i = 0; i < visible; ++i) {
        const QRect r = m_tabs[i]->targetRect();
        if (x >= r.left() && x <= r.right() + m_tabSpacing) {
            if (i == 0 && m_firstFixed)
                return 1;
            // The half of the tab under the pointer decides. For a tab at index 2 starting at 318,
            // the middle is 346: x = 340 inserts at 2, x = 350 at 3.
            return x > r.left() + r.width() / 2 ? i + 1 : i;
        }
    }
    return 0;
}

// The marker fills the gap before the insertion index: for index 2 with tab 1 ending at 314, it
// covers 315 to 317. Index 0 puts it at the start of the tab area.
void TitleBar::placeDropMarker(int index)
{
    int left = tabAreaLeft();
    if (index > 0 && index <= count())
        left = m_tabs[index - 1]->targetRect().right();
    m_dropMarker->setGeometry(left + 1, 0, m_tabSpacing, height());
    // Tabs are created after the marker and so stack above it; raising keeps it visible.
    m_dropMarker->raise();
}

// An empty string leaves the existing text in place, so this call can't clear a label.
void TitleBar::setTitle(const QString &title, const QString &subtitle)
{
    if (!title.isEmpty())
        m_titleLabel->setText(title);
    if (!subtitle.isEmpty())
        m_subtitleLabel->setText(subtitle);
    m_titleLabel->show();
    m_subtitleLabel->show();
}

void TitleBar::SetTitlePixmap(const QString &path)
{
    m_titlePixmap.load(path);
}

// Only the first path is loaded, and its picture serves as left, middle and right. The strip takes
// the picture's height; the null test keeps a failed load from collapsing it to zero.
void TitleBar::loadBkPixmap(const QString &left, const QString &, const QString &)
{
    m_bkLeft.load(left);
    m_bkMiddle = m_bkLeft;
    m_bkRight = m_bkLeft;
    m_bkLoaded = true;
    if (!m_bkLeft.isNull())
        setFixedHeight(m_bkLeft.height());
}

void TitleBar::setCloseBtnEnabled(bool visible)
{
    m_closeBtn->setVisible(visible);
}

// The actions leave the menu but are not deleted, so m_lockAction stays valid for switchUserMenu,
// which still sets its visibility.
void TitleBar::hideUserToolMenu()
{
    m_userMenu->removeAction(m_lockAction);
    if (m_switchUserAction)
        m_userMenu->removeAction(m_switchUserAction);
}

// The button must be a direct child of the strip, as its position is read in strip coordinates.
// Blocks until the menu closes.
void TitleBar::execMenuBelow(QMenu *menu, QWidget *button)
{
    menu->exec(mapToGlobal(QPoint(button->x(), button->y() + button->height())));
}

void TitleBar::popupMenu()
{
    execMenuBelow(m_overflowMenu, m_overflowBtn);
}

// Works only when called through an action's signal; on a direct call sender() is null and nothing
// happens.
void TitleBar::menuClicked()
{
    if (auto *action = qobject_cast<QAction *>(sender()))
        setCurrentIndex(action->data().toInt());
}

// Handles each move of a pressed tab: first swaps with the tab under the pointer, then checks
// whether the pointer has left the strip.
void TitleBar::moveTabRespose(KXTab *tab, QMouseEvent *event)
{
    const QPoint p = mapFromGlobal(event->globalPos());
    const int i = tabIndexAtPoint(p);
    if (i >= 0 && i != m_currentIndex && tabAt(m_currentIndex) == tab) {
        const QRect target = m_tabs[i]->targetRect();
        const int middle = target.left() + target.width() / 2;
        // A swap needs the pointer moving towards the target and the dragged tab's leading edge
        // past the target's middle. For a target at 200 with width 56 the middle is 228, so a tab
        // dragged left swaps once its x is below 228. The direction test keeps tabs from flipping
        // back and forth.
        const bool swapLeft = m_lastTabDrag.x() > p.x() && i < m_currentIndex && tab->x() < middle;
        const bool swapRight = m_lastTabDrag.x() < p.x() && i > m_currentIndex && tab->x() + tab->width() > middle;
        if ((swapLeft || swapRight) && moveTab(m_currentIndex, i))
            resizeTabsPositon(true);
    }
    m_lastTabDrag = p;
    if (!rect().contains(p) && tab->dragEnable()) {
        // The mouse button is still down here, so the tab is sent a release of its own to finish
        // its press before tabLeave tells the window to take over.
        QMouseEvent release(QEvent::MouseButtonRelease, event->localPos(), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(tab, &release);
        emit tabLeave(m_currentIndex);
    }
}

void TitleBar::presseTabRespose(KXTab *tab, QMouseEvent *event)
{
    // Starting point for the direction test in moveTabRespose; without it the first move would be
    // compared with the previous drag.
    m_lastTabDrag = mapFromGlobal(event->globalPos());
    const int index = int(m_tabs.indexOf(tab));
    if (index != m_currentIndex)
        setCurrentIndex(index);
}

void TitleBar::removeTabRespose(KXTab *tab)
{
    emit tabCloseRequested(int(m_tabs.indexOf(tab)));
}

void TitleBar::switchUserMenu()
{
    // Asked again at each opening, because the answer can change after the menu was built.
    m_lockAction->setVisible(lockOffered());
    execMenuBelow(m_userMenu, m_userBtn);
}

void TitleBar::openlock()
{
    emit lockApp();
    if (const KXLockLogger &log = KXExtensionTable::instance().logsHooks().lockLogger)
        log();
}

void TitleBar::startWaitForDialg(QWidget *parent)
{
    if (m_waiting)
        return;
    auto *dialog = new WaitingDialog(parent, 1);
    m_waiting = dialog;
    dialog->Start();
    // Started before exec(), which does not return until the dialog ends; the timer fires inside
    // that nested event loop. Nothing after exec() touches the dialog, since it may be deleted by
    // then.
    m_waitTimer.start(int(kxcommon::scaledMs(kWaitLimitMs)));
    dialog->exec();
}

WaitingDialog *TitleBar::waitingDialog() const
{
    return m_waiting;
}

void TitleBar::stopWaitForDialg()
{
    if (!m_waiting)
        return;
    m_waitTimer.stop();
    // m_waiting is cleared before Stop() and the deletion, so a nested call to this method finds
    // nothing to end and returns.
    WaitingDialog *dialog = m_waiting;
    m_waiting = nullptr;
    dialog->Stop();
    // Deleting the dialog ends its exec(), which guards against exactly this.
    delete dialog;
}

void TitleBar::openAbout()
{
    Dialog_Base dialog(new Widget_About, LoadStringFromID(325));
    dialog.activateWindow();
    dialog.exec();
}

void TitleBar::switchUser()
{
    const KXLoginDialogMaker &login = KXExtensionTable::instance().usersHooks().loginDialog;
    if (!login.make)
        return;
    // With one user or none there is nobody to switch to, so a message replaces the login form.
    if (KXUserTable().allUserCount() <= 1) {
        Msg() << LoadStringFromID(288);
        return;
    }
    QWidget *form = login.make();
    Dialog_Base dialog(form, QString(), nullptr, true, 0);
    if (QWidget *bar = dialog.getDialogTitle())
        bar->hide();
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    // Done after the dialog is shown and activated, so the focus goes into a visible window.
    if (login.setDefaultFouce)
        login.setDefaultFouce(form);
    dialog.setWindowStaysOnTopHint(true);
    dialog.exec();
}

// Takes the path of a tab's own close request: the signal reaches removeTabRespose, which emits
// tabCloseRequested for the current tab.
void TitleBar::RestoreAlarm()
{
    if (KXTab *tab = tabAt(m_currentIndex))
        emit tab->removeTab(tab);
}

void TitleBar::logout()
{
    // Set before the signal so that slots handling the logout already see it.
    Model_ServiceLocator::s_simpleLogout = true;
    emit logoutRequested();
}

void TitleBar::viewMenu()
{
    execMenuBelow(m_viewMenu, m_viewBtn);
}

void TitleBar::OpenPlayer()
{
    if (Model_ServiceLocator::m_hMainWnd)
        Model_ServiceLocator::m_hMainWnd->OpenLocalPlayer();
}

// Starts a window drag. Positions are global because the window moves under the pointer, which
// would distort local ones. Ignoring the event lets the parent widget see it too.
void TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_lastGlobal = event->globalPos();
        m_windowDrag = true;
        emit pressWindowRequest();
    }
    event->ignore();
}

void TitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_windowDrag = false;
    event->ignore();
}

// Flips the mark, so the result depends on the last button, double click or showMaxBtn/showMinBtn
// call.
void TitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_maximised = !m_maximised;
    if (m_maximised)
        emit showMaxRequest();
    else
        emit showMinRequest();
    event->ignore();
}

void TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    const KXCpuGaugeMaker &gauge = KXExtensionTable::instance().alarmsHooks().cpuGauge;
    // While the gauge shows its tool tip the window stays put. m_lastGlobal is not advanced, so
    // the next move that gets through covers the skipped distance.
    if (m_cpuGauge && gauge.isToolTipShow && gauge.isToolTipShow(m_cpuGauge))
        return;
    if (m_windowDrag) {
        // Sends the step since the last event, not the total: from x = 500 to 512 it sends 12, and
        // 512 becomes the new base.
        emit moveWindowRequest(event->globalPos() - m_lastGlobal);
        m_lastGlobal = event->globalPos();
    }
    event->ignore();
}

void TitleBar::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    // Until loadBkPixmap has been called nothing extra is painted, not even a title picture
    // already set.
    if (!m_bkLoaded)
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_titlePixmap);
    painter.drawPixmap(width() - m_bkRight.width(), 0, m_bkRight);
    // The middle is stretched over what the side widths leave: with a strip of 1000 and sides of
    // 100 it covers 800 pixels from x = 100.
    painter.drawPixmap(QRect(m_bkLeft.width(), 0, width() - m_bkRight.width() - m_bkLeft.width(), height()),
                       m_bkMiddle);
    // Drawn again because the middle part covers whatever of the title picture reaches beyond the
    // left width.
    painter.drawPixmap(0, 0, m_titlePixmap);
}

void TitleBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    const QRect title = m_titleLabel->geometry();
    // Tucks the subtitle under the title with a slight overlap: a title ending at 30 gives rows 25
    // to 44, 20 pixels high.
    m_subtitleLabel->setGeometry(QRect(QPoint(title.left(), title.bottom() - 5),
                                       QPoint(title.right(), title.bottom() + 14)));
    // A narrower strip can push the current tab into the overflow menu, so the count is renewed
    // first and the tab brought forward before all slots are assigned. No currentChanged is
    // emitted here.
    updateVisibleTabNum();
    if (m_currentIndex >= m_visible)
        moveTab(m_currentIndex, m_firstFixed ? 1 : 0);
    resizeTabsPositon(false);
}

bool TitleBar::acceptsDrag(const QDropEvent *event) const
{
    // Only a drag that started in a widget of this process names a live record of ours.
    return event->source() && event->mimeData()->hasFormat(m_mimeType) &&
           KXWindBase::liveDragRecord(KXWindBase::dragSerial(event->mimeData()));
}

void TitleBar::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptsDrag(event))
        return;
    // The action is set explicitly, since accept() alone would keep the one proposed by the
    // source.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    m_dropMarker->show();
}

void TitleBar::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptsDrag(event))
        return;
    m_dropIndex = dropIndexAt(event->pos().x());
    placeDropMarker(m_dropIndex);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TitleBar::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropMarker->hide();
}

void TitleBar::dropEvent(QDropEvent *event)
{
    // Hidden before the check, so the marker disappears even when the drop is refused.
    m_dropMarker->hide();
    if (!acceptsDrag(event))
        return;
    // Computed afresh from the drop position, so the result does not rely on the last move event.
    m_dropIndex = dropIndexAt(event->pos().x());
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The data belongs to the drag, so receivers must read it during the signal and not keep the
    // pointer.
    emit dragIn(m_dropIndex, event->mimeData());
}
