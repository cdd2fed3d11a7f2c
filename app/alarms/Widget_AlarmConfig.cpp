/*
 * Edits which reactions (snapshot, record, pop-up, sound) each alarm kind triggers for the channel
 * picked in the tree. Clicking a channel loads its records from kxChannelAlarm into the switches,
 * and saving writes the switches back, flags changed records and hands over to the store, with a
 * modal waiting dialog until the store signals StopWaitreq. Copying works from record to record
 * and bypasses the switches. The current channel pointer is shared by all three paths and is null
 * while no channel is selected.
 */
#include "Widget_AlarmConfig.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "settings/KXAppSettings.h"
#include "KXCopyAlarmConfig.h"
#include "devices/KXDevParamWrap.h"
#include "widgets/KXSwitchControl.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"
#include "widgets/WaitingDialog.h"
#include "kxChannelAlarm.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"

namespace {

// Ties a tab to its caption text, to the ending of its switches' object names and to the alarm
// kind its records are looked up by. The snapshot switch of the first tab, for example, is named
// CaptureSwitch_Motion.
struct TabInfo
{
    int textId;
    const char *suffix;
    int alarmType;
};
// Indexed directly by the Tab enum, so the rows must stay in the enum's order.
constexpr TabInfo kTabs[Widget_AlarmConfig::TabCount] = {
    {758, "Motion", ALARM_MOTION},         {759, "IO", ALARM_INPUT},
    {803, "VideoLoss", ALARM_VIDEO_LOSS},  {760, "PIR", ALARM_PIR},
    {110, "INTMANAGE", ALARM_INTELLIGENT},
};
// Indexed by Column, like the caption ids below; both must follow that enum's order.
constexpr const char *kColumnNames[Widget_AlarmConfig::ColumnCount] = {"CaptureSwitch_", "RecordSwitch_",
                                                                       "PopupSwitch_", "SoundSwitch_"};
constexpr int kColumnTexts[Widget_AlarmConfig::ColumnCount] = {505, 506, 507, 508};

// An analysis kind with its caption text and its grid cell. The caption sits at the given column
// and the check box one to the right, so SOD takes columns 6 and 7 of row 0.
struct AnalysisBox
{
    const char *name;
    int textId;
    int row, column;
};
// PID, LCD, SOD, PD, FD, CC: the order of the IntelligentBit bits.
constexpr AnalysisBox kAnalysis[] = {{"PID", 186, 0, 2}, {"LCD", 120, 0, 4}, {"SOD", 250, 0, 6},
                                     {"PD", 179, 1, 2},  {"FD", 83, 1, 4},   {"CC", 688, 1, 6}};
// Six kinds, one bit each: 2^6 - 1 = 63. A further entry in kAnalysis needs this mask widened too.
constexpr int kAllAnalysisBits = 63;

// The four triggers of a record, in column order.
bool *triggerOf(KXChannelAlarmConfig *record, int column)
{
    // Returns a pointer into the record itself, so callers can both read and write the trigger.
    // The default branch serves Sound.
    switch (column) {
    case Widget_AlarmConfig::Capture:
        return &record->TriggerCapture;
    case Widget_AlarmConfig::Record:
        return &record->TriggerRecord;
    case Widget_AlarmConfig::Popup:
        return &record->TriggerPopup;
    default:
        return &record->TriggerSound;
    }
}

} // namespace

