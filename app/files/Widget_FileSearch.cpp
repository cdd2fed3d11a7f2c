/*
 * Provides the search form behind both tabs of the local files page, with its paging bar. A click
 * on the search button becomes a KXFileSearch request that leaves by signal; the files found come
 * back through updatePicureView() into the picture grid, whose page count drives the paging bar,
 * which in turn tells the grid the page to show. Copying and deleting start from a work list taken
 * from the grid's selection, which the owner reads and which later tells what to remove from the
 * grid. The two derived forms set the page kind and decide how a file opens and which suffixes it
 * may be saved under.
 */
#include "Widget_FileSearch.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include "KXPictureView.h"
#include "KXSaveChooser.h"
#include "Widget_Menu_OpenPicture.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"
#include "settings/KXAppSettings.h"
#include "shell/MainWindow.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KXXPComboBox.h"
#include "widgets/KxDateTimeEdit.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

namespace {

// Numbers of language texts, looked up with LoadStringFromID().
constexpr int kTextAlarm = 1;
constexpr int kTextAll = 14;
constexpr int kTextDownload = 73;
constexpr int kTextWrongFileType = 112;
constexpr int kTextManual = 133;
constexpr int kTextNone = 158;
constexpr int kTextPicture = 168;
constexpr int kTextDeviceGone = 485;
constexpr int kTextSelectedChannels = 639;
constexpr int kTextDeletedChannels = 640;
constexpr int kTextEndBeforeStart = 641;
constexpr int kTextChannelNone = 643;
constexpr int kTextNothingFound = 644;
constexpr int kTextOpenPicture = 645;
constexpr int kTextPlayRecord = 646;
constexpr int kTextSearch = 764;
constexpr int kTextFileType = 793;
constexpr int kTextStartTime = 798;
constexpr int kTextEndTime = 799;
constexpr int kTextSearchIn = 805;
constexpr int kTextDevice = 807;
constexpr int kTextChannel = 808;
constexpr int kTextFirstPage = 1137;
constexpr int kTextLastPage = 1138;
// The customer variant whose private record files end in ".lf" (as the file naming reads it).
constexpr int kFlagLfRecords = KXAppSettings::customerPemra;

const char kTimeFormat[] = "hh:mm:ss";
// The format in which the start and end times are handed to Model_ServiceLocator::getDateTime().
const char kRequestTimeFormat[] = "yyyy-MM-dd hh:mm:ss";

void message(int id)
{
    Msg() << LoadStringFromID(id);
}

// A missing settings instance counts as the flag being off.
bool settingsFlag(int number)
{
    const KXAppSettings *settings = KXAppSettings::instance();
    return settings && settings->flag(number);
}

QLabel *sizedLabel(QWidget *parent, const char *name, int width)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setMinimumSize(width, 23);
    return label;
}

/** The text from the last "." on; the whole text when it has no dot. */
QString suffixOf(const QString &path)
{
    // The dot belongs to the result: "D:/out/day1.cam2.png" gives ".png".
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? path : path.mid(dot);
}

} // namespace

// ---- Widget_FileSearch_Paging ----------------------------------------------------------------------------

