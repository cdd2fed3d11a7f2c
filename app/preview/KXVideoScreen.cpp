/*
 * Shows a growing list of preview cells one page at a time, with one selected cell, a maximised
 * view and a full-screen mode. The list order, the shown layout, the first cell of the page and
 * the selection are the shared state. Mouse presses reach it through an event filter on the cells,
 * and commands come through slots. Page changes set the page start first and then rebuild the
 * widget layout. The rebuild ends in a check of the page information, which can turn back a page
 * lying past the last used cell and so rebuild once more.
 */
#include "KXVideoScreen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "settings/KXAppSettings.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "face/KXFace.h"
#include "widgets/KXVideoScreenLayout.h"
#include "shell/Model_ServiceLocator.h"
#include "PreviewVideo.h"
#include "PreviewVideoFrame.h"
#include "VideoControlBarManager.h"
#include "widgets/Widget_ConfirmBox.h"
#include "devices/kxTreeModel.h"

namespace {

constexpr int kSubStream = 1;
constexpr int kMainStream = 0;
constexpr int kExitQuestionText = 206;
constexpr int kTipsTitleText = 108;
// The leading dot limits the rule to PreviewVideoFrame itself; without it the style sheet would
// match subclasses too.
const QString kIdleStyle = QStringLiteral(".PreviewVideoFrame { border: 1px solid rgb(245, 247, 248); }");
const QString kUnselectedStyle = QStringLiteral("PreviewVideoFrame {border: 2px solid rgb(245, 247, 248);}");
const QString kSelectedStyle = QStringLiteral(".PreviewVideoFrame { border:1px solid #ffd237; }");

// Login type 0 is account login; all other values take the device-login path in this class.
bool accountLogin()
{
    return Model_ServiceLocator::kx_nLoginType == 0;
}

} // namespace

KXVideoScreen::KXVideoScreen(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::All, QPalette::Window, QColor(245, 247, 248));
    setPalette(palette);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    // Made before any cell exists, because newCell installs it as an event filter on each cell and
    // calls it from the status handler.
    m_pControlBarManager = new VideoControlBarManager(this);
    // Kept because the maximised state is told by comparing layout addresses with this one, not by
    // comparing cell counts.
    m_singleLayout = KXVideoScreenLayoutManager::instance()->getLayout(0);
    m_restoreTimer.setInterval(kRestoreTickMs);
    connect(&m_restoreTimer, &QTimer::timeout, this, &KXVideoScreen::doRestorePreview);
    createContextMenu();
    connect(m_pControlBarManager, &VideoControlBarManager::setVideoSelRequest, this,
            &KXVideoScreen::setSelectedVideo);
    if (KXFace *face = KXFace::instance())
        m_pFaceReport = face->createFaceAlarmReport(this);
    if (m_pFaceReport) {
        m_pFaceReport->hide();
        // The panel lives with the face pages, which the live view reaches only through the face interface:
        // its signals are known by name.
        connect(m_pFaceReport, SIGNAL(Adjustlayout(int)), this, SLOT(AdjustFaceLayout(int)));
        connect(m_pFaceReport, SIGNAL(HideFaceReport()), this, SLOT(onFaceReportHideRequest()));
    }
}

KXVideoScreen::~KXVideoScreen()
{
    m_restoreTimer.stop();
    // A full-screen grid is a window of its own; its page's stack no longer owns it.
    // Cells stop their videos as they go, after this grid: nothing of theirs may reach it then.
    for (PreviewVideoFrame *cell : qAsConst(m_cells)) {
        // The cells are child widgets, deleted by the base class destructor when the members of
        // this class are already gone. Both filters and all connections to the grid, the lambda's
        // included, are therefore cut here.
        cell->removeEventFilter(this);
        cell->removeEventFilter(m_pControlBarManager);
        cell->disconnect(this);
    }
}

// The cast only lets the list compare addresses; the cell is not changed. A null cell gives -1, as
// the list holds no null entries.
int KXVideoScreen::cellNumber(const PreviewVideoFrame *cell) const
{
    return m_cells.indexOf(const_cast<PreviewVideoFrame *>(cell));
}

