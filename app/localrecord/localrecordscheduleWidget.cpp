/*
 * Drives an editor for record strategies: a channel tree, a strategy list, a form with a week
 * board, and a status table. Clicking a list row or double-clicking a channel leads to
 * itemClickRes, which copies the strategy from the store into m_shown and the form, where edits
 * stay until SaveConcreteStrategy. Saving writes the strategy, hands the channel changes to the
 * recording model and waits in a nested event loop until StopWaiting gets the answer. A list row
 * doubles as the store's index, so both must keep the same order. m_hasShown tells whether m_shown
 * may be saved.
 */
#include "localrecordscheduleWidget.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

#include "KXLocalRecordScheduleTable.h"
#include "LocalRecOperatModel.h"
#include "LocalRecShowModel.h"
#include "devices/KXAlarmConfigDelege.h"
#include "devices/KxTreeView.h"
#include "devices/kxItemData.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"
#include "kxScheduleFrame.h"
#include "localrecordscheduleModelMng.h"
#include "settings/DataBaseWrap.h"
#include "shell/KXExtensionTable.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXModifyNameDialog.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/WaitingDialog.h"
#include "widgets/Widget_ConfirmBox.h"

namespace {
constexpr int kTextDelete = 54;
constexpr int kTextInvalidItem = 113;
constexpr int kTextRenameFailed = 141;
constexpr int kTextSave = 224;
constexpr int kTextNamePrefix = 274;
constexpr int kTextRenameTitle = 553;
constexpr int kTextAdd = 767;
constexpr int kTextMainStream = 1062;
constexpr int kTextSubStream = 1063;
constexpr int kTextStream = 1065;
constexpr int kTextNormal = 1066;
constexpr int kTextAlarm = 1067;
constexpr int kTextClear = 1068;
constexpr int kTextDeleteQuestion = 1071;
constexpr int kTextNoStrategy = 1072;
constexpr int kTextSaved = 1073;
constexpr int kTextSaveFailed = 1074;
constexpr int kTextSwitchInterval = 1077;
constexpr int kTextMinutes = 1078;
constexpr int kTextNoInterval = 1079;
constexpr int kTextShortInterval = 1080;
constexpr int kTextConfirmTitle = 45;

constexpr int kMinSwitchMinutes = 5;
constexpr int kMaxSwitchMinutes = 60;
constexpr int kListRowHeight = 25;
constexpr int kNoPlan = -1;

// The style sheet styles push buttons of this object name.
QPushButton *tableButton(int textId, QWidget *parent)
{
    auto *button = new QPushButton(LoadStringFromID(textId), parent);
    button->setObjectName(QStringLiteral("tablebtn"));
    return button;
}

QFrame *raisedPanel(QFrame *frame)
{
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    return frame;
}
} // namespace

localrecordscheduleWidget::localrecordscheduleWidget(QWidget *parent)
    : localrecordscheduleWidget(Model_ServiceLocator::service<localrecordscheduleModelMng>(),
                                Model_ServiceLocator::getGroupModel(), parent)
{}

