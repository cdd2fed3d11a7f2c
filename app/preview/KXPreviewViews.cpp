// Saved views and the view tour of the live-view page.
#include <QTimer>

#include <algorithm>
#include <limits>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "KXPreview.h"
#include "KXVideoScreen.h"
#include "settings/KXView.h"
#include "views/KXViews.h"
#include "shell/Model_ServiceLocator.h"
#include "PreviewViewScreenList.h"
#include "widgets/Widget_ConfirmBox.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "kxcommon/TimeScale.h"
#include "ui_KXPreview.h"

namespace {

// Marks the placeholder row of the plan selector, so no real plan may have this id.
constexpr qint64 kNoPlan = -1;

// A dwell time of 0 would restart every cell of the view on each pass of the event loop; one beyond what a
// timer's int milliseconds hold (a row stored by an older client) waits as long as a timer can.
int dwellMs(const KXView *view)
{
    // The time is in seconds and is widened before the multiplication, so it cannot overflow an
    // int. Before scaling, 0 counts as 1 second and gives 1000, while 3000000 gives 3000000000,
    // above the int maximum of 2147483647, and would be capped.
    const uint64_t ms = kxcommon::scaledMs(uint64_t(std::max(view->m_nTime, 1)) * 1000);
    return int(std::min<uint64_t>(ms, uint64_t(std::numeric_limits<int>::max())));
}

void showNoPlan()
{
    Dialog_Base frame(new Widget_ConfirmBox(LoadStringFromID(887)), LoadStringFromID(312));
    frame.activateWindow();
    frame.exec();
}

} // namespace

void KXPreview::initCruisePlans()
{
    // The plans listed now fill the selector; later changes arrive through OnPlanOPRsp. With no
    // service or no plans, the placeholder keeps the selector from being empty.
    m_pCruisePlans = Model_ServiceLocator::getCruisePlans<KXCruisePlanSource>();
    ui->m_pComSwitch->clear();
    if (m_pCruisePlans) {
        for (const KXCruisePlanSource::Entry &plan : m_pCruisePlans->planEntries())
            ui->m_pComSwitch->addItem(plan.name, QVariant(plan.id));
        m_pCruisePlans->followChanges(
            this, [this](qint64 id, const QString &name, int op) { OnPlanOPRsp(id, name, op); });
    }
    if (ui->m_pComSwitch->count() == 0)
        ui->m_pComSwitch->addItem(LoadStringFromID(158), QVariant(kNoPlan));
}

// Operation 0 adds, 1 renames and any other value removes. The placeholder goes before the first
// plan is added and returns after the last is removed.
void KXPreview::OnPlanOPRsp(qint64 id, QString name, int op)
{
    QComboBox *selector = ui->m_pComSwitch;
    if (op == 0) {
        if (selector->count() == 1 && selector->itemData(0).toLongLong() == kNoPlan)
            selector->removeItem(0);
        selector->addItem(name, QVariant(id));
        return;
    }
    // Rows are matched by id, as names can change; an id not in the selector gives -1 and is
    // ignored.
    const int row = selector->findData(QVariant(id), Qt::UserRole, Qt::MatchExactly);
    if (op == 1) {
        if (row >= 0)
            selector->setItemText(row, name);
        return;
    }
    if (row >= 0)
        selector->removeItem(row);
    if (selector->count() == 0)
        selector->addItem(LoadStringFromID(158), QVariant(kNoPlan));
}

void KXPreview::OnAddViewClicked()
{
    auto *view = new KXView;
    view->m_nScreenIndex = m_nCurLayoutIndex;
    // The map is keyed by cell index, which OnSwitchScreenViewRsp uses to put each channel back in
    // its place.
    m_pVideoScreen->getOpenChAndVideoIndex(view->m_mapChannels);
    ui->m_pListView->addScreenViewItem(view);
}

void KXPreview::OnSwitchScreenViewRsp(KXView *view)
{
    if (!view)
        return;
    // The old cells stop before the layout changes under them.
    m_pVideoScreen->stopAllPreview();
    setSoundButtonOff();
    m_pCurView = view;
    QMap<kxChannelData *, qint64> cells;
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    for (auto it = view->m_mapChannels.cbegin(); it != view->m_mapChannels.cend(); ++it) {
        // A saved channel that the model no longer knows is skipped, and its cell is not filled.
        kxChannelData *channel = model ? model->getChForID(it->m_nChID) : nullptr;
        if (!channel)
            continue;
        // The saved stream is set before the channel opens. It goes to the item only, with no
        // table write as in setChannelStream.
        channel->setStreamType(it->m_nStream);
        cells.insert(channel, it.key());
    }
    // The layout comes first because the saved indices refer to its cells.
    switchScreenLayout(view->m_nScreenIndex);
    m_pVideoScreen->openChannelsForView(cells);
}

void KXPreview::OnSwitchBtnClick()
{
    if (m_bTouring) {
        stopTour();
        return;
    }
    m_bTouring = true;
    ui->m_pComSwitch->setEnabled(false);
    setButtonImage(ui->m_pBtnAutoSwitchScreen, QStringLiteral("preview/TourStop"));
    const qint64 id = ui->m_pComSwitch->currentData().toLongLong();
    // A selected plan that the service no longer lists has no views to take: told as no plan.
    QList<QSharedPointer<KXView>> views;
    if (id == kNoPlan || !m_pCruisePlans || !m_pCruisePlans->planViews(id, views)) {
        showNoPlan();
        stopTour();
        return;
    }
    // The shared pointers are kept for the whole tour, since m_pCurView and the timer's steps use
    // the views through plain pointers.
    m_tourViews = views;
    if (m_tourViews.isEmpty()) {
        // m_bTouring is already true, so this second call takes the stopping branch and ends the
        // tour of an empty plan.
        OnSwitchBtnClick();
        return;
    }
    m_nTourIndex = 0;
    OnSwitchScreenViewRsp(m_tourViews.first().data());
    m_pTourTimer->start(dwellMs(m_tourViews.first().data()));
}

void KXPreview::OnTimeOut()
{
    // Stopped while the view changes, so that the dwell time counts from after the switch and uses
    // the new view's own value.
    m_pTourTimer->stop();
    if (m_tourViews.isEmpty())
        return;
    // Wraps round: three views run 0, 1, 2, 0, and a single view is reopened each time.
    m_nTourIndex = (m_nTourIndex + 1) % m_tourViews.size();
    KXView *view = m_tourViews.at(m_nTourIndex).data();
    OnSwitchScreenViewRsp(view);
    m_pTourTimer->start(dwellMs(view));
}
