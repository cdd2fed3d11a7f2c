/*
 * Shows the device table and carries out its actions: add, modify, delete, export, import, remote
 * settings, P2P code and upgrade. Clicks reach the slots from the button row or, for a single row,
 * from the delegate's signals, and the slots work on the shared device model and group tree. New
 * devices take a longer path: addDeviceItem collects them in m_pending, submitPending moves them
 * to m_jobs and sends them to the database, and customEvent puts them into the models once the
 * answer arrives. Until then this widget owns them. All of this relies on answers coming back in
 * the order the jobs were sent.
 */
#include "widget_device_table.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "widgets/CXmlLanguage.h"
#include "settings/DataBaseWrap.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "settings/KXAppSettings.h"
#include "KXDeviceImportRun.h"
#include "KXDeviceListFile.h"
#include "web/KXDeviceWebPage.h"
#include "KXEquipment.h"
#include "KXEquipmentDelegate.h"
#include "KXEquipmentHeadView.h"
#include "KXEquipmentModel.h"
#include "settings/KXEventTypes.h"
#include "widgets/KXFileDialog.h"
#include "widgets/KXHeaderSection.h"
#include "logs/KXLog.h"
#include "widgets/Model_MsgHelper.h"
#include "settings/QDataBaseEvent.h"
#include "widgets/ResFun.h"
#include "widgets/Widget_ConfirmBox.h"
#include "Widget_Device_Add.h"
#include "Widget_QBarcode.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"

// Shared by all instances of the widget and not reset between batches; it supplies the keys of the
// pending maps.
unsigned int widget_device_table::s_devSeq = 0;

namespace {

constexpr quint64 kRootGroupId = 1;
constexpr quint64 kAllChannels = quint64(-1);
constexpr int kRowHeight = 28;
constexpr int kCheckColumnWidth = 20;
constexpr int kButtonSpacing = 12;
constexpr int kPopupMs = 3000;
constexpr int kPopupKindFile = 3;

// Text ids of the string table.
enum Text : int
{
    kTextSaveFailed = 17,
    kTextAddDevice = 511,
    kTextDeleteCheckedPlaying = 602,
    kTextDelete = 610,
    kTextImport = 611,
    kTextExport = 612,
    kTextModify = 613,
    kTextDeletePlaying = 614,
    kTextDeleteOnFacePage = 615,
    kTextDeleteConfirm = 616,
    kTextRemoteSetting = 617,
    kTextDeleteCheckedOnFacePage = 619,
    kTextP2PId = 620,
    kTextAnalogChannel = 1161,
    kTextIpChannel = 1162,
};

struct ButtonSpec
{
    // A minimumWidth of 0 leaves the button's own width alone, and slot is connected directly to
    // clicked. The order of kButtons is the order on screen from left to right.
    const char *image;
    int tipId;
    int minimumWidth;
    void (widget_device_table::*slot)();
};
constexpr ButtonSpec kButtons[] = {
    {"Equipmentmanagement/Export", kTextExport, 0, &widget_device_table::exportDevice},
    {"Equipmentmanagement/Import", kTextImport, 0, &widget_device_table::importDevice},
    {"Equipmentmanagement/AddDevice", kTextAddDevice, 32, &widget_device_table::addDevice},
    {"Equipmentmanagement/DeleteDevice", kTextDelete, 32, &widget_device_table::deleteSelectedInfo},
};

// Runs a dialog frame application-modal and in front, shown() once it shows; returns what it ended with.
int runFramed(Dialog_Base &frame, const std::function<void()> &shown = {})
{
    // The modality has to be set before show(), because Qt does not apply a change of it to a
    // window that is already visible.
    frame.setWindowModality(Qt::ApplicationModal);
    frame.show();
    frame.activateWindow();
    frame.raise();
    if (shown)
        shown();
    return frame.exec();
}

void deleteEntry(const kxDeviceInfos &entry)
{
    // For entries the models have not taken over. The map still holds the old pointers afterwards,
    // so the caller must drop or replace the entry.
    delete entry.device;
    delete entry.group;
    qDeleteAll(entry.channels);
}

} // namespace

