/*
 * Builds the local files page and carries requests between its two search forms and one file
 * worker. A form emits a request or an action; the page completes it, hands it to the worker, and
 * passes the worker's answer to the form that is current at that moment. Neither requests nor
 * answers name a tab, so currentForm() decides who is meant. The group tree and the worker serve
 * both tabs, while the search choices and the list of files being worked on live in the forms.
 */
#include "Widget_FileManagement.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QTabWidget>
#include <QVBoxLayout>

#include "FileManagementWork.h"
#include "KXSaveChooser.h"
#include "Widget_FileSearch.h"
#include "devices/KxTreeView.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"
#include "settings/KXAppSettings.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KxItemDelegate.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "widgets/Widget_ConfirmBox.h"

namespace {

// Numbers of language texts, looked up with LoadStringFromID().
constexpr int kTextConfirmTitle = 45;
constexpr int kTextDelete = 54;
constexpr int kTextSave = 224;
constexpr int kTextRecord = 306;
constexpr int kTextPicture = 638;
constexpr int kTextReplaceQuestion = 1425;

// A missing settings instance counts as the flag being off.
bool settingsFlag(int number)
{
    const KXAppSettings *settings = KXAppSettings::instance();
    return settings && settings->flag(number);
}

void setToolImage(SSToolButton *button, const char *path, int tip)
{
    button->setMinimumSize(32, 32);
    button->setIconSize(QSize(32, 32));
    button->setToolTip(LoadStringFromID(tip));
    button->setBorderImage(QString::fromLatin1(path), 3, 48, 6, 0);
}

QIcon themedIcon(const char *name)
{
    return QIcon(ResFun::GetPngResUrlByName(QString::fromLatin1(name), true));
}

} // namespace

// CreateConnection() uses the widgets, the worker and the forms unchecked, so InitWindows() has to
// come first.
Widget_FileManagement::Widget_FileManagement(QWidget *parent) : QFrame(parent), m_parent(parent)
{
    InitWindows();
    CreateConnection();
}

Widget_FileManagement::~Widget_FileManagement() = default;

