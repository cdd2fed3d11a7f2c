/*
 * Searches the local network for devices and turns each JSON answer into a kept record and a table
 * row. refresh and filterRefresh empty the old results and start a search; its answers come back
 * to this widget as custom events, are cleaned and checked for repeats, and go to the shared
 * model. An empty answer ends the search, or a quiet period for two of the vendor types, and
 * endSearch then updates the table and the total. Row actions run modal dialogs whose outcome is
 * written into rows or sent out through the search handle. Rows and records are cleared together,
 * because m_recordOfRow links them by plain pointers.
 */
#include "Widget_Device_Online.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <functional>
#include <iterator>

#include <kxcommon/TimeScale.h>

#include "widgets/CXmlLanguage.h"
#include "devicesdk/DeviceSdk.h"
#include "widgets/Dialog_Base.h"
#include "settings/KXAppSettings.h"
#include "settings/KXDebugLog.h"
#include "KXEquipment.h"
#include "KXEquipmentHeadView.h"
#include "settings/KXEventTypes.h"
#include "KXOnlineDevicesDelegate.h"
#include "KXOnlineDevicesModel.h"
#include "KXTextPair.h"
#include "widgets/KXXPComboBox.h"
#include "widgets/KxTableView.h"
#include "settings/QDevDataEvent.h"
#include "widgets/Widget_ConfirmBox.h"
#include "Widget_Device_Online_Add.h"
#include "Widget_Device_Online_NetFilter.h"
#include "Widget_QBarcode.h"
#include "devices/devBase.h"
#include "devices/searchBase.h"
#include "widget_device_modify_new.h"