widget_device_table::widget_device_table(KXEquipmentModel *devices, kxTreeModel *groups,
                                         KXRemoteSettingMaker remoteSetting, QWidget *parent)
    : QWidget(parent), m_devices(devices), m_groups(groups), m_remoteSetting(std::move(remoteSetting))
{
    buildForm();
}

widget_device_table::~widget_device_table()
{
    // A queued job writes ids into the items it was given: it must be done before they go.
    if (!m_jobs.empty()) {
        // The statement does no database work itself; it is sent so that the jobs queued before it
        // are finished when the items are deleted below.
        if (DataBaseWrap *wrap = DataBaseWrap::getDbWrap())
            wrap->sendSqlexec([](QSqlQuery *, bool) {});
    }
    for (const auto &job : m_jobs) {
        for (const kxDeviceInfos &entry : job)
            deleteEntry(entry);
    }
    for (const kxDeviceInfos &entry : qAsConst(m_pending))
        deleteEntry(entry);
    // The view does not own its delegate. m_delegate is destroyed with the members, before the
    // QWidget base deletes the child view, so the view must let go of it first.
    m_view->setItemDelegate(nullptr);
}

void widget_device_table::buildForm()
{
    setObjectName(QStringLiteral("widget_device_table"));
    setWindowTitle(QStringLiteral("widget_device_table"));
    resize(1000, 347);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(11, 11, 11, 11);
    grid->setSpacing(6);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    grid->addLayout(column, 0, 0);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(kButtonSpacing);
    // The stretch comes before the buttons and so pushes them to the right edge.
    buttonRow->addStretch();
    for (const ButtonSpec &spec : kButtons) {
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("tablebtn"));
        button->setToolTip(LoadStringFromID(spec.tipId));
        button->setIcon(QIcon(ResFun::GetPngResUrlByName(QLatin1String(spec.image), true)));
        if (spec.minimumWidth > 0)
            button->setMinimumWidth(spec.minimumWidth);
        connect(button, &QPushButton::clicked, this, spec.slot);
        buttonRow->addWidget(button);
        m_buttons << button;
    }
    column->addLayout(buttonRow);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("tableView"));
    column->addWidget(m_view);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setAlternatingRowColors(true);
    m_view->setShowGrid(false);
    m_view->setMouseTracking(true);
    m_header = new KXEquipmentHeadView(KXEquipmentModel::kColCheck, Qt::Horizontal, m_view);
    m_header->setMouseTracking(true);
    m_view->setHorizontalHeader(m_header);
    m_header->setStretchLastSection(true);
    // The check column is narrower than the style's smallest section.
    m_header->setMinimumSectionSize(kCheckColumnWidth);
    m_header->setSortIndicatorShown(true);
    m_view->setModel(m_devices);
    // setSortingEnabled(true) sorts at once by the column the indicator points to, so the
    // indicator is set to the name column first. After InitModel it is set again, to the sorting
    // the model itself reports.
    m_header->setSortIndicator(KXEquipmentModel::kColName, Qt::AscendingOrder);
    m_view->setSortingEnabled(true);
    m_devices->InitModel();
    m_header->setSortIndicator(m_devices->getCurrentSortColumn(),
                               Qt::SortOrder(m_devices->getCurrentSortOrder()));
    m_delegate = std::make_unique<KXEquipmentDelegate>();
    // Without a maker for the settings page RemoteSetting can open nothing, so the delegate is
    // told that the function is unavailable.
    m_delegate->setSettingAvailable(bool(m_remoteSetting));
    m_view->setItemDelegate(m_delegate.get());

    connect(m_header, &QHeaderView::sectionClicked, this, &widget_device_table::sortByColumnRes);
    // The check state travels both ways: a click on the header's box goes to the model, and the
    // model reports back what the header should show.
    connect(m_header, &KXEquipmentHeadView::checkStateChange, m_devices,
            &KXEquipmentModel::onCheckStateChange);
    connect(m_devices, &KXEquipmentModel::checkStateToHeaderView, m_header,
            &KXEquipmentHeadView::onCheckStateChangeToTable);
    connect(m_delegate.get(), &KXEquipmentDelegate::ModifyInfo, this, &widget_device_table::ModifyInfo);
    connect(m_delegate.get(), &KXEquipmentDelegate::deleteInfo, this, &widget_device_table::deleteInfo);
    connect(m_delegate.get(), &KXEquipmentDelegate::RemoteInfo, this, &widget_device_table::RemoteSetting);
    connect(m_delegate.get(), &KXEquipmentDelegate::getP2PID, this, &widget_device_table::getP2PID);
    connect(m_delegate.get(), &KXEquipmentDelegate::upgradeDev, this, &widget_device_table::upgradeDevSlot);
    // InitModel ran before the connections above were made, so the header gets its first state by
    // hand.
    m_header->onCheckStateChangeToTable(m_devices->headerCheckState());
}

