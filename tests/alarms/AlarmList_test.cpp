// The alarm list over the live alarm model with rows of a devsim channel: the filter row's second box hides
// video loss and video cover rows only, clicks on every column of every row (a row's picture without a
// viewer) are clean; and the pop-up dialog as the model drives it: opened at four views on the alarm's
// channel, hidden once the last tile stops, its tiles stopped by its close button and closed with a deleted
// channel; and a devsim alarm's row: its date and time on one line, its record opened from the list.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

#include "alarms/AlarmVideoScreen.h"
#include "widgets/CXmlLanguage.h"
#include "devices/DevMsgDistributor.h"
#include "widgets/Dialog_Base.h"
#include "alarms/KXAlarmService.h"
#include "settings/KXAppSettingItemBase.h"
#include "alarms/KXChannelAlarmConfig.h"
#include "emap/KXPreviewVideoForEmap.h"
#include "settings/KXSharedSettings.h"
#include "alarms/KxDockWidget.h"
#include "alarms/Model_AlarmPopup.h"
#include "preview/PreviewVideo.h"
#include "widgets/ResFun.h"
#include "alarms/Widget_StatusBar.h"
#include "alarms/Widget_StatusBottom.h"
#include "alarms/alarm_modelitem.h"
#include "alarms/alarm_tablemodel.h"
#include "alarms/alarm_widget.h"
#include "alarms/kxChannelAlarm.h"
#include "devices/kxChannelData.h"
#include "support/AlarmReports.h"
#include "support/CellFixture.h"
#include "support/ClientStyleSheet.h"
#include "support/DevsimSource.h"
#include "support/EventSink.h"
#include "support/PageShot.h"

using kxdev_test::waitFor;
using namespace kxpreview_test;

namespace {

AlarmCache alarmOf(int type, quint64 ch, int state, int second)
{
    AlarmCache alarm;
    alarm.type = type;
    alarm.ch = ch;
    alarm.state = state;
    alarm.time.year = 2026;
    alarm.time.month = 7;
    alarm.time.day = 8;
    alarm.time.hour = 9;
    alarm.time.minute = 10;
    alarm.time.second = uint8_t(second);
    return alarm;
}

const QString kShots = QStringLiteral(KX_BINARY_DIR "/shots/alarms");

} // namespace

class AlarmList : public CellTest
{
protected:
    void SetUp() override
    {
        CellTest::SetUp();
        ASSERT_TRUE(givenDevsimEntry({"--channels", "2", "--dump-source", folder().toStdString()}));
        for (int ch = 0; ch < 2; ++ch) {
            channels.push_back(newChannel(entries.front().get(), quint64(ch)));
            channels.back()->setID(701 + quint64(ch));
        }
        model = alarm_tablemodel::getATModel();
        ASSERT_NE(model, nullptr);
        model->clearList();
    }
    void TearDown() override
    {
        if (model) {
            model->clearList();
            model->setShowAlarmType(
                {ALARM_TYPE(0), ALARM_TYPE(2), ALARM_TYPE(9), ALARM_TYPE(1), ALARM_TYPE(8)});
        }
        CellTest::TearDown();
    }
    void whenAlarm(int type, quint64 ch, int state, int second)
    {
        KXSqlStatement sql;
        model->addAlarm(entries.front().get(), alarmOf(type, ch, state, second), sql);
    }
    // The type column of every table row, top to bottom.
    QStringList typeColumn() const
    {
        QStringList texts;
        for (int row = 0; row < model->itemModel()->rowCount(); ++row)
            texts << model->itemModel()->item(row, 2)->text();
        return texts;
    }
    static QString typeText(int type) { return LoadStringFromID(alarmKind(type)->typeText); }

    std::vector<kxChannelData *> channels;
    alarm_tablemodel *model = nullptr;
};

