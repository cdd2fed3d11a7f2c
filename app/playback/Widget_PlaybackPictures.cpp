// The picture side of the playback page: its channel tree and calendar, the grid of pictures and the paging
// row under it, and the picture search through the picture service.
#include "Widget_Playback.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "KXPicOperateObj.h"
#include "KXPicPlayBackWidget.h"
#include "devices/KXPlayBackModelDelege.h"
#include "widgets/KxCalendar.h"
#include "devices/KxTreeView.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "Widget_Playback_SearchConfig.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"
#include "ui_Widget_Playback.h"

namespace {

// Builds and runs the picture search. The Create methods make the tree, calendar, picture grid and
// paging row, and InitImageWindows connects them when the picture service exists and the page is
// not in device-login mode. A search gives the service its parameters, asks for page 0 and opens
// the wait dialog; the service's count signal sets up the paging row, its page signal fills the
// grid, and the grid's finish signal ends the wait. Paging repeats just the page request.
// m_nCurPicPage counts from 0, while the page field counts from 1.
constexpr int kNoPicturesText = 1224;

void popup(int textId)
{
    Msg() << LoadStringFromID(textId);
}

} // namespace

// Must run before CreateImageLayout and InitImageWindows, which use the pointers set here without
// testing them.
void Widget_Playback::CreateIamgeWidget()
{
    // Children of the picture panel from the start: in device-login mode no layout takes them there.
    m_pPicTreeView = new KxTreeView(m_pUi->m_pPicframe);
    m_pPicTreeView->setObjectName(QStringLiteral("m_pPicTreeView"));
    m_pPicTreeView->setFocusPolicy(Qt::NoFocus);
    m_pPicTreeView->setIconSize(QSize(24, 24));
    m_pPicTreeView->setChannelDragEnabled(true);
    m_pPicCalendar = new KxCalendar(QDate::currentDate(), true, true, m_pUi->m_pPicframe);
    m_pPicCalendar->setObjectName(QStringLiteral("m_pPicCalendar"));

    // The picture pane: the grid in a scroll area, the paging row under it.
    QGridLayout *pane = m_pUi->gridLayout_4;
    auto *scroll = new QScrollArea(m_pUi->m_pPicWidget);
    scroll->setObjectName(QStringLiteral("scrollArea_2"));
    scroll->setWidgetResizable(true);
    auto *contents = new QWidget;
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents_3"));
    contents->setGeometry(0, 0, 969, 508);
    auto *column = new QVBoxLayout(contents);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    m_pSearchPlayBackPic = new KXPicPlayBackWidget(contents);
    m_pSearchPlayBackPic->setObjectName(QStringLiteral("m_pSearchPlayBackPic"));
    column->addWidget(m_pSearchPlayBackPic);
    // The scroll area takes ownership of contents, which has no parent until now. QScrollArea
    // wants the layout to be in place before this call.
    scroll->setWidget(contents);
    pane->addWidget(scroll, 0, 0);

    auto *row = new QHBoxLayout;
    row->setSpacing(3);
    auto *backup = new SSToolButton(m_pUi->m_pPicWidget);
    backup->setObjectName(QStringLiteral("m_pBtnBackup"));
    backup->setFixedSize(24, 24);
    backup->setIconSize(QSize(24, 24));
    m_pBtnBackup = backup;
    row->addWidget(backup);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Same order as PicPage, because picPageButton uses the enum value as the index into this
    // array.
    const char *names[] = {"m_pBtnFirst", "m_pBtnPrev", "m_pBtnNext", "m_pBtnLast"};
    for (int i = 0; i < 4; ++i) {
        auto *button = new SSToolButton(m_pUi->m_pPicWidget);
        button->setObjectName(QLatin1String(names[i]));
        m_pPicPageButtons[i] = button;
    }
    m_pEditPage = new QLineEdit(m_pUi->m_pPicWidget);
    m_pEditPage->setObjectName(QStringLiteral("m_pEditPage"));
    m_pEditPage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_pEditPage->setFixedWidth(100);
    m_pEditPage->setMinimumHeight(23);
    m_pLabPage = new QLabel(QStringLiteral("/999999"), m_pUi->m_pPicWidget);
    m_pLabPage->setObjectName(QStringLiteral("m_pLabPage"));
    m_pLabPage->setMinimumHeight(25);
    row->addWidget(m_pPicPageButtons[0]);
    row->addWidget(m_pPicPageButtons[1]);
    row->addWidget(m_pEditPage);
    row->addWidget(m_pLabPage);
    row->addWidget(m_pPicPageButtons[2]);
    row->addWidget(m_pPicPageButtons[3]);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pane->addLayout(row, 1, 0);
}