kxChannelData *KXVideoScreen::channelOf(const PreviewVideoFrame *cell)
{
    return cell ? cell->getChannel() : nullptr;
}

// A single view chosen as the normal layout does not count as maximised, since there is no larger
// layout to go back to.
bool KXVideoScreen::isMaximised() const
{
    return m_shownLayout == m_singleLayout && m_normalLayout != m_singleLayout;
}

// Without settings the login mode alone decides; either device login or the customer flag is
// enough for the lower limit.
int KXVideoScreen::cellLimit()
{
    const KXAppSettings *settings = KXAppSettings::instance();
    const bool limited = !accountLogin() || (settings && settings->flag(KXAppSettings::customerPemra));
    return limited ? kMaxCellsLimited : kMaxCells;
}

// Counts as 1 until setLayout has been called, which gives the page arithmetic a divisor before
// that.
int KXVideoScreen::shownCount() const
{
    return m_shownLayout ? m_shownLayout->count() : 1;
}

// With 4 cells shown, cell 6 is on page 6 / 4 = 1 at view 6 % 4 = 2. The cell must belong to this
// grid: the number -1 of a foreign cell yields no real position.
void KXVideoScreen::videoAtPage(const PreviewVideoFrame *cell, int &page, int &view) const
{
    const int number = cellNumber(cell);
    page = number / shownCount();
    view = number % shownCount();
}

// Searches from the end, so gaps before the last used cell do not matter. A result of 0 can mean
// either that only the first cell is used or that none is.
int KXVideoScreen::maxVideoIndex() const
{
    for (int i = m_cells.size() - 1; i >= 0; --i) {
        if (channelOf(m_cells.at(i)))
            return i;
    }
    return 0;
}

// With cell 5 the last used and 4 cells shown this gives 5 / 4 + 1 = 2 pages; an empty grid still
// has one.
int KXVideoScreen::screenPageCount() const
{
    return maxVideoIndex() / shownCount() + 1;
}

PreviewVideoFrame *KXVideoScreen::newCell()
{
    auto *cell = new PreviewVideoFrame(this);
    cell->getVideo()->setGrid(this);
    // Read before the append below, so the index equals the place the cell is about to take in the
    // list.
    cell->setCellIndex(m_cells.size());
    cell->setStyleSheet(kIdleStyle);
    connect(cell, &PreviewVideoFrame::videoStatusChanged, this, [this, cell] {
        m_pControlBarManager->updateButtonStatus();
        if (cell == m_selected)
            emit curVideoStatusChanged(cell);
    });
    connect(cell, &PreviewVideoFrame::previewStoped, this, &KXVideoScreen::doPreviewStoped);
    // Any stop of a cell ends a pending restore, except the restore's own openings (stopRestore knows them).
    connect(cell, &PreviewVideoFrame::previewStopRequested, this, &KXVideoScreen::stopRestore);
    connect(cell, &PreviewVideoFrame::switchVideoFrame, this, &KXVideoScreen::doSwitchVideoFrame);
    // The filter installed last runs first: the grid selects the cell before the bar follows the mouse.
    cell->installEventFilter(m_pControlBarManager);
    cell->installEventFilter(this);
    m_cells.append(cell);
    return cell;
}

bool KXVideoScreen::ensureCell(int number)
{
    if (number < 0 || number >= cellLimit())
        return false;
    // The explicit hide matters: Qt shows children together with their parent unless they were
    // hidden explicitly, and a spare cell would then appear outside the layout.
    while (m_cells.size() <= number)
        newCell()->hide();
    return true;
}

bool KXVideoScreen::isCellVisible(const PreviewVideoFrame *cell) const
{
    const int number = cellNumber(cell);
    // Visibility is asked relative to the grid, so the answer also holds while the grid itself or
    // its window is hidden.
    return number >= m_pageStart && number < m_pageStart + shownCount() && cell->isVisibleTo(this);
}