TEST_F(AlarmList, UntickingVideoLossHidesKindsTwoAndNineOnly)
{
    alarm_widget list;
    list.resize(900, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Motion, alarm input, video loss, video cover, PIR and an analysis kind, oldest first.
    const int kinds[] = {0, 1, 2, 9, 8, 6};
    for (int i = 0; i < int(std::size(kinds)); ++i)
        whenAlarm(kinds[i], 0, 1, i);
    const QStringList all = {typeText(6), typeText(8), typeText(9), typeText(2), typeText(1), typeText(0)};
    ASSERT_EQ(typeColumn(), all);

    list.filterRow()->videoLossBox()->click();
    EXPECT_EQ(typeColumn(), (QStringList{typeText(6), typeText(8), typeText(1), typeText(0)}));
    EXPECT_EQ(list.alarmView()->columnWidth(1), 260);

    list.filterRow()->motionBox()->click();
    list.filterRow()->ioBox()->click();
    list.filterRow()->pirBox()->click();
    EXPECT_EQ(typeColumn(), QStringList{typeText(6)}) << "analysis kinds show whatever the boxes say";

    for (QCheckBox *box : {list.filterRow()->videoLossBox(), list.filterRow()->motionBox(),
                           list.filterRow()->ioBox(), list.filterRow()->pirBox()})
        box->click();
    EXPECT_EQ(typeColumn(), all);
    EXPECT_EQ(model->rows().size(), 6) << "hidden rows stay in the list";
}

TEST_F(AlarmList, TheBarShowsItsButtonsAndTheListItsRows)
{
    KxDockWidget dock;
    auto *bar = new Widget_StatusBar(false, false, &dock);
    auto *list = new alarm_widget(&dock);
    dock.setTitleBarWidget(bar);
    dock.setWidget(list);
    dock.resize(1000, 230);
    dock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dock));
    whenAlarm(0, 0, 1, 1);
    whenAlarm(8, 1, 0, 2);
    const kxtest::PageShot shot = kxtest::PageShot::take(&dock);
    EXPECT_EQ(shot.check(kShots, QStringLiteral("alarm-bar"),
                         {QStringLiteral("widget_statusbar"), QStringLiteral("tablebtn"),
                          QStringLiteral("toolbutton")}),
              QStringList());
    EXPECT_TRUE(
        shot.inside(QRect(list->alarmView()->mapToGlobal(QPoint(0, 0)), list->alarmView()->size())).size() >
        0);
    EXPECT_EQ(typeColumn(), (QStringList{typeText(8), typeText(0)})) << "the newest row on top";
}

// The list of the collapsed bar is made when the bar first opens: alarms that came before are its rows then,
// and the filter and page asked for meanwhile hold.
TEST_F(AlarmList, TheCollapsedBarsListIsMadeWhenItFirstOpensWithTheAlarmsBefore)
{
    KxDockWidget dock;
    auto *bar = new Widget_StatusBar(false, false, &dock);
    auto *list = new alarm_widget(&dock);
    dock.setTitleBarWidget(bar);
    dock.setWidget(list);
    list->hide(); // as the main window starts it
    dock.resize(1000, 230);
    dock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dock));
    whenAlarm(0, 0, 1, 1);
    whenAlarm(8, 1, 0, 2);
    list->SetHideIoAlarm();
    list->setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(list->isBuilt());
    EXPECT_TRUE(list->findChildren<QWidget *>().isEmpty()) << "no view before the bar opens";

    list->show();
    ASSERT_TRUE(list->isBuilt());
    EXPECT_EQ(list->pages()->currentIndex(), 1) << "the page asked for before";
    EXPECT_TRUE(list->eventView()->isVisible()) << "shown with the list, not a queued show later";
    list->setCurrentIndex(0);
    QTableView *view = list->alarmView();
    ASSERT_TRUE(view->isVisible());
    EXPECT_TRUE(list->filterRow()->isVisible());
    EXPECT_FALSE(list->filterRow()->ioBox()->isVisible()) << "hidden before the row was made";
    EXPECT_TRUE(list->filterRow()->motionBox()->isVisible());
    EXPECT_EQ(view->columnWidth(1), 260);
    ASSERT_EQ(view->model()->rowCount(), 2);
    EXPECT_EQ(view->model()->index(0, 2).data().toString(), typeText(8)) << "the newest row on top";
    EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(view->model()->index(1, 0))));

    // The list made, later rows and filters reach it as before.
    whenAlarm(1, 0, 1, 3);
    EXPECT_EQ(view->model()->rowCount(), 3);
    list->filterRow()->motionBox()->click();
    EXPECT_EQ(typeColumn(), (QStringList{typeText(1), typeText(8)}));
}