// The tab loop must run before Init and CreateConnect, since both use the "all" box and the
// analysis boxes that the loop creates on the last tab.
Widget_AlarmConfig::Widget_AlarmConfig(QWidget *parent)
    : QFrame(parent), m_pConfigTreeView(new QTreeView(this)), m_tabs(new QTabWidget(this)),
      m_CopyConfig(new QPushButton(this)), m_SaveConfig(new QPushButton(this)), m_store(new kxChannelAlarm)
{
    resize(970, 726);
    auto *grid = new QGridLayout(this);
    m_pConfigTreeView->setFixedWidth(210);
    grid->addWidget(m_pConfigTreeView, 0, 0, 2, 1);
    grid->addWidget(m_tabs, 0, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_CopyConfig);
    buttons->addWidget(m_SaveConfig);
    grid->addLayout(buttons, 1, 1);
    for (QPushButton *button : {m_CopyConfig, m_SaveConfig})
        button->setFixedHeight(30);
    m_CopyConfig->setObjectName(QStringLiteral("m_CopyConfig"));
    m_SaveConfig->setObjectName(QStringLiteral("m_SaveConfig"));
    m_tabs->setObjectName(QStringLiteral("tabAlarmWidget"));

    for (int tab = 0; tab < TabCount; ++tab) {
        auto *page = new QWidget(m_tabs);
        auto *rows = new QGridLayout(page);
        rows->setContentsMargins(0, 0, 0, 0);
        for (int column = 0; column < ColumnCount; ++column) {
            // The skipped cells of the switch table stay null, which is why every loop over the
            // switches tests the pointer first.
            if (tab == VideoLossTab && column != Sound)
                continue;
            auto *label = new QLabel(page);
            // The text id travels with the label as a property, so InitText can fill in all
            // captions in one pass.
            label->setProperty("textId", kColumnTexts[column]);
            auto *sw = new KXSwitchControl(page);
            sw->setObjectName(QString::fromLatin1(kColumnNames[column]) +
                              QString::fromLatin1(kTabs[tab].suffix));
            sw->setMinimumSize(75, 20);
            if (tab == VideoLossTab) {
                label->setFixedSize(82, 23);
                sw->setFixedSize(81, 23);
            }
            // With a single switch on the video-loss tab, Sound moves up from row 3 to row 0.
            const int row = tab == VideoLossTab ? 0 : column;
            rows->addWidget(label, row, 0);
            rows->addWidget(sw, row, 1);
            m_labels << label;
            m_switches[tab][column] = sw;
        }
        if (tab == IntelligentTab) {
            auto *panel = new QGridLayout;
            auto *allLabel = new QLabel(page);
            allLabel->setProperty("textId", 14);
            m_labels << allLabel;
            m_all = new QCheckBox(page);
            m_all->setObjectName(QStringLiteral("checkBox_ALL"));
            panel->addWidget(allLabel, 0, 0);
            panel->addWidget(m_all, 0, 1);
            for (const AnalysisBox &kind : kAnalysis) {
                auto *label = new QLabel(page);
                label->setProperty("textId", kind.textId);
                // Only the PID caption is capped at 60 pixels; QWIDGETSIZE_MAX is Qt's value for
                // no limit.
                label->setMaximumWidth(kind.textId == 186 ? 60 : QWIDGETSIZE_MAX);
                auto *box = new QCheckBox(page);
                box->setProperty("analysis", QString::fromLatin1(kind.name));
                panel->addWidget(label, kind.row, kind.column);
                panel->addWidget(box, kind.row, kind.column + 1);
                m_labels << label;
                // The append order makes list position i stand for bit i of IntelligentBit, which
                // loading and saving rely on.
                m_analysis << box;
            }
            // ColumnCount serves as a row number here: the switches fill rows 0 to 3, so the panel
            // goes into row 4.
            rows->addLayout(panel, ColumnCount, 0, 1, 2);
        }
        // The first unused row takes all spare height, which keeps the switches together at the
        // top of the page.
        rows->setRowStretch(rows->rowCount(), 1);
        m_tabs->addTab(page, QString());
    }
    Init();
    InitText();
    CreateConnect();
}

Widget_AlarmConfig::~Widget_AlarmConfig()
{
    // The waiting dialog and the store are deleted by hand; a null waiting dialog is harmless.
    delete m_waiting;
    delete m_store;
    // The tree view is a child widget and outlives this destructor body, so it must let go of the
    // proxy before the proxy is deleted.
    m_pConfigTreeView->setModel(nullptr);
    delete m_proxy;
}

int Widget_AlarmConfig::alarmTypeOf(Tab tab)
{
    return kTabs[tab].alarmType;
}