// Lays out the frame first, then the looks, the tree, the worker and last the two forms. The first
// addTab() makes the tab widget emit currentChanged; nothing is connected to it yet, so setting up
// the page does not run that handler.
void Widget_FileManagement::InitWindows()
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(0);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    m_pGroupTreeWidget = new QFrame(this);
    m_pGroupTreeWidget->setObjectName(QStringLiteral("m_pGroupTreeWidget"));
    m_pGroupTreeWidget->setFixedWidth(205);
    m_pGroupTreeWidget->setFrameShape(QFrame::StyledPanel);
    m_pGroupTreeWidget->setFrameShadow(QFrame::Raised);
    auto *treeGrid = new QGridLayout(m_pGroupTreeWidget);
    treeGrid->setSpacing(0);
    treeGrid->setContentsMargins(0, 0, 0, 0);
    m_pGroupLayout = new QVBoxLayout;
    m_pGroupLayout->setObjectName(QStringLiteral("m_pGroupLayout"));
    treeGrid->addLayout(m_pGroupLayout, 0, 0);

    m_pBtnShow = new QPushButton(this);
    m_pBtnShow->setObjectName(QStringLiteral("showorhide"));
    m_pBtnShow->setMaximumWidth(10);
    m_pBtnShow->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
    // At 8 x 8 the arrow blurs into its ground (2.2:1); the live view's panel button shows it at 16 x 16.
    m_pBtnShow->setIconSize(QSize(16, 16));

    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    row->addWidget(m_pGroupTreeWidget);
    row->addWidget(m_pBtnShow);
    // The stretch gives the tabs the spare width; the tree panel is fixed at 205 and the strip is
    // at most 10 wide.
    row->addWidget(tabWidget, 1);
    grid->addLayout(row, 0, 0);

    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto *buttons = new QGridLayout(frame);
    buttons->setHorizontalSpacing(20);
    buttons->setVerticalSpacing(5);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_pDeleteBtn = new SSToolButton(frame);
    m_pDeleteBtn->setObjectName(QStringLiteral("m_pDeleteBtn"));
    m_pSaveAsBtn = new SSToolButton(frame);
    m_pSaveAsBtn->setObjectName(QStringLiteral("m_pSaveAsBtn"));
    // This spacer and its twin in column 3 share the spare width and so keep the two buttons in
    // the middle.
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    buttons->addWidget(m_pDeleteBtn, 0, 1);
    buttons->addWidget(m_pSaveAsBtn, 0, 2);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    grid->addWidget(frame, 1, 0);

    // Looks.
    const bool dark = settingsFlag(KXAppSettings::customerDarkStyle);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, dark ? QColor(119, 119, 119) : QColor(245, 247, 248));
    setPalette(palette);
    // Without this a child widget does not paint its own Window colour, and the palette set above
    // would not show.
    setAutoFillBackground(true);
    // The panel's hide arrow is light: its strip takes a dark ground of the theme's hue, as the live view's
    // does (on the pale grounds it read at 1.4:1).
    if (settingsFlag(KXAppSettings::customerGreenStyle))
        m_pBtnShow->setStyleSheet(QStringLiteral("background-color: rgb(12, 74, 42); border:0px;"));
    else if (dark)
        m_pBtnShow->setStyleSheet(QStringLiteral("background-color: rgb(65, 67, 69); border:0px;"));
    else
        m_pBtnShow->setStyleSheet(QStringLiteral("background-color: rgb(43, 58, 66); border:0px;"));
    // The panel starts out shown, so the strip starts with the hide arrow; showOrHideWidget()
    // swaps it.
    m_pBtnShow->setIcon(themedIcon("preview/hide"));
    // The live view's save strip is drawn for its dark bar; this one lies on the page's light frame.
    setToolImage(m_pSaveAsBtn, ":/png/res/darkgreen/png/file/SaveView.png", kTextSave);
    setToolImage(m_pDeleteBtn, ":/png/res/darkgreen/png/preview/Delete.png", kTextDelete);

    // The tree of groups and channels.
    m_treeView = new KxTreeView(m_pGroupTreeWidget);
    m_treeView->setObjectName(QStringLiteral("m_treeView"));
    m_treeView->setAnimated(true);
    m_treeView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_treeView->header()->hide();
    // The column takes the width of its contents and the last section does not stretch, so a long
    // name makes the tree scroll sideways instead of being cut off.
    m_treeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_treeView->header()->setStretchLastSection(false);
    m_treeView->setFocusPolicy(Qt::NoFocus);
    m_treeView->setIconSize(QSize(25, 25));
    auto *delegate = new KxItemDelegate;
    // A view does not take ownership of its delegate; the parent is what gets it deleted.
    delegate->setParent(m_treeView);
    m_treeView->setItemDelegate(delegate);
    m_pGroupLayout->setSpacing(3);
    m_pGroupLayout->addWidget(m_treeView, 1);
    // Without a group model the tree stays empty and m_proxy stays null, which the index mapping
    // in CreateConnection() allows for.
    if (kxTreeModel *model = Model_ServiceLocator::getGroupModel()) {
        m_proxy = new kxTreeModelProxy(true, this);
        m_proxy->setSourceModel(model);
        m_proxy->setRexType(kxTreeModelProxy::RexChannelsByName);
        // Keeps the filtered tree in step when groups or channels change in the source model after
        // this.
        m_proxy->setDynamicSortFilter(true);
        m_proxy->update();
        m_treeView->setModel(m_proxy);
        m_treeView->setProxyModel(m_proxy);
    }

    m_worker = new FileManagementWork(this);
    // A copy onto an existing file happens only when the operator says so.
    m_worker->setOverwriteQuestion([this](const QString &existing) {
        Dialog_Base confirm(
            new Widget_ConfirmBox(
                LoadStringFromID(kTextReplaceQuestion).arg(QDir::toNativeSeparators(existing))),
            LoadStringFromID(kTextConfirmTitle), this);
        // Any other result, such as closing the dialog, counts as no.
        return confirm.exec() == ResultConfirmed;
    });
    m_pictureForm = new Widget_FileSearch_Picture(tabWidget);
    m_pictureForm->setObjectName(QStringLiteral("pictureForm"));
    m_recordForm = new Widget_FileSearch_Video(tabWidget);
    m_recordForm->setObjectName(QStringLiteral("recordForm"));
    // The order matters: pictures become index 0 and records index 1, and the currentChanged
    // handler picks the form by these numbers.
    tabWidget->addTab(m_pictureForm, LoadStringFromID(kTextPicture));
    tabWidget->addTab(m_recordForm, LoadStringFromID(kTextRecord));
}