TEST_F(AlarmList, TheFilterBoxTextsReadUnderTheApplicationsSheet)
{
    const kxtest::ClientStyleSheet style;
    ASSERT_TRUE(style.loaded());
    // The dock lies in the client's main window, whose dark ground shows through it.
    QWidget window;
    window.setObjectName(QStringLiteral("BaseWindow"));
    auto *dock = new KxDockWidget(&window);
    auto *list = new alarm_widget(dock);
    dock->setTitleBarWidget(new Widget_StatusBar(false, false, dock));
    dock->setWidget(list);
    dock->setGeometry(0, 0, 1000, 230);
    window.resize(1000, 230);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const kxtest::PageShot shot = kxtest::PageShot::take(&window);
    int boxes = 0;
    for (const QCheckBox *box : list->filterRow()->findChildren<QCheckBox *>()) {
        if (!box->isVisible())
            continue;
        ++boxes;
        SCOPED_TRACE(box->text().toStdString());
        // The text beside the indicator.
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect text = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        const kxtest::TextContrast c =
            kxtest::textContrast(shot.region(QRect(box->mapToGlobal(text.topLeft()), text.size())));
        EXPECT_GE(c.inkRuns, 3) << "drawn";
        EXPECT_GE(c.ratio, 4.5) << c.text.name().toStdString() << " on " << c.background.name().toStdString();
    }
    EXPECT_EQ(boxes, 4);
}

TEST_F(AlarmList, ClicksOnEveryColumnOfEveryRowAreClean)
{
    alarm_widget list;
    list.resize(900, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    for (int i = 0; i < 6; ++i)
        whenAlarm(i % 2 ? 1 : 0, quint64(i % 2), 1, i);
    ASSERT_EQ(model->itemModel()->rowCount(), 6);
    const int columns = model->itemModel()->columnCount();
    EXPECT_EQ(columns, 6) << "account login shows the picture and record columns";
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < columns; ++column)
            list.clicked(model->itemModel()->index(row, column));
    list.clicked(QModelIndex());
    EXPECT_TRUE(popupTexts().isEmpty()) << popupTexts().join(QLatin1Char('|')).toStdString();

    // A row destroyed under the view (the list cleared) leaves an index that finds nothing.
    const QModelIndex stale = model->itemModel()->index(0, 4);
    model->clearList();
    list.clicked(stale);
    EXPECT_EQ(model->itemModel()->rowCount(), 0);
}