namespace {

constexpr int kProtocolText = 780;
constexpr int kRefreshText = 781;
constexpr int kFilterText = 782;
constexpr int kTotalText = 783;
constexpr int kSelectedText = 784;
constexpr int kAddText = 767;
constexpr int kLoginTitleText = 511;
constexpr int kDefaultNameText = 606;
constexpr int kRangeTitleText = 607;
constexpr int kQrTitleText = 608;
constexpr int kNetworkTitleText = 609;
constexpr int kBroadcastConfirmText = 1361;
// When this settings flag is set, the vendors marked otherMaker are left out of the protocol
// choice.
constexpr int kRedSchemeFlag = 78;
// A shorter P2P ID counts as none: createDevInfoList clears it, which also takes it out of the
// check for repeats.
constexpr int kMinP2PIdLength = 8;
// Pixel widths by column index; buildForm applies the nine in order, so they must follow the
// model's column order.
constexpr int kColumnWidths[] = {40, 140, 140, 60, 80, 140, 140, 60, 120};

// One entry of the protocol choice: its label, the value stored as item data and later handed to
// the search, and whether the red scheme flag hides it.
struct Vendor
{
    int textId;
    int type;
    bool otherMaker;
};
// With the red scheme flag set only types 0 and 3 are offered, and type 3 then sits at index 1. An
// index is therefore no vendor type, and currentVendor reads the item data instead.
constexpr Vendor kVendors[] = {{584, 0, false}, {585, 1, true}, {586, 2, true}, {587, 3, false}};

// Never reused, so a result of an ended search can never pass for one of a later search.
quintptr s_lastGeneration = 0;

// Gives false when there is no settings object, so the full vendor list is offered in that case.
bool settingsFlag(int number)
{
    const KXAppSettings *settings = KXAppSettings::instance();
    return settings && settings->flag(number);
}

QPushButton *tableButton(int textId, QWidget *parent)
{
    auto *button = new QPushButton(LoadStringFromID(textId), parent);
    button->setObjectName(QStringLiteral("tablebtn"));
    button->setMinimumSize(75, 25);
    return button;
}

// Blocks until the frame is closed and returns the result of exec. The modality is set before show
// because it has no effect on a window that is already visible. Events and timers still run
// meanwhile, so a search goes on behind an open dialog.
int runFramed(Dialog_Base &frame)
{
    frame.setWindowModality(Qt::ApplicationModal);
    frame.show();
    frame.activateWindow();
    frame.raise();
    return frame.exec();
}

// A missing key and a value that is no string both give an empty string; a number is not converted
// to text.
QString textOf(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

} // namespace

qint32 Widget_Device_Online::s_nNullDeviceID = 1;

// The form is built first because the connections need its widgets and header. Without a model the
// constructor returns before the model's connections; the tab still opens, but startSearch then
// starts nothing.
Widget_Device_Online::Widget_Device_Online(QWidget *parent)
    : QWidget(parent), m_model(KXOnlineDevicesModel::getOnlineDeviceModel()),
      m_delegate(std::make_unique<KXOnlineDevicesDelegate>())
{
    buildForm();
    // Scaled by the same function as the limit in onQuietCheck. Unscaled, 500 ms against 11
    // seconds gives about 22 checks before a silent search ends.
    m_quietTimer.setInterval(int(kxcommon::scaledMs(kQuietCheckMs)));
    connect(&m_quietTimer, &QTimer::timeout, this, &Widget_Device_Online::onQuietCheck);
    connect(m_pBtnRefresh, &QPushButton::clicked, this, &Widget_Device_Online::refresh);
    connect(m_pBtnFlilterSearch, &QPushButton::clicked, this,
            &Widget_Device_Online::OnBtnFilterSearchClicked);
    connect(m_pBtnAddDevice, &QPushButton::clicked, this, &Widget_Device_Online::OnBtnAddDeviceClicked);
    connect(m_delegate.get(), &KXOnlineDevicesDelegate::GetP2PIDInfoRequest, this,
            &Widget_Device_Online::GetP2PIDInfoRespone);
    connect(m_delegate.get(), &KXOnlineDevicesDelegate::AddDeviceRequest, this,
            &Widget_Device_Online::AddDeviceRespone);
    connect(m_delegate.get(), &KXOnlineDevicesDelegate::EidtedDevInfoRequest, this,
            &Widget_Device_Online::EidtedDevInfoRespone);
    connect(m_header, &QHeaderView::sectionClicked, this, &Widget_Device_Online::sortByColumnRes);
    if (!m_model)
        return;
    connect(m_model, &KXOnlineDevicesModel::checkStateToHeaderView, m_header,
            &KXEquipmentHeadView::onCheckStateChangeToTable);
    connect(m_header, &KXEquipmentHeadView::checkStateChange, m_model,
            &KXOnlineDevicesModel::onCheckStateChange);
    connect(m_model, &KXOnlineDevicesModel::selectedCount, this,
            [this](int count) { m_pSelectNumLab->setText(QString::number(count)); });
    // The map's keys are the model's row pointers. The model is shared and may be emptied from
    // elsewhere, so the map is cleared on its signal and not only in clearResults.
    connect(m_model, &KXOnlineDevicesModel::cleared, this, [this] { m_recordOfRow.clear(); });
}

// The search has this object as its receiver, so it is stopped while the object is still whole.
Widget_Device_Online::~Widget_Device_Online()
{
    stopSearch();
    // The view goes with the widget base, after the delegate and possibly after the shared model's rows.
    m_tableView->setItemDelegate(nullptr);
    m_tableView->setModel(nullptr);
}

void Widget_Device_Online::buildForm()
{
    resize(864, 347);
    m_pLabProtocol = new QLabel(LoadStringFromID(kProtocolText), this);
    m_pLabProtocol->setObjectName(QStringLiteral("m_pLabProtocol"));
    m_pComDevType = new KXXPComboBox(this);
    m_pComDevType->setObjectName(QStringLiteral("m_pComDevType"));
    m_pComDevType->setFixedSize(125, 23);
    const bool redScheme = settingsFlag(kRedSchemeFlag);
    for (const Vendor &vendor : kVendors) {
        if (!(redScheme && vendor.otherMaker))
            m_pComDevType->addItem(LoadStringFromID(vendor.textId), vendor.type);
    }
    m_pBtnRefresh = tableButton(kRefreshText, this);
    m_pBtnFlilterSearch = tableButton(kFilterText, this);
    m_pTotalLab = new QLabel(LoadStringFromID(kTotalText), this);
    m_pTotalNumLab = new QLabel(QStringLiteral("0"), this);
    m_pTotalNumLab->setObjectName(QStringLiteral("m_pTotalNumLab"));
    m_pTotalNumLab->setMinimumWidth(20);
    m_pSelectLab = new QLabel(LoadStringFromID(kSelectedText), this);
    m_pSelectNumLab = new QLabel(QStringLiteral("0"), this);
    m_pSelectNumLab->setObjectName(QStringLiteral("m_pSelectNumLab"));
    m_tableView = new KxTableView(this);
    m_tableView->setObjectName(QStringLiteral("OnlineTableView"));
    m_pBtnAddDevice = tableButton(kAddText, this);

    auto *top = new QHBoxLayout;
    top->addWidget(m_pLabProtocol);
    top->addWidget(m_pComDevType);
    top->addWidget(m_pBtnRefresh);
    top->addWidget(m_pBtnFlilterSearch);
    top->addStretch();
    top->addWidget(m_pTotalLab);
    top->addWidget(m_pTotalNumLab);
    top->addWidget(m_pSelectLab);
    top->addWidget(m_pSelectNumLab);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_pBtnAddDevice);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_tableView);
    layout->addLayout(bottom);

    m_header = new KXEquipmentHeadView(KXOnlineDevicesModel::kColCheck, Qt::Horizontal, this);
    m_header->setStretchLastSection(true);
    m_header->setDefaultAlignment(Qt::AlignCenter);
    // A header created by hand is not clickable by default, and without this sectionClicked would
    // not be emitted and sortByColumnRes would not run.
    m_header->setSectionsClickable(true);
    // Set before the widths and the sort settings, because a table view keeps both in its header
    // and they would be lost with the replaced one.
    m_tableView->setHorizontalHeader(m_header);
    m_tableView->setFocusPolicy(Qt::NoFocus);
    m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setMouseTracking(true);
    m_tableView->verticalHeader()->hide();
    m_tableView->setItemDelegate(m_delegate.get());
    if (m_model)
        m_tableView->setModel(m_model);
    for (int column = 0; column < int(std::size(kColumnWidths)); ++column)
        m_tableView->setColumnWidth(column, kColumnWidths[column]);
    // Turning sorting on sorts at once by the header's current section, so the wanted start order,
    // descending by the operation column, is applied after it.
    m_tableView->setSortingEnabled(true);
    m_header->setSortIndicatorShown(true);
    m_tableView->sortByColumn(KXOnlineDevicesModel::kColOperation, Qt::DescendingOrder);
}