QPoint widget_device_table::getCenterPos() const
{
    // The view's position is relative to this widget, which is why this widget does the mapping. A
    // view whose corner is at 100,200 on the screen and which measures 800 by 300 gives 500,350.
    return mapToGlobal(m_view->pos()) + QPoint(m_view->width() / 2, m_view->height() / 2);
}

void widget_device_table::resizeEvent(QResizeEvent *event)
{
    const int sections = m_header->count();
    if (sections > 2) {
        m_view->setColumnWidth(0, kCheckColumnWidth);
        // The number's and the name's titles with a sort arrow may need more than their 30 and
        // 100 pixels in this font or language; the other columns share what the first three leave.
        m_view->setColumnWidth(1, sectionWidthForTitle(m_header, 1, 30));
        m_view->setColumnWidth(2, sectionWidthForTitle(m_header, 2, 100));
        // For example, a view 1000 wide with first columns of 20, 40 and 140 leaves 800. With 8
        // sections, columns 3 to 7 are each set to 800 / 6 = 133, and the last one, being
        // stretched, then takes whatever is left. The check for more than two sections also keeps
        // the divisor above zero.
        const int width =
            m_view->width() - kCheckColumnWidth - m_view->columnWidth(1) - m_view->columnWidth(2);
        for (int column = 3; column < sections; ++column)
            m_view->setColumnWidth(column, width / (sections - 2));
    }
    QWidget::resizeEvent(event);
}

void widget_device_table::sortByColumnRes(int column)
{
    // The header has already moved its arrow when the click arrives here, so the order is read
    // from the header for a sortable column and from the model for the others.
    if (column >= KXEquipmentModel::kColName && column <= KXEquipmentModel::kColStatus) {
        m_view->sortByColumn(column, m_header->sortIndicatorOrder());
        return;
    }
    // Only columns 2 to 6 sort: the indicator goes back to the current order.
    m_view->sortByColumn(m_devices->getCurrentSortColumn(), Qt::SortOrder(m_devices->getCurrentSortOrder()));
}

void widget_device_table::addDeviceItem(DeviceIteminfo *device)
{
    if (!device)
        return;
    kxDeviceInfos entry;
    // Takes over the device and builds the tree items that go with it: a group named after the
    // device and one item per channel. None of them is in a model yet; that happens in
    // takeBatchAnswer.
    entry.device = device;
    entry.group = new kxGroupData();
    const unsigned int seq = s_devSeq++;
    entry.group->setTreeItemName(device->m_strName);
    entry.group->setParentID(kRootGroupId);
    for (int i = 1; i <= device->m_nChannelNum; ++i) {
        // Analog channels come first and IP channels count from 1 again. With 6 channels, 4 of
        // them analog, i = 1 to 4 gives analog 1 to 4 and i = 5 and 6 gives IP 1 and 2, while the
        // channel numbers set below run from 0 to 5 across both kinds.
        const bool analog = i - 1 < device->m_nAnalogChNum;
        const QString label =
            analog ? LoadStringFromID(kTextAnalogChannel) + QString::number(i)
                   : LoadStringFromID(kTextIpChannel) + QString::number(i - device->m_nAnalogChNum);
        auto *channel = new kxChannelData();
        channel->setTreeItemName(QStringLiteral("%1_%2").arg(label, device->m_strName));
        channel->setChNo(quint64(i - 1));
        channel->setChSortKey(quint64(i - 1));
        channel->setStreamType(1);
        entry.channels << channel;
    }
    // insert() would replace an entry under the same key without freeing the objects it points to.
    if (m_pending.contains(seq))
        deleteEntry(m_pending.value(seq));
    m_pending.insert(seq, entry);
}

