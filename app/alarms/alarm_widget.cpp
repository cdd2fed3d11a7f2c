/*
 * Makes the alarm bar's two tables and filter row on first need and ties them to the alarm and
 * event models. Requests that come earlier (the page, a hidden IO or PIR box) wait in members
 * until ensureBuilt applies them. A filter change runs from the bottom row through stateChanged
 * into the alarm model, which rebuilds its table. A click runs the other way: the id stored in the
 * table row's first item leads to the alarm row, whose paths go to the picture viewer or a player.
 */
#include "alarm_widget.h"

#include <algorithm>

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXDevParamWrap.h"
#include "widgets/KXFirstShow.h"
#include "shell/MainWindow.h"
#include "devices/Model_Events.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "Widget_StatusBottom.h"
#include "alarm_modelitem.h"
#include "alarm_tablemodel.h"

namespace {

constexpr int kColumnWidths[] = {130, 260, 130, 130, 130, 130};
constexpr int kPictureColumn = 4;
constexpr int kRecordColumn = 5;
constexpr int kMissingFileText = 32;
constexpr int kTimeColumn = 0;
// The widest time the time column shows (its format is "yyyy-MM-dd hh:mm:ss").
const char kWidestTime[] = "0000-00-00 00:00:00";

void setUpView(alarm_tableview *view)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->setItemDelegate(new QStyledItemDelegate(view));
    view->setShowGrid(false);
    // A header click sorts the model's own items, so a table row's number says nothing about its
    // place in the model's rows() list.
    view->setSortingEnabled(true);
    view->horizontalHeader()->setSortIndicatorShown(true);
    view->horizontalHeader()->setHighlightSections(false);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

// Text 32 names the path; a table whose text has no place for it gets the path after it.
QString missingFileText(const QString &path)
{
    const QString text = LoadStringFromID(kMissingFileText);
    // The check matters because QString::arg leaves a text without a place marker unchanged, and
    // the path would be lost.
    return text.contains(QLatin1String("%1")) ? text.arg(path) : text + QLatin1Char(' ') + path;
}

} // namespace

alarm_widget::alarm_widget(QWidget *parent) : QWidget(parent) {}

void alarm_widget::ensureBuilt()
{
    if (m_built)
        return;
    // Set before anything is made: setColumnWidth at the end returns at once while the flag is
    // false, and an accessor called during the building would start a second one.
    m_built = true;
    m_pAlarmView = new alarm_tableview(this);
    m_pEventView = new alarm_tableview(this);
    m_pLayout = new QVBoxLayout(this);
    m_pStack = new QStackedWidget(this);
    m_pBottom = new Widget_StatusBottom(this);
    setUpView(m_pAlarmView);
    setUpView(m_pEventView);
    alarm_tablemodel *model = alarm_tablemodel::getATModel();
    if (model) {
        m_pAlarmView->setModel(model->itemModel());
        connect(model, &alarm_tablemodel::SetTableColumnWidth, this, &alarm_widget::setColumnWidth);
        // Rows come without a new layout; a time in a font the sample did not foresee still fits.
        connect(model->itemModel(), &QAbstractItemModel::rowsInserted, this, &alarm_widget::fitTimeColumn);
    }
    connect(m_pAlarmView, &QTableView::clicked, this, &alarm_widget::clicked);
    if (Model_Events *events = Model_Events::getETModel()) {
        m_pEventView->setModel(events->itemModel());
        m_pEventView->setColumnWidth(0, 130);
    }
    connect(m_pBottom, &Widget_StatusBottom::filterChanged, this, &alarm_widget::stateChanged);

    m_pStack->addWidget(m_pAlarmView);
    m_pStack->addWidget(m_pEventView);
    // Only after both pages are added, since a stack ignores an index it has no page for.
    m_pStack->setCurrentIndex(m_nPage);
    m_pLayout->addWidget(m_pStack);
    m_pLayout->addWidget(m_pBottom);
    m_pLayout->setContentsMargins(1, 0, 1, 0);
    m_pLayout->setSpacing(0);

    if (Model_ServiceLocator::kx_nLoginType == 1) {
        DeviceIteminfo *device = Model_ServiceLocator::getDevForDevLogin();
        const KXDevParamWrap *caps = device ? device->m_pParamWrap : nullptr;
        // Without a device or its parameters the IO box is hidden, because support has to be
        // confirmed; the video loss box stays unless the device is known to be wireless or an IPC.
        m_pBottom->ioBox()->setVisible(caps && caps->isSupportIOAlarm());
        const bool noVideoLoss = (caps && caps->isWirelessDev()) || (device && device->isIPCDevice());
        m_pBottom->videoLossBox()->setVisible(!noVideoLoss);
    }
    // The stored requests come after the login case, whose setVisible(true) would otherwise bring
    // a hidden IO box back.
    if (m_bHideIo)
        m_pBottom->ioBox()->hide();
    if (m_bHidePir)
        m_pBottom->pirBox()->hide();
    setColumnWidth();
}

void alarm_widget::showEvent(QShowEvent *event)
{
    // Qt shows the existing children before it sends this event, so children made here miss that
    // pass and need the extra call.
    if (!m_built) {
        ensureBuilt();
        kxShowChildrenMadeOnShow(this);
    }
    QWidget::showEvent(event);
}