QList<KXEquipment *> Widget_Device_Online::getAddDeviceLs() const
{
    return m_addDeviceLs;
}

QPoint Widget_Device_Online::getCenterPos() const
{
    return m_tableView->mapToGlobal(QPoint(0, 0)) +
           QPoint(m_tableView->width() / 2, m_tableView->height() / 2);
}

void Widget_Device_Online::updateDeviceLsStatus()
{
    for (KXEquipment *row : qAsConst(m_addDeviceLs))
        row->m_addStatus = 1;
    if (m_model)
        m_model->afterAddOnlineDevice();
}

// A null row gives null too, since customEvent inserts no null key; callers can pass the result of
// rowAt directly.
DevinceInfo *Widget_Device_Online::recordOfRow(const KXEquipment *row) const
{
    return m_recordOfRow.value(row, nullptr);
}

// A hidden protocol choice stands for the own vendor type. isHidden stays false for a widget that
// is only inside a parent not on screen, so the choice still counts while the tab itself is not
// visible.
int Widget_Device_Online::currentVendor() const
{
    if (m_pComDevType->isHidden())
        return kVendorOwn;
    return m_pComDevType->currentData().toInt();
}

// The generation is cleared first, so customEvent drops whatever is still queued for this search.
// The stop is also called before the first search, with the handle still null.
void Widget_Device_Online::stopSearch()
{
    m_activeGeneration = 0;
    devBase::searchDevStop(&m_searchHandle);
}