void widget_device_table::submitPending()
{
    if (m_pending.isEmpty())
        return;
    // Each action's entries go to a job of their own; a later action never touches a map a job reads.
    m_jobs.push_back(std::exchange(m_pending, {}));
    // The job stays in m_jobs while the database works on it, because its items receive their ids
    // there and takeBatchAnswer needs them afterwards.
    KXEquipmentTable().addDevices(m_jobs.back(), this);
}

void widget_device_table::addDevice()
{
    // A null device opens the form for a new entry; ModifyInfo passes the row's device instead.
    auto *form = new Widget_Device_Add(nullptr, m_devices);
    Dialog_Base frame(form, LoadStringFromID(kTextAddDevice));
    if (runFramed(frame, [form] { form->setDefaultFouce(); }) != ResultAccepted)
        return;
    auto *device = qobject_cast<DeviceIteminfo *>(frame.resultObject);
    if (!device)
        return;
    // From here the device belongs to the pending entry, and it is deleted with that entry if the
    // database gives it no id.
    addDeviceItem(device);
    submitPending();
}

void widget_device_table::addOnlineDevice(QList<KXEquipment *> rows, QPoint centre)
{
    // The names are settled on the rows first, so that the device, its group and its channel items
    // built in the second loop all carry the final one. The caller's rows keep the changed names.
    for (KXEquipment *row : qAsConst(rows)) {
        const QString name = m_devices->getNewDevName(row->m_name, row->m_name);
        if (name != row->m_name)
            row->m_name = name;
    }
    for (const KXEquipment *row : qAsConst(rows)) {
        auto *device = new DeviceIteminfo(true);
        device->m_strUser = row->m_user;
        device->m_strPassword = row->m_password;
        device->m_strAddress = row->m_ip;
        device->m_strP2PID = row->m_p2pId;
        device->m_nFactoryType = int(row->m_protocolType);
        device->m_strName = row->m_name;
        device->m_nChannelNum = row->m_channelNum;
        device->m_nAnalogChNum = row->m_analogChannelNum;
        device->m_strAgreementType = KXEquipmentModel::vendorName(int(row->m_protocolType));
        device->m_bHasP2PID = !row->m_p2pId.isEmpty();
        device->m_nPort = row->m_mediaPort;
        device->m_nLoginType = 0;
        addDeviceItem(device);
    }
    submitPending();
    // The matching stop signal is sent by customEvent when the batch answer comes in.
    emit StartWaitForDialgRequest(centre.x(), centre.y());
}

void widget_device_table::customEvent(QEvent *event)
{
    // Other custom events can arrive here as well; whatever is not a database answer about devices
    // goes on to the base class.
    auto *answer = dynamic_cast<QDataBaseEvent *>(event);
    if (!answer || event->type() != kxEventType(KXEvDbDevice)) {
        QWidget::customEvent(event);
        return;
    }
    if (answer->m_nOperation == KXDbOpDelete) {
        emit StopWaitForDialgRequest();
    } else if (answer->m_nOperation == KXDbOpBatchAdd) {
        // The new rows are put into the models before the waiting dialog is told to stop.
        takeBatchAnswer();
        emit StopWaitForDialgRequest();
    }
}