// Logically const: the const_cast lets a mere read trigger the one-time build, so the result is
// not null even before the first show.
alarm_tableview *alarm_widget::alarmView() const
{
    const_cast<alarm_widget *>(this)->ensureBuilt();
    return m_pAlarmView;
}

alarm_tableview *alarm_widget::eventView() const
{
    const_cast<alarm_widget *>(this)->ensureBuilt();
    return m_pEventView;
}

Widget_StatusBottom *alarm_widget::filterRow() const
{
    const_cast<alarm_widget *>(this)->ensureBuilt();
    return m_pBottom;
}

QStackedWidget *alarm_widget::pages() const
{
    const_cast<alarm_widget *>(this)->ensureBuilt();
    return m_pStack;
}

void alarm_widget::setColumnWidth()
{
    // The model asks after a clear; views not made yet get the widths when they are.
    if (!m_built)
        return;
    for (int column = 0; column < int(std::size(kColumnWidths)); ++column)
        m_pAlarmView->setColumnWidth(column, kColumnWidths[column]);
    // Has to follow the loop, which has just put the time column back to 130.
    fitTimeColumn();
}

// Only ever widens: with the column at 130, a need of 142 sets 142, and a later need of 120
// changes nothing. That keeps it cheap and steady when it runs for every inserted row.
void alarm_widget::fitTimeColumn()
{
    // A time wider than its column wraps at the blank, and the row's height then shows the date alone.
    m_pAlarmView->ensurePolished(); // the style sheet's font
    // The item delegate leaves this margin on both sides of the text, hence twice the value in the
    // sum below.
    const int margin =
        m_pAlarmView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_pAlarmView) + 1;
    // QTableView makes sizeHintForColumn protected; through the base class it is public and still
    // reaches the table's own version.
    const QAbstractItemView *view = m_pAlarmView;
    // The sample time gives a lower bound while the table has no rows to measure.
    const int needed =
        std::max(view->fontMetrics().horizontalAdvance(QLatin1String(kWidestTime)) + 2 * margin,
                 view->sizeHintForColumn(kTimeColumn));
    if (needed > m_pAlarmView->columnWidth(kTimeColumn))
        m_pAlarmView->setColumnWidth(kTimeColumn, needed);
}

alarm_widget::PictureOpener &alarm_widget::pictureOpener()
{
    // A local static is made on the first call, so the opener can be set before any widget exists.
    // While it is empty, clicked ignores pictures.
    static PictureOpener opener;
    return opener;
}

void alarm_widget::setPictureOpener(PictureOpener opener)
{
    pictureOpener() = std::move(opener);
}

quint64 alarm_widget::changeQDateTimeToQuint64(const QDateTime &time)
{
    // Changing the time spec keeps the clock digits and only relabels them as UTC; no zone offset
    // is applied. For example 1970-01-01 00:00:10 in any zone gives 10 * 1000000 - 500000 =
    // 9500000. Milliseconds are dropped.
    QDateTime utc = time;
    utc.setTimeSpec(Qt::UTC);
    return quint64(utc.toSecsSinceEpoch()) * 1000000 - 500000;
}

void alarm_widget::setCurrentIndex(int index)
{
    // Kept even when the stack exists not yet, so that the build opens on the page asked for last.
    m_nPage = index;
    if (m_pStack)
        m_pStack->setCurrentIndex(index);
}

void alarm_widget::stateChanged(int)
{
    // The state argument is ignored: the full set of checked kinds is read again, so the model
    // gets a complete list and not a change.
    QVector<ALARM_TYPE> kinds;
    for (int kind : m_pBottom->checkedKinds())
        kinds << ALARM_TYPE(kind);
    if (alarm_tablemodel *model = alarm_tablemodel::getATModel())
        model->setShowAlarmType(kinds);
    setColumnWidth();
}

void alarm_widget::SetHideIoAlarm()
{
    // The flag outlives the call, so a request made before the build still takes effect; no method
    // here clears it.
    m_bHideIo = true;
    if (m_pBottom)
        m_pBottom->ioBox()->hide();
}

void alarm_widget::SetHidePirAlarm()
{
    m_bHidePir = true;
    if (m_pBottom)
        m_pBottom->pirBox()->hide();
}

void alarm_widget::clicked(const QModelIndex &index)
{
    alarm_tablemodel *model = alarm_tablemodel::getATModel();
    if (!index.isValid() || !model)
        return;
    // The id sits in column 0, whichever column was clicked.
    const QStandardItem *first = model->itemModel()->item(index.row(), 0);
    // The row is found by its id: a row the list limit or a clear destroyed is simply not there.
    const alarm_modelitem *row =
        first ? model->rowById(first->data(alarm_modelitem::kRowIdRole).value<quint64>()) : nullptr;
    if (!row)
        return;
    if (index.column() == kPictureColumn) {
        // Tested before the file, so without a viewer there is no message about a missing picture
        // either.
        if (row->m_strPicPath.isEmpty() || !pictureOpener())
            return;
        const QString path = QDir::fromNativeSeparators(row->m_strPicPath);
        const QFileInfo file(path);
        if (file.exists())
            pictureOpener()(file.absoluteFilePath(), this);
        else
            Msg() << missingFileText(path);
    } else if (index.column() == kRecordColumn) {
        // Without a local player of our own the record plays in the desktop's player for its kind.
        if (!row->m_strRecFile.isEmpty() && !MainWindow::openVideo(row->m_strRecFile))
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(row->m_strRecFile).absoluteFilePath()));
    }
}