void Widget_AlarmConfig::Init()
{
    const KXAppSettings *settings = KXAppSettings::instance();
    // Without a settings object the light background is used.
    const bool grey = settings && settings->flag(KXAppSettings::customerDarkStyle);
    QPalette palette = this->palette();
    palette.setBrush(QPalette::All, QPalette::Window, grey ? QColor(119, 119, 119) : QColor(245, 247, 248));
    setPalette(palette);
    // Qt paints the Window brush set above only when the widget fills its own background.
    setAutoFillBackground(true);

    m_pConfigTreeView->setObjectName(QStringLiteral("m_pTreeView"));
    m_pConfigTreeView->setFocusPolicy(Qt::NoFocus);
    m_pConfigTreeView->setIconSize(QSize(25, 25));
    m_proxy = new kxTreeModelProxy(true);
    m_proxy->setRexType(kxTreeModelProxy::RexChannelsByName);
    m_proxy->setSourceModel(Model_ServiceLocator::getGroupModel());
    m_proxy->setDynamicSortFilter(true);
    m_proxy->update();
    m_pConfigTreeView->setModel(m_proxy);
    m_pConfigTreeView->header()->hide();
    // With stretching off, the column takes the width of its contents, so long names can be
    // scrolled to instead of being cut to the view.
    m_pConfigTreeView->header()->setStretchLastSection(false);
    m_pConfigTreeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_pConfigTreeView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pConfigTreeView->expandAll();

    // The third state shows that some but not all kinds are ticked. It also adds a step to the
    // click cycle, which SelectAll evens out.
    m_all->setTristate(true);
    m_all->setCheckState(Qt::Unchecked);
    // The "all" box and the six kind boxes end up with the same object name, so that name alone
    // cannot tell them apart.
    m_all->setObjectName(QStringLiteral("HeadercheckBox"));
    for (QCheckBox *box : qAsConst(m_analysis)) {
        box->setChecked(false);
        box->setObjectName(QStringLiteral("HeadercheckBox"));
    }
}

void Widget_AlarmConfig::InitText()
{
    const QString on = ResFun::GetPngResUrlByName(QStringLiteral("common/switch_on"), true);
    const QString off = ResFun::GetPngResUrlByName(QStringLiteral("common/switch_off"), true);
    for (auto &tab : m_switches) {
        for (KXSwitchControl *sw : tab) {
            if (sw)
                sw->setImage(off, on);
        }
    }
    // The list holds QWidget pointers, but only QLabels are ever added to it, which makes the
    // static cast valid.
    for (QWidget *label : qAsConst(m_labels))
        static_cast<QLabel *>(label)->setText(LoadStringFromID(label->property("textId").toInt()));
    for (int tab = 0; tab < TabCount; ++tab)
        m_tabs->setTabText(tab, LoadStringFromID(kTabs[tab].textId));
    m_CopyConfig->setText(LoadStringFromID(756));
    m_SaveConfig->setText(LoadStringFromID(757));
    // The page starts locked and opens once a channel with records is clicked.
    setTabsEnabled(false);
    // Replaces the name given in the constructor; from here on both buttons answer to the same
    // object name.
    m_CopyConfig->setObjectName(QStringLiteral("tablebtn"));
    m_SaveConfig->setObjectName(QStringLiteral("tablebtn"));
}

void Widget_AlarmConfig::CreateConnect()
{
    connect(m_pConfigTreeView, &QTreeView::clicked, this, &Widget_AlarmConfig::clickTreeItemRes);
    connect(m_SaveConfig, &QPushButton::clicked, this, &Widget_AlarmConfig::SaveAlarmConfig);
    connect(m_store, &kxChannelAlarm::StopWaitreq, this, &Widget_AlarmConfig::stopWaitForDialg);
    connect(m_CopyConfig, &QPushButton::clicked, this, &Widget_AlarmConfig::CopyChannelConfig);
    // Without a group model there is nothing to follow. Otherwise an update reloads the selected
    // channel from its records, replacing switch positions that were not saved.
    if (kxTreeModel *tree = Model_ServiceLocator::getGroupModel()) {
        connect(tree, &kxTreeModel::UpdataConfig, this,
                [this] { clickTreeItemRes(m_pConfigTreeView->currentIndex()); });
    }
    // The boxes are connected through clicked, which Qt emits for user clicks but not for
    // setChecked. Code can therefore set boxes freely without SelectAll and checkedSingle calling
    // each other in turn.
    connect(m_all, &QCheckBox::clicked, this, &Widget_AlarmConfig::SelectAll);
    for (QCheckBox *box : qAsConst(m_analysis))
        connect(box, &QCheckBox::clicked, this, &Widget_AlarmConfig::checkedSingle);
}