// The order matters: buildForm creates the widgets that the rest uses, and the first strategy is
// loaded before the signals are connected. A null tree leaves m_proxy null as well, which is why
// later methods test both.
localrecordscheduleWidget::localrecordscheduleWidget(localrecordscheduleModelMng *store, kxTreeModel *tree,
                                                     QWidget *parent)
    : QWidget(parent), m_store(store), m_tree(tree)
{
    buildForm();

    m_treeView->setFocusPolicy(Qt::NoFocus);
    m_treeView->setIconSize(QSize(25, 25));
    m_treeView->setChannelDragEnabled(false);
    if (m_tree) {
        m_proxy = new kxTreeModelProxy(true, this);
        m_proxy->setSourceModel(m_tree);
        m_proxy->setRexType(kxTreeModelProxy::RexRecordChannelsByName);
        m_proxy->setDynamicSortFilter(true);
        m_proxy->update();
        m_treeView->setModel(m_proxy);
        m_treeView->setProxyModel(m_proxy);
        m_treeView->expandAll();
    }
    m_delegate = new KXAlarmConfigDelege(0, this);
    m_treeView->setItemDelegate(m_delegate);

    m_board->SetRecordType(LocalScheduleNormal);

    if (m_store && m_store->changescheduleStrategysToListWidget(m_list) > 0 && m_list->item(0)) {
        m_list->setCurrentRow(0);
        itemClickRes(m_list->item(0));
    }

    // The channels that take part in local recording, with the strategy each records by.
    m_statusTable->setModel(LocalRecShowModel::getRecShowModel());
    if (LocalRecOperatModel *recording = LocalRecOperatModel::getLocalReModel()) {
        recording->analyseDataChange();
        recording->updataTable();
        connect(recording, &LocalRecOperatModel::dbSchedulesNotify, this,
                &localrecordscheduleWidget::StopWaiting);
    }
    connect(m_treeView, &QAbstractItemView::doubleClicked, this,
            &localrecordscheduleWidget::clickTreeItemRes);
    connect(m_list, &QListWidget::itemClicked, this, &localrecordscheduleWidget::itemClickRes);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &localrecordscheduleWidget::renameStrategy);
    connect(m_add, &QPushButton::clicked, this, &localrecordscheduleWidget::addStrategy);
    connect(m_delete, &QPushButton::clicked, this, &localrecordscheduleWidget::delStraTegy);
    connect(m_save, &QPushButton::clicked, this, &localrecordscheduleWidget::SaveConcreteStrategy);
    connect(m_radioNormal, &QRadioButton::clicked, this, &localrecordscheduleWidget::RecordNormal);
    connect(m_radioAlarm, &QRadioButton::clicked, this, &localrecordscheduleWidget::RecordAlarm);
    connect(m_clear, &QPushButton::clicked, this, &localrecordscheduleWidget::ClearSchedule);
    connect(m_delegate, &KXAlarmConfigDelege::UpDatascheduleView, m_treeView->viewport(),
            QOverload<>::of(&QWidget::update));
    // Another account may schedule other channels: the tree shows them and the recorder follows.
    if (const KXUserChangeConnector &userChange = KXExtensionTable::instance().usersHooks().userChange)
        userChange(this, [this] {
            if (m_proxy)
                m_proxy->update();
            if (m_tree)
                m_tree->AddOrDelChnForPermission();
            m_treeView->viewport()->update();
        });
}

localrecordscheduleWidget::~localrecordscheduleWidget()
{
    // The QPointer reads null once the box is gone, so it is not deleted twice.
    if (m_waiting)
        delete m_waiting.data();
}