void Widget_Device_Online::startSearch(int vendor, const QByteArray &request)
{
    stopSearch();
    if (!m_model)
        return;
    // Incremented before use, so the first search carries 1 and 0 stays free to mean that none
    // runs. It is set before searchDev, so it is in place for the earliest result.
    m_activeGeneration = ++s_lastGeneration;
    _Search_Params_ params;
    params.vendor = vendor;
    params.receiver = this;
    // A number carried in a pointer field: it points to nothing and is only cast back and compared
    // in customEvent.
    params.user = reinterpret_cast<void *>(m_activeGeneration);
    // Points into the caller's byte array, which both callers keep alive until this method has
    // returned.
    params.request = request.constData();
    m_searchHandle = devBase::searchDev(&params);
}

// The model was given pointers to the records, so its rows are cleared before the records are
// freed. The map is cleared here as well, which covers the case without a model.
void Widget_Device_Online::clearResults()
{
    if (m_model)
        m_model->clearModel();
    m_recordOfRow.clear();
    m_devInfoList.clear();
}

void Widget_Device_Online::SearchOnlineDev()
{
    const int vendor = currentVendor();
    m_resultVendor = vendor;
    const QByteArray request =
        QJsonDocument(QJsonObject{{QStringLiteral("oem type"), QStringLiteral("default")}})
            .toJson(QJsonDocument::Compact);
    startSearch(vendor, request);
    // These vendors never send an end mark: the search ends when it has been quiet for a while.
    if (vendor == kVendorFirstMaker || vendor == kVendorSecondMaker) {
        // Started along with the search, so one that finds nothing at all also reaches the quiet
        // limit.
        m_lastResultTime.start();
        m_quietTimer.start();
    } else {
        // A timer still running from an earlier search of types 1 or 2 would otherwise end this
        // one after a pause.
        m_quietTimer.stop();
    }
}

// Results are handled from the event loop, so the stop signal from endSearch follows the start
// signal emitted here. The total keeps its previous number until the search ends; only the
// selected count is reset at once.
void Widget_Device_Online::refresh()
{
    clearResults();
    m_pSelectNumLab->setText(QStringLiteral("0"));
    SearchOnlineDev();
    const QPoint centre = getCenterPos();
    emit StartWaitForDialgRequest(centre.x(), centre.y());
}

void Widget_Device_Online::filterRefresh(const QString &start, const QString &stop)
{
    clearResults();
    m_quietTimer.stop();
    // The records take the type of the protocol choice although the request itself goes out with
    // the own type: with type 3 chosen, each record found gets protocolType 3.
    m_resultVendor = currentVendor();
    const QByteArray request =
        QJsonDocument(QJsonObject{{QStringLiteral("oem type"), QStringLiteral("default")},
                                  {QStringLiteral("start ip"), start},
                                  {QStringLiteral("stop ip"), stop}})
            .toJson(QJsonDocument::Compact);
    startSearch(kVendorOwn, request);
    const QPoint centre = getCenterPos();
    emit StartWaitForDialgRequest(centre.x(), centre.y());
}

void Widget_Device_Online::OnBtnFilterSearchClicked()
{
    Dialog_Base frame(new Widget_Device_Online_NetFilter(), LoadStringFromID(kRangeTitleText), this);
    if (runFramed(frame) != ResultAccepted)
        return;
    // Takes the result over from the frame. The frame's pointer is cleared so that it does not
    // refer to an object freed at the end of this method.
    std::unique_ptr<QObject> result(frame.resultObject);
    frame.resultObject = nullptr;
    // A null result or one of another type fails the cast, and no search is started.
    if (const auto *range = dynamic_cast<const KXTextPair *>(result.get()))
        filterRefresh(range->first, range->second);
}