// Rebuilds the whole widget layout for the page. Callers set m_pageStart to the same start
// beforehand, because the closing updatePageInfo judges the page by that member and not by the
// argument.
int KXVideoScreen::restoreLayout(int start)
{
    if (!m_shownLayout)
        return start;
    for (PreviewVideoFrame *cell : qAsConst(m_cells))
        cell->hide();
    // QWidget refuses a second layout while one is installed, so the old one goes first. Deleting
    // it also deletes the nested grid layout but leaves the cells alive, as they are children of
    // the widget.
    delete layout();
    auto *box = new QHBoxLayout;
    box->setContentsMargins(1, 1, 1, 1);
    box->setSpacing(0);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    int rows = 0, cols = 0;
    m_shownLayout->dimension(rows, cols);
    int next = start;
    QList<PreviewVideoFrame *> placed;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int span = m_shownLayout->cellSize(r, c);
            // A position with span 0 takes no cell from the list. A 3 by 3 layout with one cell of
            // span 2 thus places 1 + 5 = 6 cells, the three other positions under the large one
            // being 0.
            if (span == 0)
                continue;
            while (m_cells.size() <= next)
                newCell()->hide();
            PreviewVideoFrame *cell = m_cells.at(next++);
            grid->addWidget(cell, r, c, span, span);
            placed.append(cell);
        }
    }
    // Equal stretch keeps the positions square whatever the cells' own size hints say.
    for (int r = 0; r < rows; ++r)
        grid->setRowStretch(r, 1);
    for (int c = 0; c < cols; ++c)
        grid->setColumnStretch(c, 1);
    box->addLayout(grid);
    placeFacePanel(box);
    // Qualified because this class has a setLayout of its own, which takes a split-screen layout
    // and would restart the page.
    QWidget::setLayout(box);
    for (PreviewVideoFrame *cell : qAsConst(placed))
        cell->show();
    updatePageInfo();
    return next;
}

// ---- face-alarm panel -------------------------------------------------------------------------------------

bool KXVideoScreen::isFaceReportHidden() const
{
    return !m_pFaceReport || m_pFaceReport->isHidden();
}

bool KXVideoScreen::isFacePanelPinned() const
{
    return m_pFaceReport && m_pFaceReport->property("pinnedState").toInt() != 0;
}

// Docks or floats the panel from its present state, so it can be called repeatedly. After a
// rebuild the box is new and does not hold the panel yet, which puts a pinned one back beside the
// cells.
void KXVideoScreen::placeFacePanel(QHBoxLayout *box)
{
    if (!m_pFaceReport || !box)
        return;
    const bool docked = box->indexOf(m_pFaceReport) >= 0;
    if (!m_pFaceReport->isHidden() && isFacePanelPinned()) {
        if (!docked)
            box->addWidget(m_pFaceReport);
        return;
    }
    if (docked)
        box->removeWidget(m_pFaceReport);
    SetFaceAlarmPos();
}

void KXVideoScreen::SetFaceAlarmPos()
{
    if (!m_pFaceReport)
        return;
    // The offsets match the one-pixel margin of the box: in a grid of 1000 by 600 the panel stands
    // at (764, 1) and measures 236 by 598. The qMax keeps the height from going negative in a very
    // low grid.
    m_pFaceReport->move(width() - kFacePanelWidth, 1);
    m_pFaceReport->setFixedSize(kFacePanelWidth, qMax(0, height() - 2));
    m_pFaceReport->raise();
    if (m_pFaceReport->isVisible())
        m_pFaceReport->activateWindow();
}

// The argument is not used; placeFacePanel reads the pinned state from the panel's property
// instead. Activating the box applies the new geometry at once.
void KXVideoScreen::AdjustFaceLayout(int)
{
    auto *box = qobject_cast<QHBoxLayout *>(layout());
    placeFacePanel(box);
    if (box)
        box->activate();
    updatePageInfo();
}

void KXVideoScreen::ShowOrHideFaceWidget(bool show)
{
    if (!m_pFaceReport)
        return;
    if (!show) {
        // Hidden before the placement, since placeFacePanel takes a panel out of the box only when
        // it is hidden or not pinned.
        m_pFaceReport->hide();
        placeFacePanel(qobject_cast<QHBoxLayout *>(layout()));
        return;
    }
    SetFaceAlarmPos();
    m_pFaceReport->show();
    // A panel pinned before it was hidden goes back beside the cells.
    AdjustFaceLayout(isFacePanelPinned() ? 1 : 0);
}