void Widget_AlarmConfig::setTabsEnabled(bool enabled)
{
    m_tabs->setEnabled(enabled);
    m_CopyConfig->setEnabled(enabled);
    m_SaveConfig->setEnabled(enabled);
}

// Loads the clicked channel into the page. Anything other than a channel with a motion record
// leaves the switches cleared instead of showing values of the channel before it.
void Widget_AlarmConfig::clickTreeItemRes(const QModelIndex &index)
{
    if (!index.isValid() || !index.model()) {
        m_channel = nullptr;
        InitSwitchStatus();
        return;
    }
    kxTreeModel *tree = Model_ServiceLocator::getGroupModel();
    // Clicks and the current index come from the proxy and must be mapped back, because the group
    // model can resolve only its own indexes. An index from another model is passed on as it is.
    const QModelIndex source = index.model() == m_proxy ? m_proxy->mapToSource(index) : index;
    kxItemData *item = tree ? tree->objectPointFromIndex(source) : nullptr;
    // This type check is what makes the cast to kxChannelData below valid; groups and devices end
    // here.
    if (!item || item->getTreeItemType() != kxItemData::Channel) {
        setTabsEnabled(false);
        m_channel = nullptr;
        InitSwitchStatus();
        return;
    }
    m_channel = static_cast<kxChannelData *>(item);
    const DeviceIteminfo *device = m_channel->getDevice();
    const KXDevParamWrap *wrap = device ? device->m_pParamWrap : nullptr;
    // A channel without a device or parameter wrapper counts as supporting neither IO nor PIR
    // alarms.
    const bool io = wrap && wrap->isChSupportIOAlarm(int(m_channel->getChNo()));
    const bool pir = wrap && wrap->isSupportPir();
    for (int column = 0; column < ColumnCount; ++column) {
        // Qt keeps an explicitly disabled child disabled when its parent is enabled, so the
        // setTabsEnabled(true) at the end does not unlock unsupported switches.
        m_switches[IoTab][column]->setEnabled(io);
        m_switches[PirTab][column]->setEnabled(pir);
    }

    const quint64 id = m_channel->getID();
    // A channel without its rows has nothing to edit: the previous channel's switches must not stay on show.
    if (!kxChannelAlarm::find(id, ALARM_MOTION)) {
        setTabsEnabled(false);
        InitSwitchStatus();
        return;
    }
    for (Tab tab : {MotionTab, IoTab, VideoLossTab, PirTab, IntelligentTab}) {
        KXChannelAlarmConfig *record = kxChannelAlarm::find(id, kTabs[tab].alarmType);
        if (!record)
            continue;
        for (int column = 0; column < ColumnCount; ++column) {
            if (KXSwitchControl *sw = m_switches[tab][column])
                sw->setChecked(*triggerOf(record, column), true);
        }
        if (tab == IntelligentTab) {
            // An IntelligentBit of 5 is binary 101, so boxes 0 and 2 (PID and SOD) are ticked and
            // the rest cleared.
            for (int bit = 0; bit < m_analysis.size(); ++bit)
                m_analysis.at(bit)->setChecked(record->IntelligentBit & (1 << bit));
            // setChecked emits no clicked signal, so the "all" box has to be brought into line by
            // hand; two ticked boxes of six make it partially checked.
            checkedSingle();
        }
    }
    setTabsEnabled(true);
}

// Touches only what is displayed. The records and the current channel stay as they are.
void Widget_AlarmConfig::InitSwitchStatus()
{
    for (auto &tab : m_switches) {
        for (KXSwitchControl *sw : tab) {
            if (sw)
                sw->setChecked(false, true);
        }
    }
    m_all->setCheckState(Qt::Unchecked);
    for (QCheckBox *box : qAsConst(m_analysis))
        box->setChecked(false);
}

