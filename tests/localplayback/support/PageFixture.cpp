#include "PageFixture.h"

#include <QAbstractProxyModel>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>

#include "devices/KxTreeView.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxTreeModel.h"
#include "localplayback/KXLocalPlaybackRegistration.h"
#include "localplayback/Widget_LocalPlayback.h"
#include "localrecord/KXLocalRecordFileInfo.h"
#include "localrecord/KXLocalRecordFileInfoTable.h"
#include "settings/GlobalArg.h"
#include "settings/kxDataBase.h"
#include "shell/KXExtensionTable.h"
#include "support/EventSink.h"
#include "support/LiveModels.h"
#include "support/PopupWatch.h"
#include "ui_Widget_LocalPlayback.h"
#include "widgets/KxCalendar.h"
#include "widgets/WaitingDialog.h"

namespace kxlocalplayback_test {

void PageFixture::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    const QString db = m_dir.filePath(QStringLiteral("kxclient.db"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KX_DEFAULT_DB), db));
    QFile::setPermissions(db, QFile::ReadOwner | QFile::WriteOwner);
    kxDataBase::setDatabaseFile(db);
    m_records = m_dir.filePath(QStringLiteral("rec"));
    ASSERT_TRUE(QDir().mkpath(m_records));
    *GlobalArg::supportPlayBackWnd() = 16; // as start-up sets it
    m_models = std::make_unique<kxpreview_test::LiveModels>();
    ASSERT_NE(m_models->model(), nullptr);
    registerLocalPlayback(KXExtensionTable::instance());
    m_models->registry()->createServices();
    kxtest::popupWatch().start();
}

void PageFixture::TearDown()
{
    m_pointer.stop();
    m_page.reset();
    kxtest::popupWatch().stop();
    m_models.reset(); // ends the database thread
    kxDataBase::setDatabaseFile(QString());
}

void PageFixture::givenChannels(int count)
{
    m_group = m_models->addGroup(QStringLiteral("Hall"));
    ASSERT_NE(m_group, nullptr);
    m_device = m_models->addDevice(QStringLiteral("Cam"));
    for (int n = 0; n < count; ++n) {
        kxChannelData *channel = m_models->addChannel(m_group, m_device, n);
        ASSERT_NE(channel, nullptr);
        channel->setLocalRecordPlanID(1);
        m_channels << channel;
    }
}

bool PageFixture::indexFile(kxChannelData *channel, const QString &path, const QDateTime &start, int seconds)
{
    KXLocalRecordFileInfo record;
    record.ChannelId = channel->getID();
    record.GroupDevId = m_device ? m_device->m_nDevID : 0;
    record.filePath = path;
    record.SaveTime = start;
    record.StartTime = start;
    record.EndTime = start.addSecs(seconds);
    return KXLocalRecordFileInfoTable().addRecordFile(record);
}

QString PageFixture::givenFile(kxChannelData *channel, const QDateTime &start, int seconds, bool missing)
{
    const QString day = m_records + QLatin1Char('/') + start.toString(QStringLiteral("yyyyMMdd"));
    if (!QDir().mkpath(day))
        return QString();
    const QString path = QStringLiteral("%1/%2_%3.mp4")
                             .arg(day, channel->itemName(), start.toString(QStringLiteral("hhmmss")));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(1024, 'x')) != 1024)
        return QString();
    file.close();
    if (!indexFile(channel, path, start, seconds))
        return QString();
    if (missing)
        QFile::remove(path);
    return path;
}

Widget_LocalPlayback *PageFixture::givenPage()
{
    m_page = std::make_unique<Widget_LocalPlayback>();
    m_page->resize(1400, 860);
    m_page->move(0, 0);
    m_page->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    m_page->treeView()->expandAll();
    m_popupsSeen = kxtest::popupWatch().texts().size();
    return m_page.get();
}

bool PageFixture::idle() const
{
    return m_page && !m_page->isSearching() && !m_page->waitingDialog();
}

bool PageFixture::tick(kxChannelData *channel, bool checked)
{
    KxTreeView *view = m_page->treeView();
    const QModelIndex index =
        static_cast<QAbstractProxyModel *>(view->model())->mapFromSource(channel->getModelIndex());
    if (!index.isValid())
        return false;
    view->scrollTo(index);
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.rect = view->visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    const int wanted = checked ? Qt::Checked : Qt::Unchecked;
    return m_pointer.clickAt(view->viewport()->mapToGlobal(box.center())) &&
           kxdev_test::waitFor([&] { return channel->getLocalPbCheck() == wanted && idle(); }, kWaitMs);
}

bool PageFixture::clickDay(const QDate &day)
{
    KxCalendar *calendar = m_page->calendar();
    for (KxCalendarButton *cell : calendar->cells()) {
        if (cell->getDate() != day || !cell->isVisible())
            continue;
        int shown = 0;
        const QMetaObject::Connection counting =
            QObject::connect(calendar, &KxCalendar::dateChanged, [&shown] { ++shown; });
        const bool done = m_pointer.click(cell) && kxdev_test::waitFor([&] { return shown > 0 && idle(); }, kWaitMs);
        QObject::disconnect(counting);
        return done && calendar->getSelectDate() == day;
    }
    return false;
}

bool PageFixture::clickSearch()
{
    QPushButton *search = m_page->form()->m_pBtnSearch;
    int clicks = 0;
    const QMetaObject::Connection counting = QObject::connect(search, &QPushButton::clicked, [&clicks] { ++clicks; });
    const bool done = search->isEnabled() && m_pointer.click(search) &&
                      kxdev_test::waitFor([&] { return clicks > 0 && idle(); }, kWaitMs);
    QObject::disconnect(counting);
    return done;
}

QList<QDate> PageFixture::markedDays() const
{
    QList<QDate> days;
    for (const KxCalendarButton *cell : m_page->calendar()->cells()) {
        if (cell->hasRecord())
            days << cell->getDate();
    }
    return days;
}

QStringList PageFixture::takePopups()
{
    const QStringList all = kxtest::popupWatch().texts();
    const QStringList fresh = all.mid(m_popupsSeen);
    m_popupsSeen = all.size();
    return fresh;
}

} // namespace kxlocalplayback_test