// Takes one search result per event: either the mark that ends the search or one device. Other
// event types go to the base class.
void Widget_Device_Online::customEvent(QEvent *event)
{
    if (event->type() != QEvent::Type(KXEvLanSearchResult)) {
        QWidget::customEvent(event);
        return;
    }
    const auto *result = static_cast<QDevDataEvent *>(event);
    // Queued before the search it belongs to was stopped or ended: it is no result of the current one.
    if (!m_activeGeneration || reinterpret_cast<quintptr>(result->m_pUser) != m_activeGeneration)
        return;
    // Each result of the current search restarts the quiet period, even one that is dropped below
    // as a repeat.
    m_lastResultTime.start();
    // Null data, text that is not valid JSON and an empty object all give an empty object here,
    // and each is taken as the end mark.
    const QJsonObject found =
        QJsonDocument::fromJson(QByteArray(result->m_pData ? result->m_pData : "")).object();
    if (found.isEmpty()) {
        endSearch();
        return;
    }
    auto record = std::make_unique<DevinceInfo>();
    // A port that is missing or no number becomes 0.
    record->mediaPort = quint16(found.value(QStringLiteral("media port")).toInt());
    record->webPort = quint16(found.value(QStringLiteral("web port")).toInt());
    record->channelNum = found.value(QStringLiteral("channel number")).toInt();
    // Going through QVariant also accepts digits sent as a string, for which toInt on the JSON
    // value would give 0. The device type below is read in the same way.
    record->analogChannelNum = found.value(QStringLiteral("analogy channel number")).toVariant().toInt();
    record->deviceType = found.value(QStringLiteral("device type ull")).toVariant().toULongLong();
    record->ip = textOf(found, "ip");
    record->p2pId = textOf(found, "p2p id");
    record->dns1 = textOf(found, "dns1");
    record->dns2 = textOf(found, "dns2");
    record->mac = textOf(found, "mac addr");
    record->name = textOf(found, "device name");
    record->version = textOf(found, "device version");
    record->gateway = textOf(found, "gateway");
    record->netmask = textOf(found, "netmask");
    record->networkMode = textOf(found, "network mode");
    record->protocolType = quint16(m_resultVendor);
    if (!createDevInfoList(record.get()))
        return;
    // The plain pointer stays valid after the move and while the vector grows, because the vector
    // moves only the unique_ptr and not the record it owns.
    DevinceInfo *kept = record.get();
    m_devInfoList.push_back(std::move(record));
    // When no row comes back, the record is still kept and counted in the total, but recordOfRow
    // cannot find it.
    if (KXEquipment *row = m_model ? m_model->addDevice(kept) : nullptr)
        m_recordOfRow.insert(row, kept);
}

// Cleans the record first and then compares it with each kept one. The same address with the same
// media port or the same MAC is a repeat, and so is the same P2P ID. Two records with one address,
// ports 9000 and 9001 and different MACs are both kept; if their MACs are equal, the second is
// dropped and the caller frees it.
bool Widget_Device_Online::createDevInfoList(DevinceInfo *record)
{
    // The anchors make the whole ID count: AB12-CD34 is long enough with 9 characters but is
    // cleared for its hyphen, and ABC1234 is cleared for having only 7.
    static const QRegularExpression p2pId(QStringLiteral("\\A[A-Za-z0-9]+\\z"));
    if (record->p2pId.size() < kMinP2PIdLength || !p2pId.match(record->p2pId).hasMatch())
        record->p2pId.clear();
    // The number is used up before the check for repeats, so a nameless repeat that is dropped
    // leaves a gap in the default names.
    if (record->name.isEmpty())
        record->name = LoadStringFromID(kDefaultNameText).arg(s_nNullDeviceID++);
    for (const std::unique_ptr<DevinceInfo> &kept : m_devInfoList) {
        if (record->ip == kept->ip && (record->mediaPort == kept->mediaPort || record->mac == kept->mac)) {
            KXDebugLog::write("same dev name: %s ip: %s mac: %s", qPrintable(record->name),
                              qPrintable(record->ip), qPrintable(record->mac));
            return false;
        }
        // Cleared IDs are skipped; otherwise all devices without a usable ID would count as one.
        if (!record->p2pId.isEmpty() && record->p2pId == kept->p2pId) {
            KXDebugLog::write("device p2p conflict dest ip: %s src ip: %s p2pID: %s", qPrintable(record->ip),
                              qPrintable(kept->ip), qPrintable(kept->p2pId));
            return false;
        }
    }
    return true;
}