Widget_FileSearch_Paging::Widget_FileSearch_Paging(QWidget *parent) : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *outer = new QHBoxLayout;
    outer->setSpacing(15);
    auto *inner = new QHBoxLayout;
    m_beginBtn = new SSToolButton(this);
    m_beginBtn->setObjectName(QStringLiteral("beginBtn"));
    m_beginBtn->setMinimumSize(32, 32);
    m_spinBox = new QSpinBox(this);
    m_spinBox->setObjectName(QStringLiteral("spinBox"));
    m_spinBox->setMinimumSize(42, 25);
    m_endBtn = new SSToolButton(this);
    m_endBtn->setObjectName(QStringLiteral("endBtn"));
    m_endBtn->setMinimumSize(32, 32);
    inner->addWidget(m_beginBtn);
    inner->addWidget(m_spinBox);
    inner->addWidget(m_endBtn);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    outer->addLayout(inner);
    outer->addWidget(m_label);
    grid->addLayout(outer, 0, 0);

    // With the range 0 to 0 there is no page to pick until setPages() reports some.
    m_spinBox->setMaximum(0);
    m_spinBox->setMinimum(0);
    const struct
    {
        SSToolButton *button;
        int tip;
        const char *image;
    } buttons[] = {{m_beginBtn, kTextFirstPage, "playback/LeftTimeline"},
                   {m_endBtn, kTextLastPage, "playback/faster_nor"}};
    for (const auto &b : buttons) {
        b.button->setCheckable(true);
        // The two page buttons start out hidden, which leaves the spin box for choosing a page.
        b.button->hide();
        b.button->setToolTip(LoadStringFromID(b.tip));
        b.button->setBorderImage(ResFun::GetPngResUrlByName(QString::fromLatin1(b.image), true), 3, 48, 6, 0);
    }
    connect(m_beginBtn, &SSToolButton::clicked, this, &Widget_FileSearch_Paging::openFirstPage);
    connect(m_endBtn, &SSToolButton::clicked, this, &Widget_FileSearch_Paging::openLastPage);
    // valueChanged has a text overload in Qt 5, so the int one must be named.
    connect(m_spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &Widget_FileSearch_Paging::SpinBoxValueChange);
    m_label->hide();
    const QSignalBlocker quiet(m_spinBox);
    m_spinBox->setValue(0);
}

// Shows that there are no pages. It emits nothing, so the grid has to be emptied separately, as
// doBtnSearchClicked() does.
void Widget_FileSearch_Paging::resetWidget()
{
    m_pageCount = 0;
    m_minPage = 0;
    m_label->hide();
    // Without the blocker the change to 0 would run SpinBoxValueChange(), which would rewrite the
    // label and ask the grid for page -1.
    const QSignalBlocker quiet(m_spinBox);
    // The minimum goes down first; with it still at 1, setValue(0) would be clamped back to 1.
    m_spinBox->setMinimum(0);
    m_spinBox->setValue(0);
}

// Called with the grid's page count. Zero or less resets the bar; otherwise it starts at page 1 of
// n.
void Widget_FileSearch_Paging::setPages(int n)
{
    if (n <= 0) {
        resetWidget();
        return;
    }
    m_pageCount = n;
    m_minPage = 1;
    m_label->setText(QStringLiteral("%1/%2").arg(1).arg(n));
    m_label->show();
    // Raising the minimum to 1 can already change the value. Unblocked, that would send openPage
    // back to the grid while the grid is still reporting its page count.
    const QSignalBlocker quiet(m_spinBox);
    m_spinBox->setMaximum(n);
    m_spinBox->setMinimum(1);
    m_spinBox->setValue(1);
}

// The box counts pages from 1 and the grid from 0: choosing 3 of 7 shows "3/7" and opens page 2.
void Widget_FileSearch_Paging::SpinBoxValueChange(int value)
{
    m_label->setText(QStringLiteral("%1/%2").arg(value).arg(m_pageCount));
    emit openPage(value - 1);
}

// ---- Widget_FileSearch -----------------------------------------------------------------------------------

Widget_FileSearch::Widget_FileSearch(QWidget *parent)
    : QWidget(parent), m_chooser(&KXSaveChooser::fileDialog())
{
    // The file type box is not filled here, because its entries depend on m_pageKind, which the
    // derived constructors set. They call InitFileCombox() afterwards.
    InitWindows();
    CreateConnection();
}

Widget_FileSearch::~Widget_FileSearch() = default;