void localrecordscheduleWidget::buildForm()
{
    setObjectName(QStringLiteral("localrecordscheduleWidget"));
    resize(1000, 628);
    auto *grid = new QGridLayout(this);

    m_treeView = new KxTreeView(this);
    m_treeView->setObjectName(QStringLiteral("m_plocalrecordTreeView"));
    m_treeView->setFixedWidth(210);
    m_treeView->setHeaderHidden(true);
    grid->addWidget(m_treeView, 0, 0, 2, 1);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("listWidget"));
    m_list->setFixedWidth(170);
    grid->addWidget(m_list, 0, 1);
    auto *listButtons = new QHBoxLayout;
    m_add = tableButton(kTextAdd, this);
    m_delete = tableButton(kTextDelete, this);
    listButtons->addWidget(m_add);
    listButtons->addWidget(m_delete);
    grid->addLayout(listButtons, 1, 1);

    auto *column = new QVBoxLayout;
    column->setSpacing(10);
    column->setContentsMargins(0, 10, 0, 0);
    auto *settings = new QHBoxLayout;
    auto *switchLabel = new QLabel(LoadStringFromID(kTextSwitchInterval), this);
    switchLabel->setObjectName(QStringLiteral("m_pSwitchVideoNotify"));
    m_switchTime = new QSpinBox(this);
    m_switchTime->setObjectName(QStringLiteral("m_pSwitchVideoTime"));
    // QSpinBox clamps what setValue gives it: a stored interval of 3 is shown as 5 and one of 90
    // as 60, and the next save writes the shown value.
    m_switchTime->setRange(kMinSwitchMinutes, kMaxSwitchMinutes);
    m_switchTime->setMinimumWidth(40);
    auto *minutes = new QLabel(LoadStringFromID(kTextMinutes), this);
    minutes->setObjectName(QStringLiteral("m_pMinute"));
    auto *streamLabel = new QLabel(LoadStringFromID(kTextStream), this);
    streamLabel->setObjectName(QStringLiteral("label_2"));
    m_stream = new QComboBox(this);
    m_stream->setObjectName(QStringLiteral("m_ComStream"));
    m_stream->setMinimumSize(150, 30);
    // The order of the two items is part of the stored data: the combo index is saved as
    // LocalRecordStreamType, 0 for the main stream and 1 for the sub stream. An item inserted
    // before them would change the meaning of saved strategies.
    m_stream->addItem(LoadStringFromID(kTextMainStream));
    m_stream->addItem(LoadStringFromID(kTextSubStream));
    for (QWidget *w : {static_cast<QWidget *>(switchLabel), static_cast<QWidget *>(m_switchTime),
                       static_cast<QWidget *>(minutes), static_cast<QWidget *>(streamLabel),
                       static_cast<QWidget *>(m_stream)})
        settings->addWidget(w);
    settings->addStretch();
    column->addLayout(settings);

    // Every saved strategy records normally: the alarm brush stays out of reach.
    auto *brushes = new QHBoxLayout;
    m_radioNormal = new QRadioButton(LoadStringFromID(kTextNormal), this);
    m_radioNormal->setObjectName(QStringLiteral("radioNormal"));
    m_radioAlarm = new QRadioButton(LoadStringFromID(kTextAlarm), this);
    m_radioAlarm->setObjectName(QStringLiteral("radioAlarm"));
    // The hidden buttons still decide: itemClickRes and SaveConcreteStrategy read their checked
    // state to choose the record type.
    m_radioNormal->setChecked(true);
    m_radioNormal->hide();
    m_radioAlarm->hide();
    brushes->addWidget(m_radioNormal);
    brushes->addWidget(m_radioAlarm);
    column->addLayout(brushes);

    m_board = new kxScheduleFrame(this);
    m_board->setObjectName(QStringLiteral("Schedulesframe"));
    m_board->setMinimumHeight(220);
    raisedPanel(m_board);
    column->addWidget(m_board);

    auto *boardButtons = new QHBoxLayout;
    boardButtons->addStretch();
    m_clear = tableButton(kTextClear, this);
    m_clear->setMinimumWidth(80);
    m_save = tableButton(kTextSave, this);
    m_save->setMinimumWidth(80);
    boardButtons->addWidget(m_clear);
    boardButtons->addWidget(m_save);
    column->addLayout(boardButtons);

    auto *separator = raisedPanel(new QFrame(this));
    separator->setObjectName(QStringLiteral("frame"));
    column->addWidget(separator);

    m_statusTable = new QTableView(this);
    m_statusTable->setObjectName(QStringLiteral("m_pTableInfoShow"));
    m_statusTable->verticalHeader()->hide();
    m_statusTable->setMouseTracking(true);
    m_statusTable->horizontalHeader()->setMouseTracking(true);
    // The shown columns share the table's width.
    m_statusTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_statusTable->setFocusPolicy(Qt::NoFocus);
    m_statusTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_statusTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_statusTable->setAlternatingRowColors(true);
    m_statusTable->setShowGrid(false);
    column->addWidget(m_statusTable, 1);

    grid->addLayout(column, 0, 2, 2, 1);
}