bool Widget_AlarmConfig::SaveCurConfig()
{
    // The motion record stands for the whole set: without it the channel is treated as having no
    // records, the same test as on loading.
    if (!m_channel || !kxChannelAlarm::find(m_channel->getID(), ALARM_MOTION))
        return false;
    const quint64 id = m_channel->getID();
    for (Tab tab : {MotionTab, IoTab, VideoLossTab, PirTab, IntelligentTab}) {
        KXChannelAlarmConfig *record = kxChannelAlarm::find(id, kTabs[tab].alarmType);
        // A kind without a record is passed over, and the function still returns true for the
        // others.
        if (!record)
            continue;
        for (int column = 0; column < ColumnCount; ++column) {
            const KXSwitchControl *sw = m_switches[tab][column];
            if (!sw)
                continue;
            bool &trigger = *triggerOf(record, column);
            // The comparison must come before the assignment, or no difference would ever be seen.
            // The flag is only raised here, never lowered, so an earlier unsaved change stays
            // marked.
            if (trigger != sw->isChecked())
                record->changed = 1;
            trigger = sw->isChecked();
        }
        if (tab == IntelligentTab) {
            // Starting from the stored value keeps bits above the six boxes when they are edited
            // one by one. With 5 stored, unticking PID and ticking LCD gives 5 - 1 + 2 = 6.
            int bits = record->IntelligentBit;
            if (m_all->checkState() == Qt::Checked) {
                bits = kAllAnalysisBits;
            } else {
                for (int bit = 0; bit < m_analysis.size(); ++bit) {
                    if (m_analysis.at(bit)->isChecked())
                        bits |= 1 << bit;
                    else
                        bits &= ~(1 << bit);
                }
            }
            if (bits != record->IntelligentBit)
                record->changed = 1;
            record->IntelligentBit = bits;
        }
    }
    return true;
}

void Widget_AlarmConfig::SaveAlarmConfig()
{
    // A false result means there is no channel or no motion record; the user gets message 721 and
    // nothing is handed to the store.
    if (!SaveCurConfig()) {
        Msg() << LoadStringFromID(721);
        return;
    }
    saveWithWaiting();
}

void Widget_AlarmConfig::saveWithWaiting()
{
    // The store works on the shared records, so callers must have written their changes into them
    // first. The call takes no channel because saving is not limited to the one on show.
    m_store->saveAlarmConfig();
    const QPoint centre = getCenterPos();
    startWaitForDialg(centre.x(), centre.y());
}

QPoint Widget_AlarmConfig::getCenterPos() const
{
    const QPoint origin = mapToGlobal(pos());
    return {origin.x() + width() / 2, origin.y() + height() / 2};
}

void Widget_AlarmConfig::startWaitForDialg(int x, int y)
{
    // One waiting dialog at a time: a second start while one runs keeps the first and returns
    // without waiting.
    if (m_waiting)
        return;
    m_waiting = new WaitingDialog(this, 1);
    // Moving back by half the dialog's size puts its middle on (x, y): a dialog 200 wide with x =
    // 500 gets its left edge at 400.
    m_waiting->move(x - m_waiting->width() / 2, y - m_waiting->height() / 2);
    m_waiting->Start();
    m_waiting->activateWindow();
    // The dialog is deleted inside its own modal run when the save ends; exec then returns at once.
    QPointer<WaitingDialog> waiting(m_waiting);
    // Blocks in a nested event loop, during which stopWaitForDialg can run and clear the member.
    // The local guarded pointer is therefore used instead of the member.
    waiting->exec();
}

void Widget_AlarmConfig::stopWaitForDialg()
{
    if (!m_waiting)
        return;
    // The member is cleared before the dialog is touched, so a repeated stop during the teardown
    // finds null and returns.
    WaitingDialog *waiting = m_waiting;
    m_waiting = nullptr;
    waiting->setParent(nullptr);
    waiting->Stop();
    delete waiting;
}

// Runs after Qt has already advanced the box, so the state read here is the new one. Qt cycles
// unchecked, partial, checked, unchecked.
void Widget_AlarmConfig::SelectAll()
{
    switch (m_all->checkState()) {
    case Qt::Checked:
        checkAll(true);
        break;
    // A click on an unchecked box lands here first. The partial state is meant for display, not
    // for choosing, so it is turned into fully checked at once.
    case Qt::PartiallyChecked: {
        const QSignalBlocker block(m_all);
        m_all->setCheckState(Qt::Checked);
        checkAll(true);
        break;
    }
    default:
        checkAll(false);
        break;
    }
}