void Widget_Playback::CreateImageLayout()
{
    // In device-login mode the tree and calendar stay outside the layout, and InitImageWindows
    // hides the tree.
    if (m_bDevLoginLayout)
        return;
    QVBoxLayout *left = m_pUi->verticalLayout_5;
    auto *treeBox = new QVBoxLayout;
    treeBox->setContentsMargins(0, 0, 0, 0);
    treeBox->addSpacing(3);
    treeBox->addWidget(m_pPicTreeView, 1);
    treeBox->addSpacing(3);
    left->insertLayout(0, treeBox);
    left->insertWidget(m_pUi->verticalLayout->count(), m_pPicCalendar);
}

void Widget_Playback::InitImageWindows()
{
    if (m_bDevLoginLayout) {
        m_pPicTreeView->hide();
    } else {
        // The proxy is a child of the tree view and is deleted with it. Without a group model it
        // gets no source, and the tree stays empty.
        m_pPicTreeProxy = new kxTreeModelProxy(true, m_pPicTreeView);
        m_pPicTreeProxy->setRexType(kxTreeModelProxy::RexChannelsByName);
        if (kxTreeModel *groups = Model_ServiceLocator::getGroupModel())
            m_pPicTreeProxy->setSourceModel(groups);
        m_pPicTreeProxy->setDynamicSortFilter(true);
        m_pPicTreeView->setModel(m_pPicTreeProxy);
        m_pPicTreeView->setProxyModel(m_pPicTreeProxy);
        m_pPicTreeView->setChannelDragEnabled(true);
        m_pPicTreeView->setItemDelegate(new KXPlayBackModelDelege(0, m_pPicTreeView));
    }
    // The cast gives null both for a missing service and for an object of another type, so one
    // null test covers both.
    m_pPicOperate =
        qobject_cast<KXPicOperateObj *>(Model_ServiceLocator::getService(QStringLiteral("kx_PicOprateObj")));

    m_pLabPage->setText(QStringLiteral("/999999"));
    // The upper bound just limits what can be typed; jumpToTypedPicPage compares the number with
    // the real page count.
    m_pEditPage->setValidator(new QIntValidator(1, 666666666, m_pEditPage));
    const char *images[] = {"faceID/first", "faceID/prev", "faceID/next", "faceID/last"};
    // The cast holds because CreateIamgeWidget makes these four buttons as SSToolButton.
    for (int i = 0; i < 4; ++i)
        static_cast<SSToolButton *>(m_pPicPageButtons[i])
            ->setBorderImage(ResFun::GetPngResUrlByName(QLatin1String(images[i]), true), 3, 16, 6, 0);
    // The paging controls stay hidden until the first count arrives; updatePicPageCountRsp then
    // shows them, but not the backup button.
    m_pBtnBackup->hide();
    m_pLabPage->hide();
    m_pEditPage->hide();
    for (QAbstractButton *button : m_pPicPageButtons)
        button->hide();

    // Without the picture service (or in device-login mode) the picture side stays hidden.
    if (!m_pPicOperate || m_bDevLoginLayout)
        return;
    m_pUi->m_pRadioImage->show();
    const PicPage pages[] = {PicPage::First, PicPage::Prev, PicPage::Next, PicPage::Last};
    for (int i = 0; i < 4; ++i)
        connect(m_pPicPageButtons[i], &QAbstractButton::clicked, this,
                [this, which = pages[i]] { OnPicPageBtnClick(which); });
    connect(m_pEditPage, &QLineEdit::returnPressed, this, &Widget_Playback::jumpToTypedPicPage);
    connect(m_pPicOperate, &KXPicOperateObj::updatePicPageCountReq, this,
            &Widget_Playback::updatePicPageCountRsp);
    connect(m_pPicOperate, &KXPicOperateObj::updatePlayBackPicForPageReq, this,
            &Widget_Playback::updatePlayBackPicForPageRsp);
    connect(m_pSearchPlayBackPic, &KXPicPlayBackWidget::addPicPlayBackFinish, this,
            &Widget_Playback::StopWaitForDialg);
    connect(m_pUi->m_pRadioImage, &QAbstractButton::clicked, this, [this] { showPictureMode(true); });
    connect(m_pUi->m_pRadioVideo, &QAbstractButton::clicked, this, [this] { showPictureMode(false); });
}

QAbstractButton *Widget_Playback::picPageButton(PicPage which) const
{
    return m_pPicPageButtons[int(which)];
}

// The tree side and the display side are separate stacked widgets, so both have to be switched
// together.
void Widget_Playback::showPictureMode(bool pictures)
{
    m_nPageMode = pictures ? 1 : 0;
    m_pUi->m_ptreestackedwidget->setCurrentWidget(pictures ? m_pUi->m_pPicBack : m_pUi->m_pVideoBack);
    m_pUi->m_pshowstackedwidget->setCurrentWidget(pictures ? m_pUi->m_pPicWidget : m_pUi->m_pVideoWidget);
}