// Loads the strategy of a list row into the form. Code that changes the current row must call this
// itself, because setCurrentRow and setCurrentItem emit no itemClicked.
void localrecordscheduleWidget::itemClickRes(QListWidgetItem *item)
{
    const int row = item ? m_list->row(item) : -1;
    if (row < 0 || row >= m_list->count())
        return;
    KXLocalRecordStrategy strategy;
    if (!m_store || !m_store->getLocalRecordStrategy(row, &strategy)) {
        // With the flag off, SaveConcreteStrategy refuses, and the next click loads its strategy
        // in full even if its id equals m_shownId.
        m_hasShown = false;
        return;
    }
    // The shown strategy again: the board keeps what is drawn on it and not yet saved.
    if (m_hasShown && strategy.ID == m_shownId)
        return;
    m_shown = strategy;
    m_hasShown = true;
    QByteArray plan = strategy.plan;
    // setData receives a bare pointer without a length, so the buffer must have the full size of a
    // plan. The resized bytes are a local copy; m_shown keeps the plan as stored.
    plan.resize(KXLocalRecordStrategy::kPlanBytes);
    m_board->setData(reinterpret_cast<const quint8 *>(plan.constData()));
    m_stream->setCurrentIndex(strategy.LocalRecordStreamType);
    m_switchTime->setValue(strategy.switchFileTime);
    // The radio buttons choose the type, not the value from the store: with the normal button
    // checked, a strategy stored as alarm enters the draft as normal and is saved so.
    const int brush = m_radioAlarm->isChecked() ? LocalScheduleAlarm : LocalScheduleNormal;
    m_shown.RecordType = brush;
    m_board->SetRecordType(brush);
    if (m_tree)
        m_tree->updateTreeForLocalRecordStategyID(strategy.ID);
    m_shownId = strategy.ID;
    m_treeView->viewport()->update();
}

void localrecordscheduleWidget::clickTreeItemRes(const QModelIndex &index)
{
    if (!index.isValid() || !m_tree || !m_proxy || !m_store)
        return;
    // The view hands out proxy indexes, while the tree model understands its own; unmapped, a
    // filtered or sorted row could name another item.
    kxItemData *item = m_tree->objectPointFromIndex(m_proxy->mapToSource(index));
    if (!item || item->getTreeItemType() != kxItemData::Channel)
        return;
    const int planId = item->getLocalRecordPlanID();
    if (planId == kNoPlan || planId == m_tree->getCurLocalRecordPlanID())
        return;
    KXLocalRecordStrategy strategy;
    if (!m_store->SearchLocalRecordStrategyById(quint64(planId), &strategy) || m_list->count() == 0)
        return;
    for (int row = 0; row < m_list->count(); ++row) {
        // The strategy found by id is located in the list through its name. The first row with
        // that text wins, so this relies on unique names and on the list text following a rename.
        if (m_list->item(row)->text() == strategy.Name) {
            m_list->setCurrentRow(row);
            itemClickRes(m_list->item(row));
            return;
        }
    }
}

void localrecordscheduleWidget::addStrategy()
{
    if (!m_store)
        return;
    const QString prefix = LoadStringFromID(kTextNamePrefix);
    // The new name gets the largest number found plus one: with 1, 2 and 5 in the list it is 6, so
    // gaps left by deletions are not filled. toInt gives 0 for text that is no number, so such a
    // name does not raise the result, and an empty list starts at 1.
    int largest = 0;
    for (int row = 0; row < m_list->count(); ++row)
        largest = std::max(largest, m_list->item(row)->text().mid(prefix.size()).toInt());
    KXLocalRecordStrategy strategy;
    if (!m_store->addRecordStratrgy(prefix + QString::number(largest + 1), &strategy))
        return;
    auto *item = new QListWidgetItem(strategy.Name, m_list);
    // The QListWidgetItem defaults would include dragging and dropping; a row moved by hand would
    // no longer match its index in the store.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setSizeHint(QSize(0, kListRowHeight));
    m_list->setCurrentItem(item);
    itemClickRes(item);
}