// Builds the form from top to bottom: search fields, captions, picture grid, paging bar. Signals
// are connected later, so the first values set here do not announce themselves.
void Widget_FileSearch::InitWindows()
{
    auto *top = new QVBoxLayout(this);

    auto *grid = new QGridLayout;
    // Puts a label and its field into one grid cell. The pairs sit in columns 0 and 2; columns 1
    // and 3 hold expanding spacers that keep them apart.
    const auto pair = [grid](QLabel *label, QWidget *field, int row, int column) {
        auto *box = new QHBoxLayout;
        box->addWidget(label);
        box->addWidget(field);
        grid->addLayout(box, row, column);
    };
    m_pLabSearchIn = sizedLabel(this, "m_pLabSearchIn", 75);
    m_pComSearch = new KXXPComboBox(this);
    m_pComSearch->setObjectName(QStringLiteral("m_pComSearch"));
    m_pComSearch->setMinimumSize(150, 23);
    pair(m_pLabSearchIn, m_pComSearch, 0, 0);
    m_pLabStartTime = sizedLabel(this, "m_pLabStartTime", 75);
    m_pDateTimeEditStart = new KxDateTimeEdit(this);
    m_pDateTimeEditStart->setObjectName(QStringLiteral("m_pDateTimeEditStart"));
    m_pDateTimeEditStart->setMinimumSize(150, 23);
    pair(m_pLabStartTime, m_pDateTimeEditStart, 0, 2);
    m_pLabSearchIn_2 = sizedLabel(this, "m_pLabSearchIn_2", 75);
    m_pComSearchType = new KXXPComboBox(this);
    m_pComSearchType->setObjectName(QStringLiteral("m_pComSearchType"));
    m_pComSearchType->setMinimumSize(150, 23);
    pair(m_pLabSearchIn_2, m_pComSearchType, 1, 0);
    m_pLabEndTime = sizedLabel(this, "m_pLabEndTime", 75);
    m_pDateTimeEditEnd = new KxDateTimeEdit(this);
    m_pDateTimeEditEnd->setObjectName(QStringLiteral("m_pDateTimeEditEnd"));
    m_pDateTimeEditEnd->setMinimumSize(150, 23);
    pair(m_pLabEndTime, m_pDateTimeEditEnd, 1, 2);
    m_pBtnSearch = new QPushButton(this);
    m_pBtnSearch->setObjectName(QStringLiteral("tablebtn"));
    m_pBtnSearch->setMinimumSize(125, 23);
    // Spans both rows of fields.
    grid->addWidget(m_pBtnSearch, 0, 4, 2, 1);
    grid->addItem(new QSpacerItem(20, 10, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    grid->addItem(new QSpacerItem(20, 10, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);

    auto *captions = new QHBoxLayout;
    m_pLabTab = sizedLabel(this, "m_pLabTab", 125);
    m_pLabDevice = sizedLabel(this, "m_pLabDevice", 125);
    m_pLabChannel = sizedLabel(this, "m_pLabChannel", 125);
    captions->addWidget(m_pLabTab);
    captions->addWidget(m_pLabDevice);
    captions->addWidget(m_pLabChannel);
    captions->addStretch(1);

    m_pPictureView = new KXPictureView(this);
    m_pPictureView->setObjectName(QStringLiteral("m_pPictureView"));
    m_pPictureView->setMinimumSize(500, 300);
    m_pPictureView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto *pagingRow = new QHBoxLayout;
    m_pPaging = new Widget_FileSearch_Paging(this);
    m_pPaging->setObjectName(QStringLiteral("m_pPaging"));
    pagingRow->addStretch(1);
    pagingRow->addWidget(m_pPaging);
    pagingRow->addStretch(1);

    top->addLayout(grid);
    top->addLayout(captions);
    top->addWidget(m_pPictureView, 1);
    top->addLayout(pagingRow);

    m_pLabSearchIn->setText(LoadStringFromID(kTextSearchIn));
    m_pLabStartTime->setText(LoadStringFromID(kTextStartTime));
    m_pLabSearchIn_2->setText(LoadStringFromID(kTextFileType));
    m_pLabEndTime->setText(LoadStringFromID(kTextEndTime));
    m_pLabDevice->setText(LoadStringFromID(kTextDevice));
    m_pLabChannel->setText(LoadStringFromID(kTextChannel));
    m_pBtnSearch->setText(LoadStringFromID(kTextSearch));

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, settingsFlag(KXAppSettings::customerDarkStyle)
                                           ? QColor(129, 130, 132)
                                           : QColor(245, 247, 248));
    setPalette(palette);
    // Needed for a child widget to paint the Window colour set above.
    setAutoFillBackground(true);

    // The number stored with each entry becomes the request's searchIn: 0 searches the channels
    // chosen in the tree, 1 the deleted ones. The owner of the form tests for the same numbers.
    m_pComSearch->addItem(LoadStringFromID(kTextSelectedChannels), 0);
    m_pComSearch->addItem(LoadStringFromID(kTextDeletedChannels), 1);
    m_pComSearch->setCurrentIndex(0);

    const QDate today = QDate::currentDate();
    const QString format = QString::fromLatin1(kTimeFormat);
    // The default range is the whole of today, from 00:00:00 to 23:59:59.
    m_pDateTimeEditStart->setDateTime(
        QDateTime(today, QTime::fromString(QStringLiteral("00:00:00"), format)));
    m_pDateTimeEditEnd->setDateTime(QDateTime(today, QTime::fromString(QStringLiteral("23:59:59"), format)));
}

// The grid and the paging bar are connected in both directions. This does not loop, because
// setPages() changes the spin box with its signals blocked.
void Widget_FileSearch::CreateConnection()
{
    connect(m_pPaging, &Widget_FileSearch_Paging::openPage, m_pPictureView, &KXPictureView::setCurPage);
    connect(m_pPictureView, &KXPictureView::pageCountChanged, m_pPaging, &Widget_FileSearch_Paging::setPages);
    connect(m_pComSearch, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &Widget_FileSearch::searchInCurIndexChanged);
    connect(m_pBtnSearch, &QPushButton::clicked, this, &Widget_FileSearch::doBtnSearchClicked);
    // openSelectedFile() is supplied by the derived form: pictures open in a viewer, records go to
    // the main window.
    connect(m_pPictureView, &KXPictureView::mouseDoubleClicked, this,
            [this](const QString &path) { openSelectedFile(path); });
    // The menu actions are only passed on. The owner answers by calling removeSelectFile() or
    // copySelectFile() on the form and then reading the work list.
    connect(m_pPictureView, &KXPictureView::ActionDelFileTrigger, this,
            &Widget_FileSearch::deleteSelectFiles);
    connect(m_pPictureView, &KXPictureView::ActionCopyFileTrigger, this, &Widget_FileSearch::copySelectFiles);
}

// Must run after m_pageKind is set. The stored number, not the position, is what a search sends:
// without the download entry, alarm is at position 2 on the picture tab but still stands for 3.
void Widget_FileSearch::InitFileCombox()
{
    m_pComSearchType->clear();
    m_pComSearchType->addItem(LoadStringFromID(kTextAll), 0);
    m_pComSearchType->addItem(LoadStringFromID(kTextManual), 1);
    if (m_pageKind == 1)
        m_pComSearchType->addItem(LoadStringFromID(kTextDownload), 2);
    m_pComSearchType->addItem(LoadStringFromID(kTextAlarm), 3);
    m_pComSearchType->setCurrentIndex(0);
}

void Widget_FileSearch::InitTabText(const QString &text)
{
    m_pLabTab->setText(text);
}

void Widget_FileSearch::setSaveChooser(KXSaveChooser *chooser)
{
    // Null falls back to the file dialog, so m_chooser is never null and copySelectFile() can call
    // it unchecked.
    m_chooser = chooser ? chooser : &KXSaveChooser::fileDialog();
}

// Tells whether the group or channel clicked last is still in the tree. It looks the remembered
// ids up in the model again and does not follow the kept pointers, since the tree may have changed
// after the click.
bool Widget_FileSearch::DeviceAvailable() const
{
    if ((!m_group && !m_channel) || (m_groupId == -1 && m_channelId == -1))
        return false;
    const kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    if (!model)
        return false;
    // No group id: the channel alone decides.
    if (m_groupId == -1)
        return model->getChForID(quint64(m_channelId)) != nullptr;
    if (!model->getGroupByGrpID(quint64(m_groupId)))
        return false;
    // The group was found. That is enough when no channel was chosen; otherwise the channel must
    // still be there too.
    return m_channelId == -1 || model->getChForID(quint64(m_channelId)) != nullptr;
}

void Widget_FileSearch::doBtnSearchClicked()
{
    const QDateTime start = m_pDateTimeEditStart->dateTime();
    const QDateTime end = m_pDateTimeEditEnd->dateTime();
    // Equal times pass, so a range may be a single second.
    if (end < start) {
        message(kTextEndBeforeStart);
        return;
    }
    KXFileSearch request;
    request.searchIn = m_pComSearch->currentData().toInt();
    request.fileKind = m_pComSearchType->currentData().toInt();
    // Kept for updatePicureView(), because the operator may pick another type in the box before
    // the files arrive.
    m_lastFileType = request.fileKind;
    request.pageKind = m_pageKind;
    const QString format = QString::fromLatin1(kRequestTimeFormat);
    request.endTime = Model_ServiceLocator::getDateTime(end.toString(format));
    request.startTime = Model_ServiceLocator::getDateTime(start.toString(format));
    // For deleted channels the id list stays empty here; the owner fills it in.
    if (request.searchIn == 0) {
        // Has to come before the pointers are used below, as it confirms that their group or
        // channel still exists.
        if (!DeviceAvailable()) {
            message(kTextDeviceGone);
            return;
        }
        // The channel is tested first because choosing a channel also sets its group. Testing the
        // group first would widen the search to the group's other channels.
        if (m_channel) {
            request.channelIds << m_channel->getID();
        } else if (const kxTreeModel *model = Model_ServiceLocator::getGroupModel()) {
            for (const kxChannelData *channel : model->getAllChannel(m_group))
                request.channelIds << channel->getID();
        }
    }
    // New files are appended to the grid, so the old results go before the request is sent. The
    // early returns above leave them on show.
    m_pPictureView->clear();
    m_pPaging->resetWidget();
    emit searchFileRequest(request);
}

// Ids and pointers are reset together, as DeviceAvailable() reads both; -1 stands for no id.
void Widget_FileSearch::clearSelection()
{
    m_groupId = -1;
    m_channelId = -1;
    m_group = nullptr;
    m_channel = nullptr;
}

// Remembers what the next search covers and shows it in the captions. The index must belong to the
// source model, not to the proxy the tree displays.
void Widget_FileSearch::doTreeItemClicked(const QModelIndex &index)
{
    const kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    if (!index.isValid() || !model)
        return;
    kxItemData *item = model->objectPointFromIndex(index);
    if (!item)
        return;
    // Reached only with a real item, so a click that hits none keeps the earlier choice.
    clearSelection();
    // The item's type is what makes the downcasts below valid.
    switch (item->getTreeItemType()) {
    case kxItemData::Group: {
        auto *group = static_cast<kxGroupData *>(item);
        m_group = group;
        m_groupId = qint64(group->getID());
        m_pLabDevice->setText(group->itemName());
        m_pLabChannel->setText(LoadStringFromID(kTextNone));
        break;
    }
    case kxItemData::Channel: {
        auto *channel = static_cast<kxChannelData *>(item);
        m_channel = channel;
        m_groupId = qint64(channel->getGroupID());
        m_channelId = qint64(channel->getID());
        // The channel's group is kept as well, so that both can be checked and the record form can
        // name the group for a copy.
        m_group = model->getGroupByGrpID(channel->getGroupID());
        m_pLabChannel->setText(channel->itemName());
        m_pLabDevice->setText(channel->getDeviceName());
        break;
    }
    // Other items choose nothing; a search in the selected channels then stops at
    // DeviceAvailable().
    default:
        m_pLabDevice->setText(LoadStringFromID(kTextDevice));
        m_pLabChannel->setText(LoadStringFromID(kTextChannelNone));
        break;
    }
}

void Widget_FileSearch::updatePicureView(const QStringList &files)
{
    // The grid was already emptied when the search began, so a message is enough.
    if (files.isEmpty()) {
        message(kTextNothingFound);
        return;
    }
    // Set before the files are added, so the grid already knows whether they are records when it
    // shows them.
    m_pPictureView->setViewType(m_pageKind != 0, unsigned(m_lastFileType));
    m_pPictureView->addFiles(files);
}

void Widget_FileSearch::searchInCurIndexChanged(int index)
{
    // An index of -1 has no data and reads as 0, which means the selected channels.
    m_deletedChannels = m_pComSearch->itemData(index).toUInt() != 0;
    emit searchDelItemRequest(m_deletedChannels);
}

// Goes by the selected cells: files that were found but not selected do not count.
bool Widget_FileSearch::hasSearchFiles() const
{
    return !m_pPictureView->getSelectedFiles().isEmpty();
}

// Asks for a target and fills the work list with the selected files followed by that target. The
// list stays empty when nothing is selected, the operator cancels or the suffix is refused, and
// the owner takes an empty list as a stop.
void Widget_FileSearch::copySelectFile()
{
    m_workList.clear();
    const QStringList selected = m_pPictureView->getSelectedFiles();
    if (selected.isEmpty())
        return;
    KXSaveQuestion question;
    // The chooser opens in the folder of the file that was selected first.
    question.directory = QFileInfo(selected.first()).absolutePath();
    // One file asks for a new name, two or more for a folder that takes them all.
    question.folder = selected.size() > 1;
    if (!question.folder)
        question.nameFilters = saveFilters();
    const QString chosen = m_chooser->choose(question);
    if (chosen.isEmpty())
        return;
    if (selected.size() == 1) {
        // The operator can type any name, whatever the filters offer, so the suffix is checked
        // here.
        if (!acceptsSuffix(suffixOf(chosen))) {
            message(kTextWrongFileType);
            return;
        }
        m_workList << selected.first() << chosen;
        return;
    }
    // The folder goes last: a, b and c saved to a folder give four entries.
    m_workList = selected;
    m_workList << chosen;
}

void Widget_FileSearch::removeSelectFile()
{
    // A copy taken now, so the files removed from the grid later are those that were handed out,
    // even if the selection has changed by then.
    m_workList = m_pPictureView->getSelectedFiles();
}

void Widget_FileSearch::removePictures()
{
    m_pPictureView->removePictures(m_workList);
}

void Widget_FileSearch::removePictures(const QStringList &failed)
{
    // Works on a copy and leaves the work list as it is. With a, b and c handed out and b failed,
    // a and c leave the grid and b stays.
    QStringList gone = m_workList;
    for (const QString &file : failed)
        gone.removeAll(file);
    m_pPictureView->removePictures(gone);
}

// ---- the two tabs ----------------------------------------------------------------------------------------

Widget_FileSearch_Picture::Widget_FileSearch_Picture(QWidget *parent) : Widget_FileSearch(parent)
{
    // Set before InitFileCombox(), which leaves the download entry out for kind 0.
    m_pageKind = 0;
    InitFileCombox();
    InitTabText(LoadStringFromID(kTextOpenPicture));
}

void Widget_FileSearch_Picture::openSelectedFile(const QString &path)
{
    auto *viewer = new Widget_Menu_OpenPicture(nullptr, nullptr);
    viewer->openNewPicture(path);
    auto *frame = new Dialog_Base(viewer, LoadStringFromID(kTextPicture), nullptr, true, 0);
    // The dialog deletes itself once it is closed, so the frame must not be used after exec()
    // returns.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->exec();
}

QStringList Widget_FileSearch_Picture::saveFilters() const
{
    return {QStringLiteral("*.png"), QStringLiteral("*.bmp"), QStringLiteral("*.jpg"),
            QStringLiteral("*.tiff")};
}

// Asked by copySelectFile() when a single file is saved; false ends the save with the wrong type
// message.
bool Widget_FileSearch_Picture::acceptsSuffix(const QString &suffix) const
{
    return FileSearch::IsPictureFile(suffix);
}

Widget_FileSearch_Video::Widget_FileSearch_Video(QWidget *parent) : Widget_FileSearch(parent)
{
    // Set before InitFileCombox(), which adds the download entry for kind 1.
    m_pageKind = 1;
    InitFileCombox();
    InitTabText(LoadStringFromID(kTextPlayRecord));
}

void Widget_FileSearch_Video::openSelectedFile(const QString &path)
{
    MainWindow::openVideo(path);
}

QStringList Widget_FileSearch_Video::saveFilters() const
{
    // The private record format comes first, as ".lf" for the flagged customer variant and ".rf"
    // otherwise; the two common video formats follow.
    return {settingsFlag(kFlagLfRecords) ? QStringLiteral("*.lf") : QStringLiteral("*.rf"),
            QStringLiteral("*.mp4"), QStringLiteral("*.avi")};
}

bool Widget_FileSearch_Video::acceptsSuffix(const QString &suffix) const
{
    // Gets the suffix with its dot, as suffixOf() returns it.
    return FileSearch::IsRecordFile(suffix);
}