void KXVideoScreen::onFaceReportHideRequest()
{
    if (m_fullScreen && m_pFaceReport)
        m_pFaceReport->hide();
}

void KXVideoScreen::resizeEvent(QResizeEvent *event)
{
    // A docked panel follows the box; a floating one keeps to the right edge at the grid's height.
    if (!m_fullScreen && m_pFaceReport) {
        auto *box = qobject_cast<QHBoxLayout *>(layout());
        if (!box || box->indexOf(m_pFaceReport) < 0)
            SetFaceAlarmPos();
    }
    QWidget::resizeEvent(event);
}

void KXVideoScreen::mouseMoveEvent(QMouseEvent *event)
{
    const KXAppSettings *settings = KXAppSettings::instance();
    const bool faceAlarms = settings && settings->flag(KXAppSettings::faceFunction) &&
                            DeviceIteminfo::b_supportFaceAlarm;
    // In a grid 1920 wide the panel appears from x = 1910 on. A pinned panel is left alone, as its
    // place is in the box.
    if (faceAlarms && m_fullScreen && m_pFaceReport && !isFacePanelPinned() &&
        event->globalPos().x() >= mapToGlobal(QPoint(width() - kFaceEdgePx, 0)).x()) {
        SetFaceAlarmPos();
        m_pFaceReport->show();
    }
    QWidget::mouseMoveEvent(event);
}

// Sets both layout pointers, which also ends a maximised view, and starts again at the first page.
// The address is kept, so the layout must live as long as the grid uses it. A selection that falls
// off the first page moves to cell 0.
void KXVideoScreen::setLayout(KXVideoScreenLayout &layout)
{
    stopRestore();
    m_normalLayout = m_shownLayout = &layout;
    m_pageStart = 0;
    restoreLayout(0);
    if (!m_cells.isEmpty() && m_selected && !isCellVisible(m_selected))
        setSelectedVideo(m_cells.first());
}

void KXVideoScreen::updatePageInfo()
{
    const int last = maxVideoIndex();
    if (m_pageStart > last && m_shownLayout) {
        // Steps back to the page of the last used cell: with cell 5 the last, 4 shown and a page
        // start of 8, it becomes 5 / 4 * 4 = 4. That is never past the last used cell, so the
        // nested call from restoreLayout does not step back again.
        m_pageStart = last / shownCount() * shownCount();
        restoreLayout(m_pageStart);
        setSelectedVideo(m_cells.value(last));
    }
    emit updatePageInfoRequest(m_pageStart / shownCount(), screenPageCount());
}

// Takes a page counted from 0. A page past the last used cell is turned back by updatePageInfo at
// the end of restoreLayout.
void KXVideoScreen::turnToPage(int page)
{
    stopRestore();
    m_pageStart = page * shownCount();
    restoreLayout(m_pageStart);
}

void KXVideoScreen::nextScreenPage()
{
    turnPageBy(1);
}

void KXVideoScreen::lastScreenPage()
{
    turnPageBy(-1);
}

void KXVideoScreen::turnPageBy(int pages)
{
    stopRestore();
    // One view at a time, the main stream moves with the page from cell to cell.
    const bool single = m_shownLayout == m_singleLayout;
    if (single && m_cells.value(m_pageStart))
        m_cells.at(m_pageStart)->getVideo()->setStreamType(kSubStream);
    // Wraps at both ends. With cell 9 the last used and 4 shown, pages begin at 0, 4 and 8:
    // forward from 8 gives 12, past 9, so 0; back from 0 gives -4, so (3 - 1) * 4 = 8.
    m_pageStart += pages * shownCount();
    if (m_pageStart > maxVideoIndex())
        m_pageStart = 0;
    else if (m_pageStart < 0)
        m_pageStart = (screenPageCount() - 1) * shownCount();
    restoreLayout(m_pageStart);
    if (m_selected && isCellVisible(m_selected))
        return;
    if (PreviewVideoFrame *first = m_cells.value(m_pageStart)) {
        setSelectedVideo(first);
        if (single)
            first->getVideo()->setStreamType(kMainStream);
    }
}