void widget_device_table::takeBatchAnswer()
{
    if (m_jobs.empty())
        return;
    // An answer is not compared with a job; it is taken to belong to the oldest one, so each job
    // must get exactly one answer. The map is copied before pop_front destroys the element, and
    // the copy holds the same item pointers.
    const QMap<unsigned int, kxDeviceInfos> job = m_jobs.front();
    m_jobs.pop_front();
    for (const kxDeviceInfos &entry : job) {
        // An id still at 0 means that the database did not store the device. Only that entry is
        // dropped; the rest of the batch is still added.
        if (!entry.device || !entry.group || entry.device->m_nDevID == 0) {
            deleteEntry(entry);
            continue;
        }
        // The group goes in before its channels. After these three calls the widget no longer
        // holds the items and does not delete them.
        m_groups->addGroup(entry.group, false);
        m_groups->addChannel(entry.channels);
        m_devices->addDeviceInfo(entry.device);
    }
}

void widget_device_table::ModifyInfo(int row)
{
    DeviceIteminfo *device = m_devices->getDeviceByRow(row);
    if (!device)
        return;
    auto *form = new Widget_Device_Add(device, m_devices);
    Dialog_Base frame(form, LoadStringFromID(kTextModify));
    if (runFramed(frame, [form] { form->setDefaultFouce(); }) != ResultAccepted)
        return;
    const auto *edited = qobject_cast<DeviceIteminfo *>(frame.resultObject);
    if (!edited)
        return;
    // Read while the frame and its form still exist; it decides below whether the tree has to
    // store the group's new name.
    const bool nameChanged = form->isNameChanged();
    // A change that could not be stored leaves the device, and so its group, as they were.
    if (!m_devices->ModifyDeviceInfo(row, edited))
        return;
    if (kxGroupData *group = m_groups->getGroupByGrpID(edited->m_nGroupID)) {
        group->setTreeItemName(edited->m_strName);
        if (nameChanged)
            m_groups->modGroup(group);
    }
    // The invalid index means that no particular tree item is named.
    emit UpdataChannelTable(QModelIndex());
}

bool widget_device_table::confirmDelete(int textId)
{
    Dialog_Base frame(new Widget_ConfirmBox(LoadStringFromID(textId)), LoadStringFromID(kTextDelete));
    // Only an explicit confirmation counts; any other way of ending the dialog means no.
    return runFramed(frame) == ResultConfirmed;
}

void widget_device_table::deleteInfo(int row)
{
    DeviceIteminfo *device = m_devices->getDeviceByRow(row);
    if (!device)
        return;
    // The flag works in both directions: it goes in as false and comes back telling whether the
    // device is playing, which selects the question. After a yes, a second call passes true to
    // stop the channels.
    bool playing = false;
    device->delChannel(kAllChannels, playing);
    // Playing outranks the open face page: when both apply, the user is asked the playing
    // question.
    const int text = playing                   ? kTextDeletePlaying
                     : device->m_bOpenFaceIDOP ? kTextDeleteOnFacePage
                                               : kTextDeleteConfirm;
    if (!confirmDelete(text))
        return;
    // Stopping comes before deleteDeviceInfo, while the device pointer is still certain to be
    // valid.
    if (playing) {
        bool stop = true;
        device->delChannel(kAllChannels, stop);
    }
    m_devices->deleteDeviceInfo(row);
    m_devices->SetDeviceInfo(0);
}

void widget_device_table::deleteSelectedInfo()
{
    // The header's state mirrors the rows' check boxes, and 0 stands for no checked row.
    if (m_devices->rowCount() == 0 || m_header->checkState() == 0)
        return;
    const bool playing = m_devices->hasDevPlaying();
    const int text = playing                           ? kTextDeleteCheckedPlaying
                     : m_devices->hasDevOpenFaceIDOP() ? kTextDeleteCheckedOnFacePage
                                                       : kTextDeleteConfirm;
    if (!confirmDelete(text))
        return;
    if (playing) {
        // The streams end before their devices are removed from the model.
        for (DeviceIteminfo *device : m_devices->playingDevices()) {
            bool stop = true;
            device->delChannel(kAllChannels, stop);
        }
    }
    // This widget is passed along as the receiver of the database's answer; customEvent then
    // closes the waiting dialog requested below.
    m_devices->deletepartInfo(this);
    m_devices->SetDeviceInfo(0);
    const QPoint centre = getCenterPos();
    emit StartWaitForDialgRequest(centre.x(), centre.y());
}