TEST_F(AlarmList, ThePopupDialogOpensOnTheChannelAndHidesWithItsLastTile)
{
    Model_AlarmPopup popup;
    alarm_modelitem first(entries.front().get(), alarmOf(0, 0, 1, 1));
    alarm_modelitem second(entries.front().get(), alarmOf(8, 1, 1, 2));
    ASSERT_TRUE(popup.showChannel(channels[0], &first));
    ASSERT_NE(popup.dialog(), nullptr);
    EXPECT_TRUE(popup.dialog()->isVisible());
    EXPECT_EQ(popup.screen()->size(), QSize(704, 576));
    EXPECT_EQ(popup.screen()->tiles().size(), 4);
    EXPECT_EQ(popup.dialog()->width(), 704);
    EXPECT_EQ(popup.dialog()->windowTitle(), LoadStringFromID(683));
    KXPreviewVideoForEmap *tile = popup.screen()->tiles().at(0);
    EXPECT_EQ(tile->channel(), channels[0]);
    EXPECT_EQ(tile->toolTip(), KXPreviewVideoForEmap::alarmToolTip(0, first.m_time));
    EXPECT_TRUE(waitFor([&] { return tile->video()->isFramesArrived(); }));
    EXPECT_EQ(Dialog_Base::m_wincount, 0) << "the pop-up is no counted window";

    // The operator's view: the dialog with the channel's title and its tile showing devsim's picture.
    PreviewVideo *cell = tile->video();
    const QImage source = kxemap_test::devsimSource(folder(), 0, cell->width(), cell->height());
    ASSERT_FALSE(source.isNull());
    const QRect cellArea(cell->mapToGlobal(QPoint(0, 0)), cell->size());
    const int rows = stillBarRows(cell->height(), 8);
    EXPECT_TRUE(waitFor([&] {
        const QImage shown = kxtest::PageShot::take(popup.dialog()).region(cellArea);
        return psnrOfRows(shown, source, rows) >= 30;
    })) << "PSNR "
        << psnrOfRows(kxtest::PageShot::take(popup.dialog()).region(cellArea), source, rows);
    EXPECT_EQ(kxtest::PageShot::take(popup.dialog())
                  .check(kShots, QStringLiteral("alarm-popup"), {QStringLiteral("alarmVideoLab")}),
              QStringList());

    ASSERT_TRUE(popup.showChannel(channels[1], &second));
    popup.stopChannel(channels[0]);
    EXPECT_TRUE(popup.dialog()->isVisible()) << "a tile still shows a channel";
    popup.stopChannel(channels[1]);
    EXPECT_TRUE(popup.dialog()->isHidden()) << "the last tile stopped";

    // Shown again: four views again, and a deleted channel's tile closes and hides the dialog.
    ASSERT_TRUE(popup.showChannel(channels[1], &second));
    EXPECT_TRUE(popup.dialog()->isVisible());
    EXPECT_EQ(popup.screen()->tiles().at(0)->channel(), channels[1]);
    popup.closeChannel(channels[1]);
    EXPECT_EQ(popup.screen()->tiles().at(0)->video(), nullptr);
    EXPECT_TRUE(popup.dialog()->isHidden());

    // The dialog's close stops every tile.
    ASSERT_TRUE(popup.showChannel(channels[0], &first));
    ASSERT_TRUE(popup.showChannel(channels[1], &second));
    emit popup.dialog()->sendCloseReq();
    for (KXPreviewVideoForEmap *each : popup.screen()->tiles())
        EXPECT_EQ(each->channel(), nullptr);
}