void KXVideoScreen::setSelectedVideo(PreviewVideoFrame *cell)
{
    // The cell left is no longer the selected one when its sound goes off: its status change must not make
    // the page open the sound of the selected cell there again.
    PreviewVideoFrame *previous = m_selected;
    if (!cell) {
        m_selected = nullptr;
        if (previous) {
            previous->setStyleSheet(kUnselectedStyle);
            previous->openOrCloseSound(false);
        }
        syncGroupTree();
        emit curVideoStatusChanged(nullptr);
        updatePageInfo();
        return;
    }
    // Selecting the same cell again repeats the tree and status signals for the listeners but
    // leaves style, sound and page as they are.
    if (cell == m_selected) {
        syncGroupTree();
        emit curVideoStatusChanged(cell);
        return;
    }
    // Only the selected cell is heard.
    m_selected = cell;
    if (previous) {
        previous->setStyleSheet(kIdleStyle);
        previous->openOrCloseSound(false);
    }
    syncGroupTree();
    emit curVideoStatusChanged(cell);
    updatePageInfo();
    // The page check above may have selected another cell already.
    if (m_selected != cell)
        return;
    cell->setStyleSheet(kSelectedStyle);
    if (!isCellVisible(cell)) {
        // Brings up the page that holds the cell: with 4 shown, cell 6 gives a page start of 4; in
        // the single view it gives 6 itself.
        m_pageStart = cellNumber(cell) / shownCount() * shownCount();
        restoreLayout(m_pageStart);
    }
}

// In account login an empty cell still sends an index, an invalid one. In device-login mode an
// empty cell sends nothing.
void KXVideoScreen::syncGroupTree()
{
    if (!m_selected)
        return;
    kxChannelData *channel = channelOf(m_selected);
    if (accountLogin()) {
        kxTreeModel *model = Model_ServiceLocator::getGroupModel();
        QModelIndex index;
        if (channel && model)
            index = model->indexFromObject(channel);
        emit syncGroupTreeRequest(index);
    } else if (channel) {
        emit syncChannelReq(int(channel->getChNo()));
    }
}

void KXVideoScreen::maxmizeOrRestoreVideo(bool)
{
    // With the single view as normal layout there is nothing to switch between.
    if (!m_selected || m_normalLayout == m_singleLayout)
        return;
    PreviewVideoFrame *cell = m_selected;
    const int number = cellNumber(cell);
    if (m_shownLayout == m_normalLayout) {
        // An empty cell past the last used one could not stay maximised: updatePageInfo would turn
        // the page back at once.
        if (!channelOf(cell))
            return;
        m_shownLayout = m_singleLayout;
        m_pageStart = number;
        restoreLayout(m_pageStart);
        cell->getVideo()->setStreamType(kMainStream);
        emit updateStreamBtnStatusReq(true);
    } else {
        // Set before the page start is worked out, because shownCount() reads it. Cell 6 then goes
        // back to the page starting at 6 / 4 * 4 = 4, not to 6.
        m_shownLayout = m_normalLayout;
        cell->getVideo()->setStreamType(kSubStream);
        m_pageStart = number / shownCount() * shownCount();
        restoreLayout(m_pageStart);
        emit updateStreamBtnStatusReq(false);
    }
    emit curVideoStatusChanged(m_selected);
}