void Widget_Device_Online::onQuietCheck()
{
    // The limit is only tested on a timer tick, so at unscaled times the search ends between 11
    // and about 11.5 seconds after its last result.
    if (m_lastResultTime.isValid() &&
        m_lastResultTime.elapsed() < qint64(kxcommon::scaledMs(kQuietSeconds * 1000)))
        return;
    // No end mark has come, so the search has to be stopped here. After an end mark customEvent
    // calls endSearch alone.
    stopSearch();
    endSearch();
}

void Widget_Device_Online::endSearch()
{
    // The search stays registered: the network change goes out through it.
    m_activeGeneration = 0;
    m_quietTimer.stop();
    if (m_model)
        m_model->updateModel();
    stopWaitForDialg();
}

// The total is written only here, so it changes when a search ends. It counts kept records,
// without the repeats that were dropped.
void Widget_Device_Online::stopWaitForDialg()
{
    emit StopWaitForDialgRequest();
    m_pTotalNumLab->setText(QString::number(m_devInfoList.size()));
}

// The ticked rows are collected before the dialog opens, and with none ticked it does not open.
// One login is used for all of them.
void Widget_Device_Online::OnBtnAddDeviceClicked()
{
    m_addDeviceLs.clear();
    if (m_model)
        m_model->getCheckDevices(m_addDeviceLs);
    if (m_addDeviceLs.isEmpty())
        return;
    Dialog_Base frame(new Widget_Device_Online_Add(), LoadStringFromID(kLoginTitleText), this);
    if (runFramed(frame) != ResultAccepted)
        return;
    std::unique_ptr<QObject> result(frame.resultObject);
    frame.resultObject = nullptr;
    const auto *login = dynamic_cast<const KXTextPair *>(result.get());
    if (!login)
        return;
    // The login is in the rows before the signal goes out, so a receiver finds it there.
    for (KXEquipment *row : qAsConst(m_addDeviceLs)) {
        row->m_user = login->first;
        row->m_password = login->second;
    }
    emit AddOnlineDeviceRequest();
}

// Adds a single row. The form writes the login into the row itself and hands over no result
// object, so only the dialog's outcome is checked here.
void Widget_Device_Online::AddDeviceRespone(int row)
{
    KXEquipment *found = m_model ? m_model->rowAt(row) : nullptr;
    if (!found)
        return;
    auto *form = new Widget_Device_Online_Add();
    form->LoginDevice(found);
    Dialog_Base frame(form, LoadStringFromID(kLoginTitleText), this);
    if (runFramed(frame) != ResultAccepted)
        return;
    // Replaces the whole list, so rows that are ticked at the same time are not added along with
    // this one.
    m_addDeviceLs = {found};
    emit AddOnlineDeviceRequest();
}

void Widget_Device_Online::GetP2PIDInfoRespone(int row)
{
    if (!m_model)
        return;
    auto *code = new Widget_QBarcode(this);
    code->InitWindows(m_model->getDeviceP2PID(row));
    Dialog_Base frame(code, LoadStringFromID(kQrTitleText), this);
    runFramed(frame);
}

void Widget_Device_Online::EidtedDevInfoRespone(int row)
{
    if (!m_model || row < 0 || size_t(row) >= m_devInfoList.size())
        return;
    // The record is looked up through the row object because sorting separates row numbers from
    // arrival order: row 0 may show the device that was found third.
    DevinceInfo *record = recordOfRow(m_model->rowAt(row));
    if (!record)
        return;
    auto *form = new widget_device_modify_new(nullptr, record);
    // The request is handled while runFramed is still blocking: ModifyOnlineDevRespone sends the
    // change and closes the form with ResultConfirmed, and that result leads to the new search
    // below.
    connect(form, &widget_device_modify_new::ModifyOnlineDevRequest, this,
            &Widget_Device_Online::ModifyOnlineDevRespone);
    Dialog_Base frame(form, LoadStringFromID(kNetworkTitleText), this);
    if (runFramed(frame) == ResultConfirmed)
        refresh();
}