void widget_device_table::RemoteSetting(int row)
{
    DeviceIteminfo *device = m_devices->getDeviceByRow(row);
    if (!device || !m_remoteSetting)
        return;
    QWidget *page = m_remoteSetting(nullptr);
    // This also covers a maker that returns null: the cast gives null and deleting a null page
    // does nothing.
    auto *web = dynamic_cast<KXDeviceWebPage *>(page);
    if (!web) {
        delete page;
        return;
    }
    if (KXLog *log = KXLog::instance())
        log->SetDeviceParameter(device);
    // The page needs its device before startPage loads it with the company name and language from
    // the settings.
    web->setDev(device);
    const KXAppSettings *settings = KXAppSettings::instance();
    web->startPage(0, settings->m_strCompanyName, settings->m_strLanguageCode);
    Dialog_Base frame(page, LoadStringFromID(kTextRemoteSetting));
    frame.setMaxOrMinEnable(true);
    frame.activateWindow();
    frame.raise();
    frame.exec();
    // The page's sessions post to it: they end before it goes, and it goes before the frame.
    web->CloseAllStream();
    delete page;
}

void widget_device_table::getP2PID(int row)
{
    DeviceIteminfo *device = m_devices->getDeviceByRow(row);
    if (!device)
        return;
    auto *code = new Widget_QBarcode();
    code->InitWindows(device->m_strP2PID);
    Dialog_Base frame(code, LoadStringFromID(kTextP2PId));
    runFramed(frame);
}

void widget_device_table::upgradeDevSlot(int row)
{
    DeviceIteminfo *device = m_devices->getDeviceByRow(row);
    if (device && !device->ishasUpgrade())
        device->upgradeDev(false);
}

void widget_device_table::exportDevice()
{
    const QString path = KXDeviceListFile::defaultPath();
    QDomDocument document = KXDeviceListFile::exportDocument(m_devices->deviceList(), {}, {});
    QDomElement root = document.documentElement();
    // QDomElement is a handle to a node of the document, so what is appended to root ends up in
    // the document saved below.
    exportGroup(document, root);
    Model_MsgHelper *msg = Msg();
    // On failure the popup shows the reason and the path, on success the path alone. The message
    // helper may be absent, in which case the export still runs without a popup.
    if (!KXDeviceListFile::save(path, document)) {
        if (msg)
            msg->Popup(QStringLiteral("%1: %2").arg(LoadStringFromID(kTextSaveFailed), path), 0, false, false,
                       kPopupMs, true);
        return;
    }
    if (msg)
        msg->Popup(path, kPopupKindFile, true, false, kPopupMs, true);
}

void widget_device_table::exportGroup(QDomDocument &document, QDomElement &root)
{
    KXDeviceListFile::appendGroups(document, root, m_groups->getAllGroup(), m_groups->getmChannel().values());
}

void widget_device_table::importDevice()
{
    // While an import is running a further click is ignored, before the file chooser opens.
    if (m_importRun && m_importRun->isRunning())
        return;
    KXFileDialog chooser;
    chooser.fileMode = QFileDialog::ExistingFile;
    chooser.nameFilter = QStringLiteral("*.xml");
    chooser.directory = QDir::homePath();
    chooser.showDialog();
    // An empty selection means that the chooser was cancelled.
    if (chooser.selectedFile.isEmpty())
        return;
    // Made on the first import and reused by later ones, which is why the check at the top has to
    // allow for a null pointer.
    if (!m_importRun)
        m_importRun = new KXDeviceImportRun(m_devices, m_groups, this);
    m_importRun->start(chooser.selectedFile);
}