void KXVideoScreen::dofullOrRestoreScreen()
{
    // Looked up on first use and kept, since the grid has no parent while in full screen and could
    // not find its way back.
    if (!m_stack)
        m_stack = qobject_cast<QStackedWidget *>(parentWidget());
    if (!m_stack)
        return;
    if (!m_fullScreen) {
        m_stack->removeWidget(this);
        // Without a parent the grid becomes a window of its own. Changing the parent hides a
        // widget, so it has to be shown again below.
        setParent(nullptr, Qt::BypassWindowManagerHint);
        m_stack->window()->hide();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        setGeometry(QRect(QPoint(0, 0), screen.size()));
        showMaximized();
        show();
        activateWindow();
        raise();
        setFocus();
        m_fullScreen = true;
    } else {
        // Drops the window flags so that the grid can be a child widget of the stack again.
        setWindowFlags(Qt::Widget);
        m_stack->addWidget(this);
        // The stack may have made another page current while the grid was away, and adding a
        // widget does not bring it to the front.
        m_stack->setCurrentWidget(this);
        m_stack->window()->show();
        // Cleared before showNormal, so that resizes from then on move a floating panel with the
        // grid again.
        m_fullScreen = false;
        showNormal();
        emit UpdataStrip(isFaceReportHidden());
    }
    if (m_pFaceReport) {
        SetFaceAlarmPos();
        m_pFaceReport->activateWindow();
    }
}

void KXVideoScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape)
        dofullOrRestoreScreen();
    // Ignored even after Escape was handled, so the key goes on to the parent widget.
    event->ignore();
}

// Acts on presses and double clicks of this grid's cells and then hands the event on, so the cell
// and the control bar still get it.
bool KXVideoScreen::eventFilter(QObject *watched, QEvent *event)
{
    auto *cell = qobject_cast<PreviewVideoFrame *>(watched);
    if (!cell || cellNumber(cell) < 0)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        stopRestore();
        // Compares the whole button state: a left press with another button held does not arm a
        // drag.
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::LeftButton)
            cell->setDragArmed(true);
        setSelectedVideo(cell);
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        // Qt delivers a press before the double click, so the cell is already selected and armed
        // here. Disarming keeps a small movement after the double click from starting a drag.
        if (m_selected && static_cast<QMouseEvent *>(event)->buttons() == Qt::LeftButton)
            m_selected->setDragArmed(false);
        maxmizeOrRestoreVideo();
    }
    return QWidget::eventFilter(watched, event);
}

void KXVideoScreen::doSwitchVideoFrame(PreviewVideoFrame *source, PreviewVideoFrame *target)
{
    if (m_fullScreen || !source || !target || source == target)
        return;
    const int from = cellNumber(source);
    const int to = cellNumber(target);
    if (to < 0)
        return;
    if (from >= 0) {
        // The cell widgets change places and keep their channels and the selection. The stored
        // indices must follow the list, and the rebuild puts the widgets at their new positions.
        m_cells.swapItemsAt(from, to);
        source->setCellIndex(to);
        target->setCellIndex(from);
        restoreLayout(m_pageStart);
        return;
    }
    // A cell of another grid: the channels change places, the cells stay.
    kxChannelData *moved = channelOf(source);
    kxChannelData *former = channelOf(target);
    // The source is emptied first, so the moved channel is not held by two cells at once; the
    // target's former channel likewise goes to the source only after the target has let go of it.
    source->setChannel(nullptr, true);
    target->setChannel(moved, true);
    source->setChannel(former, true);
    if (KXVideoScreen *sourceGrid = source->getVideo()->getGrid())
        sourceGrid->controlBarManager()->hideControlBar();
}

void KXVideoScreen::doPreviewStoped(PreviewVideoFrame *cell)
{
    // Comes first because a stop can empty the last page, and the step back then changes the
    // selection. The tree and the comparison below work with the selection that results.
    updatePageInfo();
    syncGroupTree();
    if (cell == m_selected)
        emit curVideoStatusChanged(cell);
}

void KXVideoScreen::closeEvent(QCloseEvent *event)
{
    Dialog_Base dialog(new Widget_ConfirmBox(LoadStringFromID(kExitQuestionText)),
                       LoadStringFromID(kTipsTitleText), nullptr, true, 0);
    // A result of 0 goes on to close; any other leaves everything logged in and the window open.
    if (dialog.exec() != 0) {
        event->ignore();
        return;
    }
    if (!accountLogin()) {
        if (DeviceIteminfo *entry = Model_ServiceLocator::getDevForDevLogin())
            entry->logout();
    } else if (KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel()) {
        // Account login can have several devices in the model, and each is logged out before the
        // close is accepted; device login has the one entry above.
        for (DeviceIteminfo *entry : devices->devicesById())
            entry->logout();
    }
    event->accept();
}