void Widget_AlarmConfig::checkAll(bool checked)
{
    for (QCheckBox *box : qAsConst(m_analysis))
        box->setChecked(checked);
}

// Derives the "all" box from the six kinds: 0 ticked gives unchecked, 6 gives checked, and 1 to 5
// give partially checked.
void Widget_AlarmConfig::checkedSingle()
{
    int checked = 0;
    for (const QCheckBox *box : qAsConst(m_analysis))
        checked += box->isChecked() ? 1 : 0;
    // Keeps the correction silent, so nothing listening to the box's state changes takes it for a
    // user action.
    const QSignalBlocker block(m_all);
    m_all->setCheckState(checked == 0                   ? Qt::Unchecked
                         : checked == m_analysis.size() ? Qt::Checked
                                                        : Qt::PartiallyChecked);
}

void Widget_AlarmConfig::CopyChannelConfig()
{
    auto *content = new KXCopyAlarmConfig;
    auto *frame = new Dialog_Base(content, LoadStringFromID(509), nullptr, true, 0);
    frame->activateWindow();
    frame->raise();
    const int result = frame->exec();
    // Freed before the result is examined, so the cancelled and the accepted path both release the
    // dialog.
    delete frame;
    kxTreeModel *tree = Model_ServiceLocator::getGroupModel();
    // The channel is tested after the modal run, because the selection can change while the
    // dialog's event loop is running.
    if (result != ResultAccepted || !m_channel || !tree)
        return;

    const quint64 sourceId = m_channel->getID();
    KXChannelAlarmConfig *source[TabCount];
    // The source is the stored records, not the switches on show, so edits not yet saved are left
    // out of the copy. A missing record stays null and its kind is skipped for every target.
    for (int tab = 0; tab < TabCount; ++tab)
        source[tab] = kxChannelAlarm::find(sourceId, kTabs[tab].alarmType);

    int copied = 0;
    QStringList missing; // ticked channels that lacked a record the copy needed
    for (kxChannelData *target : tree->getmChannel()) {
        // Only state 2 counts as ticked.
        if (target->getAlarmConfigCheck() != 2)
            continue;
        const DeviceIteminfo *device = target->getDevice();
        const KXDevParamWrap *wrap = device ? device->m_pParamWrap : nullptr;
        bool lacked = false;
        for (Tab tab : {IntelligentTab, MotionTab, IoTab, VideoLossTab, PirTab}) {
            const KXChannelAlarmConfig *from = source[tab];
            if (!from)
                continue;
            // A target that does not support the kind is passed over without being reported; only
            // a supported kind without a record counts as lacking.
            if (tab == IoTab && !(wrap && wrap->isChSupportIOAlarm(int(target->getChNo()))))
                continue;
            if (tab == PirTab && !(wrap && wrap->isSupportPir()))
                continue;
            KXChannelAlarmConfig *to = kxChannelAlarm::find(target->getID(), kTabs[tab].alarmType);
            if (!to) {
                lacked = true;
                continue;
            }
            // Video loss offers only the sound switch, so the other triggers of the target's
            // record are left untouched.
            if (tab == VideoLossTab) {
                to->TriggerSound = from->TriggerSound;
            } else {
                to->TriggerCapture = from->TriggerCapture;
                to->TriggerRecord = from->TriggerRecord;
                to->TriggerPopup = from->TriggerPopup;
                to->TriggerSound = from->TriggerSound;
                if (tab == IntelligentTab)
                    to->IntelligentBit = from->IntelligentBit;
            }
            // Marked without comparing, so a copied record counts as changed even if its values
            // were already equal.
            to->changed = 1;
            // Counts records, not channels: two targets with IO but no PIR support, all records
            // present, give 2 x 4 = 8.
            ++copied;
        }
        // A channel can be named here and still have received its other kinds.
        if (lacked)
            missing << target->itemName();
    }
    // Must come after the loop, which reads the tick states from the tree's channels.
    tree->ClearInitTree();
    // What was copied is saved even when some ticked channel could not take it; those are named.
    if (copied > 0)
        saveWithWaiting();
    if (!missing.isEmpty())
        Msg() << (LoadStringFromID(721) + QLatin1Char(' ') + missing.join(QStringLiteral(", ")));
}