void Widget_FileManagement::CreateConnection()
{
    connect(m_pBtnShow, &QPushButton::clicked, this, &Widget_FileManagement::showOrHideWidget);
    connect(m_pDeleteBtn, &SSToolButton::clicked, this, &Widget_FileManagement::deleteFiles);
    connect(m_pSaveAsBtn, &SSToolButton::clicked, this, &Widget_FileManagement::savaAs);
    // The tree shows the proxy's rows, but the forms look an index up in the source model, so a
    // clicked index is translated first. With no proxy it passes unchanged.
    const auto toSource = [this](const QModelIndex &index) {
        return m_proxy ? m_proxy->mapToSource(index) : index;
    };
    // The casts give both list elements one type; a braced list of two different pointer types
    // would not compile here.
    for (Widget_FileSearch *form :
         {static_cast<Widget_FileSearch *>(m_pictureForm), static_cast<Widget_FileSearch *>(m_recordForm)}) {
        // A click reaches both forms, not just the shown one, so the group or channel chosen on
        // one tab is also the choice on the other.
        connect(m_treeView, &QAbstractItemView::clicked, form,
                [form, toSource](const QModelIndex &index) { form->doTreeItemClicked(toSource(index)); });
        connect(form, &Widget_FileSearch::searchFileRequest, this, &Widget_FileManagement::doSearchFiles);
        connect(form, &Widget_FileSearch::searchDelItemRequest, this,
                &Widget_FileManagement::searchDelItemRespone);
        // The context menu of the picture grid ends in the same slots as the two buttons under the
        // tabs.
        connect(form, &Widget_FileSearch::copySelectFiles, this, &Widget_FileManagement::savaAs);
        connect(form, &Widget_FileSearch::deleteSelectFiles, this, &Widget_FileManagement::deleteFiles);
    }
    connect(m_worker, &FileManagementWork::searchFinishedRequest, this,
            &Widget_FileManagement::searchFinishedRespone);
    connect(m_worker, &FileManagementWork::removeFileFinished, this,
            &Widget_FileManagement::removeFileFinishedRespone);
    // The tabs share one tree, but each has its own choice of where to search. The tree is
    // therefore enabled or disabled anew for the tab that comes up: a search of deleted channels
    // does not use the tree's selection.
    connect(tabWidget, &QTabWidget::currentChanged, this, [this](int index) {
        bool deleted = false;
        if (index == 1)
            deleted = m_recordForm->searchesDeletedChannels();
        else if (index == 0)
            deleted = m_pictureForm->searchesDeletedChannels();
        m_treeView->setEnabled(!deleted);
    });
}

// Each form turns null into the file dialog itself. A chooser passed here is kept by pointer and
// has to outlive its use by the forms.
void Widget_FileManagement::setSaveChooser(KXSaveChooser *chooser)
{
    m_pictureForm->setSaveChooser(chooser);
    m_recordForm->setSaveChooser(chooser);
}

// Compares widgets rather than tab numbers, so it does not depend on the order of the tabs.
// Callers must expect null.
Widget_FileSearch *Widget_FileManagement::currentForm() const
{
    QWidget *current = tabWidget->currentWidget();
    if (current == m_pictureForm)
        return m_pictureForm;
    if (current == m_recordForm)
        return m_recordForm;
    return nullptr;
}