// A motion start devsim pushes through the client's own road (the entry's login, the alarm distributor and
// the live model) into the list, with the channel's alarm recording linked.
class AlarmListOfDevsim : public CellTest
{
protected:
    void SetUp() override
    {
        CellTest::SetUp();
        KXAlarms::setInstance(&KXAlarmService::instance());
        model = alarm_tablemodel::getATModel();
        ASSERT_NE(model, nullptr);
        model->clearList();
        KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/video"), folder());
        // The desktop's opener, as the program that shows a record without a player of the client's own.
        const QString bin = QDir(folder()).filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile opener(QDir(bin).filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + openedFile().toUtf8() + "\"\n");
        opener.close();
        opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_path = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + m_path);
    }
    void TearDown() override
    {
        qputenv("PATH", m_path);
        if (model) {
            // The alarm's recording ends with its device, before the entry goes.
            for (const auto &entry : entries)
                model->processDelRealDev(entry.get());
            model->clearList();
        }
        kxChannelAlarm::clearAlarmConfig();
        KXAlarms::setInstance(nullptr);
        CellTest::TearDown();
    }
    QString openedFile() const { return QDir(folder()).filePath(QStringLiteral("opened.txt")); }
    QString opened() const
    {
        QFile file(openedFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    alarm_tablemodel *model = nullptr;
    QByteArray m_path;
};

TEST_F(AlarmListOfDevsim, ARowShowsTheAlarmsDateAndTimeAndItsRecordOpensFromTheList)
{
    QFile reports(QDir(folder()).filePath(QStringLiteral("reports.txt")));
    ASSERT_TRUE(reports.open(QIODevice::WriteOnly));
    const QString go = QDir(folder()).filePath(QStringLiteral("go"));
    reports.write("wait " + go.toUtf8() + '\n');
    // Channel 1 starts a motion alarm, reported at 2026-03-04 05:06:07.
    reports.write("0 191 " + kxdev_test::netAlarm(1u << 1, 1u << 1).toHex() + '\n');
    reports.close();
    ASSERT_TRUE(givenDevsimEntry({"--kind", "hdvr", "--channels", "2", "--devinfo", "245=02", "--devinfo",
                                  "247=04", "--reports", reports.fileName().toStdString()}));
    std::vector<kxChannelData *> channels;
    for (int ch = 0; ch < 2; ++ch) {
        channels.push_back(newChannel(entries.front().get(), quint64(ch)));
        channels.back()->setID(701 + quint64(ch));
    }
    auto *link = new KXChannelAlarmConfig(channels[1]->getID(), ALARM_MOTION);
    link->TriggerRecord = true;
    kxChannelAlarm::insertRecord(link);

    KxDockWidget dock;
    auto *bar = new Widget_StatusBar(false, false, &dock);
    auto *list = new alarm_widget(&dock);
    dock.setTitleBarWidget(bar);
    dock.setWidget(list);
    dock.resize(1000, 230);
    dock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dock));
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitFor(
        [this] { return !model->rows().isEmpty() && !model->rows().first()->m_strRecFile.isEmpty(); }));
    const QString record = model->rows().first()->m_strRecFile;

    // The time column holds the date and the time on one line: its column is as wide as the text.
    QTableView *view = list->alarmView();
    const QModelIndex time = model->itemModel()->index(0, 0);
    EXPECT_EQ(time.data().toString(), QStringLiteral("2026-03-04 05:06:07"));
    EXPECT_GE(view->columnWidth(0), view->sizeHintForIndex(time).width()) << "not wrapped after the date";
    EXPECT_GE(view->visualRect(time).width(), view->fontMetrics().horizontalAdvance(time.data().toString()));
    const kxtest::PageShot shot = kxtest::PageShot::take(&dock);
    EXPECT_EQ(shot.check(kShots, QStringLiteral("alarm-list-time"), {QStringLiteral("widget_statusbar")}),
              QStringList());
    const QRect timeCell(view->viewport()->mapToGlobal(view->visualRect(time).topLeft()),
                         view->visualRect(time).size());
    const kxtest::TextContrast timeText = kxtest::textContrast(shot.region(timeCell));
    EXPECT_GE(timeText.ratio, 4.5);
    // One line of 19 characters: the glyph groups of the date and of the time side by side.
    EXPECT_GE(timeText.inkRuns, 14) << "the time beside the date";

    // The record column names the alarm's record; a click on it plays the record.
    const QModelIndex recordCell = model->itemModel()->index(0, 5);
    EXPECT_EQ(recordCell.data().toString(), QFileInfo(record).fileName());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      view->visualRect(recordCell).center());
    ASSERT_TRUE(waitFor([this] { return !opened().isEmpty(); }));
    EXPECT_EQ(QUrl(opened()).toLocalFile(), QFileInfo(record).absoluteFilePath());
    EXPECT_TRUE(QFile::exists(record));
}