void localrecordscheduleWidget::delStraTegy()
{
    if (!m_store)
        return;
    const int row = m_list->currentRow();
    Dialog_Base confirm(new Widget_ConfirmBox(LoadStringFromID(kTextDeleteQuestion)),
                        LoadStringFromID(kTextConfirmTitle), this);
    if (confirm.exec() != ResultConfirmed)
        return;
    KXLocalRecordStrategy strategy;
    const bool known = m_store->getLocalRecordStrategy(row, &strategy);
    // The channels it leaves record by no plan; their rows go too, so a restart does not bring them back.
    QList<quint64> released;
    if (known && m_tree) {
        // The ids are collected before delTreeForLocalRecordStategyID runs, because the plan id is
        // what identifies the affected channels and that call takes the plan away from them.
        for (kxChannelData *channel : m_tree->getmChannel()) {
            if (channel->getLocalRecordPlanID() == int(strategy.ID))
                released << channel->getID();
        }
        m_tree->delTreeForLocalRecordStategyID(strategy.ID);
    }
    // A refusal by the store ends the work here, before a schedule row or the list item is
    // removed.
    if (!m_store->delRecordStratrgy(row))
        return;
    if (!released.isEmpty())
        KXLocalRecordScheduleTable().delPartLocalRecodSchedules(released);
    // takeItem hands the item to the caller, hence the delete. Later rows move up by one: of rows
    // 0 to 2, deleting 1 makes the former 2 the new 1, which has to hold for the store as well.
    delete m_list->takeItem(row);
    if (strategy.ID == m_shownId) {
        m_hasShown = false;
        m_shownId = 0;
    }
    showCurrent();
    m_treeView->viewport()->update();
}

void localrecordscheduleWidget::showCurrent()
{
    if (QListWidgetItem *item = m_list->currentItem()) {
        itemClickRes(item);
        return;
    }
    // With an empty list the flag and the id say that nothing is shown and the board is blanked;
    // the interval and the stream keep their last values.
    m_hasShown = false;
    m_shownId = 0;
    ClearSchedule();
}

void localrecordscheduleWidget::renameStrategy(QListWidgetItem *item)
{
    const int row = item ? m_list->row(item) : -1;
    // The copy to rename comes from the store, not from m_shown, so unsaved edits in the form are
    // not written along with the name.
    KXLocalRecordStrategy strategy;
    if (!m_store || !m_store->getLocalRecordStrategy(row, &strategy))
        return;
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i)
        names << m_list->item(i)->text();
    auto *ask = new KXModifyNameDialog;
    ask->setNameList(names, strategy.Name);
    Dialog_Base frame(ask, LoadStringFromID(kTextRenameTitle), this);
    if (frame.exec() != QDialog::Accepted || ask->getName() == strategy.Name)
        return;
    strategy.Name = ask->getName();
    if (!m_store->SaveLocalRecordConfig(strategy)) {
        Msg() << LoadStringFromID(kTextRenameFailed);
        return;
    }
    // The list text changes after the store has accepted the name; clickTreeItemRes finds rows by
    // this text, so the two must agree.
    item->setText(strategy.Name);
    // The draft was copied before the rename. Without the new name in it, the next save would
    // write the old one back.
    if (m_hasShown && m_shownId == strategy.ID)
        m_shown.Name = strategy.Name;
}

void localrecordscheduleWidget::spinBoxTip(int textId)
{
    m_switchTime->setFocus();
    QToolTip::showText(m_switchTime->mapToGlobal(QPoint(0, 0)), LoadStringFromID(textId), m_switchTime);
}

