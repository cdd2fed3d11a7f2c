// The event list: newest first, times to the second, headers from the string table.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QStandardItemModel>

#include "widgets/CXmlLanguage.h"
#include "devices/Model_Event.h"
#include "devices/Model_Events.h"
#include "support/EventSink.h"

namespace {

// Checks the event list model in one run. A refresh without shown events must leave no rows but
// both headers, two events added in different seconds must come out newest first, and one more
// refresh must change neither order nor times. column() reads one column from top to bottom, so
// row order can be compared as a plain list.
QStringList column(const QStandardItemModel *model, int c)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out.append(model->item(row, c)->text());
    return out;
}

} // namespace

TEST(EventList, NewestFirstWithSecondsAndTheSameOrderAfterRefresh)
{
    InitXmlLanguage(QStringLiteral(KX_SOURCE_DIR "/res/Language/ENU.xml"));
    Model_Events *events = Model_Events::getETModel();
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(Model_Events::getETModel(), events) << "one model for the process";
    QStandardItemModel *model = events->itemModel();

    events->refresh();
    EXPECT_EQ(model->rowCount(), 0);
    ASSERT_EQ(model->columnCount(), 2) << "an empty list keeps its two headers";
    EXPECT_EQ(model->horizontalHeaderItem(0)->text(), LoadStringFromID(52));
    EXPECT_EQ(model->horizontalHeaderItem(1)->text(), LoadStringFromID(48));
    EXPECT_FALSE(LoadStringFromID(52).isEmpty());

    // The list belongs to the process-wide model, so growth is measured from its present size
    // instead of from zero.
    const int base = events->events().size();
    events->addEvent(QStringLiteral("first"));
    // The second event a second later, so the two times differ.
    const QDateTime firstTime = events->events().last()->time();
    // Whole seconds are compared because the shown text drops the milliseconds: 10:00:00.900 and
    // 10:00:01.000 already count as different.
    ASSERT_TRUE(kxdev_test::waitFor(
        [&] { return QDateTime::currentDateTime().toSecsSinceEpoch() > firstTime.toSecsSinceEpoch(); },
        3000));
    events->addEvent(QStringLiteral("second"));
    EXPECT_EQ(events->events().size(), base + 2);

    const QStringList texts = column(model, 1);
    EXPECT_EQ(texts.mid(0, 2), (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
    const QString shown = model->item(1, 0)->text();
    EXPECT_EQ(shown, firstTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    EXPECT_TRUE(QDateTime::fromString(shown, QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid());
    // Fields run from year to second with fixed widths, so comparing the texts compares the times.
    EXPECT_LT(shown, model->item(0, 0)->text());

    const QStringList times = column(model, 0);
    events->refresh();
    EXPECT_EQ(column(model, 1), texts);
    EXPECT_EQ(column(model, 0), times);
    EXPECT_EQ(model->horizontalHeaderItem(0)->text(), LoadStringFromID(52));
    UnInitXmlLanguage();
}