void Widget_Playback::searchPictures()
{
    if (!m_pPicOperate)
        return;
    m_nPageMode = 1;
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    DeviceIteminfo *device = groups ? groups->getSelPicDev() : nullptr;
    // This and the next two tests return before the search state is touched, so a refused search
    // leaves the pages of the previous one usable.
    if (!device) {
        popup(1225);
        return;
    }
    if (!device->m_bSupportPicPlayBack) {
        popup(1226);
        return;
    }
    QList<int> numbers;
    groups->getPicChNoList(numbers);
    if (numbers.isEmpty()) {
        popup(626);
        return;
    }
    QJsonArray channels;
    for (int number : numbers)
        channels.append(number);
    const QString day = m_pPicCalendar->getSelectDate().toString(QStringLiteral("yyyy-MM-dd"));
    m_strDayStartTime = m_pSearchConfig->getStartTime();
    m_strDayEndTime = m_pSearchConfig->getEndTime();
    m_bPicSearch = true;
    // Set before the request, so that a count arriving during the call is accepted; set later,
    // updatePicPageCountRsp would drop it.
    m_bPicCountAwaited = true;
    // Both ends of the span lie on the selected day. The parameters go first because the page
    // request carries nothing but a page number.
    m_pPicOperate->SetPicPlayBackParam(day + QLatin1Char(' ') + m_strDayStartTime,
                                       day + QLatin1Char(' ') + m_strDayEndTime, channels,
                                       m_pSearchConfig->getRecordType(false), device);
    m_pPicOperate->getPlayBackPicForPage(0);
    StartWaitForDialg();
}

void Widget_Playback::updatePicPageCountRsp(int total)
{
    // One count is accepted per search. A later one, for instance while paging, would otherwise
    // throw the user back to page 1.
    if (!m_bPicCountAwaited)
        return;
    m_pLabPage->show();
    m_pEditPage->show();
    for (QAbstractButton *button : m_pPicPageButtons)
        button->show();
    const int pageSize = KXPicOperateObj::kPageSize;
    // Rounds up, so a partly filled last page counts: with a page size of 10, 21 pictures give (21
    // + 9) / 10 = 3 pages. A total of 0 or less gives 0 pages, which the paging methods answer
    // with a message.
    m_nPicPageCount = total > 0 ? (total + pageSize - 1) / pageSize : 0;
    m_pLabPage->setText(QLatin1Char('/') + QString::number(m_nPicPageCount));
    m_nCurPicPage = 0;
    m_pEditPage->setText(QStringLiteral("1"));
    m_bPicCountAwaited = false;
}

void Widget_Playback::updatePlayBackPicForPageRsp()
{
    if (m_pPicOperate->total() == 0)
        popup(kNoPicturesText);
    // The wait is tied to the grid's finish signal and not to this answer, so the page is handed
    // over even after the message for an empty result.
    m_pSearchPlayBackPic->AddPlayBackPicWidget(m_pPicOperate->page());
}

void Widget_Playback::OnPicPageBtnClick(PicPage which)
{
    // Also covers a click before a search has delivered a count, and keeps PicPage::Last from
    // computing page -1.
    if (m_nPicPageCount == 0) {
        popup(kNoPicturesText);
        return;
    }
    // With 3 pages the index runs from 0 to 2. Prev at 0 and Next at 2 return without a request,
    // so no wait dialog opens for a page that does not exist, while First and Last ask again even
    // when already there.
    switch (which) {
    case PicPage::First:
        m_nCurPicPage = 0;
        break;
    case PicPage::Last:
        m_nCurPicPage = m_nPicPageCount - 1;
        break;
    case PicPage::Prev:
        if (m_nCurPicPage == 0)
            return;
        --m_nCurPicPage;
        break;
    case PicPage::Next:
        if (m_nCurPicPage >= m_nPicPageCount - 1)
            return;
        ++m_nCurPicPage;
        break;
    }
    m_pEditPage->setText(QString::number(m_nCurPicPage + 1));
    m_nPageMode = 1;
    m_pPicOperate->getPlayBackPicForPage(m_nCurPicPage);
    StartWaitForDialg();
}

void Widget_Playback::jumpToTypedPicPage()
{
    // The field is not visible before the first count or while the picture side is switched away,
    // so this also stops calls made at the wrong time.
    if (!m_pUi->m_pRadioImage->isChecked() || !m_pEditPage->isVisible())
        return;
    if (m_nPicPageCount == 0) {
        popup(kNoPicturesText);
        return;
    }
    const int number = m_pEditPage->text().toInt();
    // The field's validator holds Return back for empty text or 0, so this matters for direct
    // calls; toInt gives 0 for text that is not a number.
    if (number <= 0) {
        popup(195);
        return;
    }
    // A number past the end is ignored without a message and the current page stays: with 3 pages,
    // 4 does nothing and 3 loads index 2.
    if (number > m_nPicPageCount)
        return;
    m_nCurPicPage = number - 1;
    m_nPageMode = 1;
    m_pPicOperate->getPlayBackPicForPage(m_nCurPicPage);
    StartWaitForDialg();
}