bool Widget_Device_Online::sendNetworkChange(const DevinceInfo &record, bool pointToPoint)
{
    const QJsonObject change{
        {QStringLiteral("user"), record.user},
        {QStringLiteral("password"), record.password},
        {QStringLiteral("dns1"), record.dns1},
        {QStringLiteral("dns2"), record.dns2},
        {QStringLiteral("change ip"), record.ip},
        {QStringLiteral("original ip"), record.originalIp},
        {QStringLiteral("netmask"), record.netmask},
        {QStringLiteral("gateway"), record.gateway},
        {QStringLiteral("mac addr"), record.mac},
        {QStringLiteral("web port"), int(record.webPort)},
        {QStringLiteral("media port"), int(record.mediaPort)},
        {QStringLiteral("network mode"), record.networkMode},
        {QStringLiteral("point to point"), pointToPoint},
    };
    // A JSON number of Qt's is a double; the 64-bit device type goes in as written digits.
    QByteArray text = QJsonDocument(change).toJson(QJsonDocument::Compact);
    // Removes the closing brace so that one more member can be appended: {"a":1} becomes
    // {"a":1,"device type ull":5}. This needs compact output and an object that is not empty. As a
    // double, a type of 9007199254740993 would go out as 9007199254740992.
    text.chop(1);
    text += ",\"device type ull\":" + QByteArray::number(record.deviceType) + '}';
    const int result = devBase::modifyDev(m_searchHandle, QString::fromUtf8(text));
    if (result != KX_OK)
        KXDebugLog::write("network change of %s (%s) not taken: %d", qPrintable(record.originalIp),
                          pointToPoint ? "to its address" : "broadcast", result);
    return result == KX_OK;
}

// Any outcome other than ResultConfirmed, such as closing the box, counts as a refusal.
bool Widget_Device_Online::confirmBroadcast()
{
    Dialog_Base frame(new Widget_ConfirmBox(LoadStringFromID(kBroadcastConfirmText)), QString(), this);
    return runFramed(frame) == ResultConfirmed;
}

// Tries the direct way first; the question is asked only if that fails, and the broadcast goes out
// only after a yes. The form is closed with ResultConfirmed in each of these cases, so the search
// that follows shows what the devices now report.
void Widget_Device_Online::ModifyOnlineDevRespone(DEV_INFO_S *record)
{
    // Null when the slot is called directly and not by the form's signal; there is then no form to
    // close.
    auto *form = qobject_cast<widget_device_modify_new *>(sender());
    if (!record)
        return;
    // The account travels in clear: a broadcast shows it to the whole network, so it needs the operator's
    // word.
    if (!sendNetworkChange(*record, true) && confirmBroadcast())
        sendNetworkChange(*record, false);
    if (form)
        form->CloseSetDevDlg(ResultConfirmed, nullptr);
}

// Name, address and operation are the columns a click can sort by. The header has already moved
// its sort indicator when this runs, so the order read from it is the new one. For another column
// the view is sorted again by the column and order the model reports, which also sets the
// indicator to them.
void Widget_Device_Online::sortByColumnRes(int column)
{
    if (!m_model)
        return;
    if (column == KXOnlineDevicesModel::kColName || column == KXOnlineDevicesModel::kColAddress ||
        column == KXOnlineDevicesModel::kColOperation) {
        m_tableView->sortByColumn(column, m_header->sortIndicatorOrder());
        return;
    }
    m_tableView->sortByColumn(m_model->getCurrentSortColumn(), Qt::SortOrder(m_model->getCurrentSortOrder()));
}