void Widget_FileManagement::showOrHideWidget()
{
    // isHidden() tells whether the panel itself was hidden; isVisible() would also be false while
    // the page around it is not shown.
    if (m_pGroupTreeWidget->isHidden()) {
        m_pGroupTreeWidget->show();
        m_pBtnShow->setIcon(themedIcon("preview/hide"));
    } else {
        m_pGroupTreeWidget->hide();
        m_pBtnShow->setIcon(themedIcon("preview/show"));
    }
}

void Widget_FileManagement::deleteFiles()
{
    Widget_FileSearch *form = currentForm();
    if (!form || !form->hasSearchFiles())
        return;
    // Deletes nothing: it copies the selected files into the form's work list, so it has to run
    // before that list is read. The form needs the same list again in removePictures() when the
    // worker is done.
    form->removeSelectFile();
    const QStringList list = form->getSelectFiles();
    if (!list.isEmpty())
        m_worker->removeFileWorker(list, form == m_recordForm);
}

void Widget_FileManagement::savaAs()
{
    Widget_FileSearch *form = currentForm();
    if (!form || !form->hasSearchFiles())
        return;
    // Asks the operator for the target and builds the list with the target as its last entry: one
    // file gives {source, new name}, three give {a, b, c, folder}.
    form->copySelectFile();
    const QStringList list = form->getSelectFiles();
    // Empty when the operator cancelled or the new name had a suffix the form does not accept.
    if (list.isEmpty())
        return;
    if (form == m_recordForm) {
        // Set before the copy starts, so that the worker already has the group the records were
        // searched under.
        m_worker->setGroupData(m_recordForm->selectedGroup());
        m_worker->copyFileWorker(list, true);
    } else {
        m_worker->copyFileWorker(list, false);
    }
}

void Widget_FileManagement::updateDialogCentre()
{
    // The tab widget's position is relative to this page, so the page does the mapping. With the
    // page at (100, 80) on the screen and an 800 x 600 tab widget at (215, 0), the corner is (315,
    // 80) and the centre (715, 380).
    const QPoint corner = mapToGlobal(tabWidget->pos());
    m_worker->setWaittingDlgPos(corner + QPoint(tabWidget->width() / 2, tabWidget->height() / 2));
}

// Takes the request by value because the channel list may be filled in here before the worker gets
// it.
void Widget_FileManagement::doSearchFiles(KXFileSearch request)
{
    // Moving the window brings no resize event, so the centre is worked out again before the
    // search starts.
    updateDialogCentre();
    // 1 is the search for deleted channels. The form sends it without channel ids; for 0 it has
    // already listed the channels to search.
    if (request.searchIn == 1) {
        // Every channel of the tree, however many: the search keeps the files of none of them.
        request.channelIds.clear();
        if (const kxTreeModel *model = Model_ServiceLocator::getGroupModel()) {
            for (kxGroupData *group : model->getAllGroup())
                for (const kxChannelData *channel : model->getAllChannel(group))
                    request.channelIds << channel->getID();
        }
    }
    m_worker->searchFileWorker(request);
}

void Widget_FileManagement::searchFinishedRespone(const QStringList &files)
{
    if (Widget_FileSearch *form = currentForm())
        form->updatePicureView(files);
}

// The form takes its work list minus the failed files out of the grid, so an empty list removes
// the whole work list.
void Widget_FileManagement::removeFileFinishedRespone(const QStringList &failed)
{
    if (Widget_FileSearch *form = currentForm())
        form->removePictures(failed);
}

// Runs when the operator changes where a form searches; the tree and the worker have to learn of
// it together.
void Widget_FileManagement::searchDelItemRespone(bool deletedChannels)
{
    m_treeView->setEnabled(!deletedChannels);
    m_worker->setSearchInType(deletedChannels);
}

void Widget_FileManagement::resizeEvent(QResizeEvent *event)
{
    updateDialogCentre();
    QFrame::resizeEvent(event);
}