void localrecordscheduleWidget::SaveConcreteStrategy()
{
    if (m_list->count() == 0 || !m_store) {
        Msg() << LoadStringFromID(kTextNoStrategy);
        return;
    }
    if (!m_hasShown) {
        Msg() << LoadStringFromID(kTextInvalidItem);
        return;
    }
    const int minutes = m_switchTime->value();
    if (minutes == 0) {
        spinBoxTip(kTextNoInterval);
        return;
    }
    if (minutes < kMinSwitchMinutes) {
        spinBoxTip(kTextShortInterval);
        return;
    }
    // The explicit length makes QByteArray copy the whole plan, zero bytes included, where a C
    // string would end at the first zero. The copy also keeps later drawing on the board out of
    // m_shown.
    m_shown.plan =
        QByteArray(reinterpret_cast<const char *>(m_board->getData()), KXLocalRecordStrategy::kPlanBytes);
    m_shown.LocalRecordStreamType = m_stream->currentIndex();
    m_shown.RecordType = m_radioNormal->isChecked() ? LocalScheduleNormal : LocalScheduleAlarm;
    m_shown.switchFileTime = minutes;

    QList<quint64> changedIds;
    QMap<quint64, kxChannelData *> checked;
    if (m_tree)
        m_tree->SaveCurRecordStategy(changedIds, checked);
    LocalRecOperatModel *recording = LocalRecOperatModel::getLocalReModel();
    // Without the database thread or the recording model no row is written and no answer would come.
    if (!m_store->SaveLocalRecordConfig(m_shown) || !DataBaseWrap::getDbWrap() || !recording) {
        Msg() << LoadStringFromID(kTextSaveFailed);
        return;
    }
    // Cleared before the request goes out, so that StopWaiting accepts an answer that arrives
    // during the call. Clearing it afterwards would erase that answer and leave the box waiting
    // for another.
    m_saveAnswered = false;
    recording->saveLocalRecordSche(changedIds, checked);
    // The box is centred on the editor in screen coordinates: for a 1000 by 628 editor at 100, 50
    // the centre is 600, 364, and a box of 200 by 100 is moved to 500, 314.
    const QPoint corner = mapToGlobal(QPoint(0, 0));
    startWaitForDialg(corner.x() + width() / 2, corner.y() + height() / 2);
}

// Blocks in the box's event loop, through which the answer can still arrive; StopWaiting then
// calls done and exec returns. If the answer came during saveLocalRecordSche, no box opens, since
// nothing would be left to close it.
void localrecordscheduleWidget::startWaitForDialg(int x, int y)
{
    if (m_waiting || m_saveAnswered)
        return;
    m_waiting = new WaitingDialog(this, 1);
    m_waiting->move(x - m_waiting->width() / 2, y - m_waiting->height() / 2);
    m_waiting->Start();
    m_waiting->activateWindow();
    m_waiting->exec();
}

// Takes the recording model's answer to a save and reports the outcome. One answer of type 0
// counts for each save: m_saveAnswered is true at other times, so a further one shows no second
// message.
void localrecordscheduleWidget::StopWaiting(int type, bool ok)
{
    // Another editor's save answers through the same model.
    if (type != 0 || m_saveAnswered)
        return;
    m_saveAnswered = true;
    if (m_waiting) {
        WaitingDialog *waiting = m_waiting.data();
        // The member is emptied first, so the box cannot be reached through it while it shuts
        // down. deleteLater is needed because the box's exec may still be on the call stack, and a
        // direct delete would destroy it under the running function.
        m_waiting = nullptr;
        waiting->Stop();
        waiting->done(0);
        waiting->deleteLater();
    }
    Msg() << LoadStringFromID(ok ? kTextSaved : kTextSaveFailed);
}

// Sets the brush for further drawing on the board. SaveConcreteStrategy takes the type from the
// radio buttons again, so calling this slot without checking the button does not change what is
// stored.
void localrecordscheduleWidget::RecordNormal()
{
    if (!m_hasShown)
        return;
    m_shown.RecordType = LocalScheduleNormal;
    m_board->SetRecordType(LocalScheduleNormal);
}

void localrecordscheduleWidget::RecordAlarm()
{
    if (!m_hasShown)
        return;
    m_shown.RecordType = LocalScheduleAlarm;
    m_board->SetRecordType(LocalScheduleAlarm);
}

// Blanks the drawing alone: m_shown.plan keeps its bytes until a save. Clicking the shown strategy
// again does not bring them back, because itemClickRes returns early for it.
void localrecordscheduleWidget::ClearSchedule()
{
    const QByteArray none(KXLocalRecordStrategy::kPlanBytes, '\0');
    m_board->setData(reinterpret_cast<const quint8 *>(none.constData()));
}
