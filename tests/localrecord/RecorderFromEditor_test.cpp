// The strategy editor and the recorder together, as the operator meets them: a plan drawn and a channel
// ticked in the editor with the X pointer decide when the recorder writes that channel's files (a moved
// clock); once the last strategy is deleted nothing records by plan.
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "localrecord/support/EditorPointer.h"
#include "localrecord/support/RecorderFixture.h"
#include "support/PopupWatch.h"
#include "widgets/KXKitServices.h"
#include "widgets/Model_MsgHelper.h"

using namespace kxlocalrecord_test;

namespace {

class RecorderFromEditor : public Recorder
{
protected:
    void SetUp() override
    {
        Recorder::SetUp();
        m_msg = std::make_unique<Model_MsgHelper>();
        KXKitServices::setMsgHelper(m_msg.get());
        kxtest::popupWatch().start();
        // Read on the recorder's thread: the test moves it between passes.
        m_recorder->setClock([this] { return QDateTime::fromMSecsSinceEpoch(m_nowMs.load()); });
    }
    void TearDown() override
    {
        m_editor.reset();
        kxtest::popupWatch().stop();
        KXKitServices::setMsgHelper(nullptr);
        m_msg.reset();
        Recorder::TearDown();
    }
    void setNow(const QDateTime &now) { m_nowMs.store(now.toMSecsSinceEpoch()); }
    localrecordscheduleWidget *openEditor()
    {
        m_editor = std::make_unique<localrecordscheduleWidget>(m_store, m_models->model());
        m_editor->resize(1000, 628);
        m_editor->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_editor.get()));
        return m_editor.get();
    }
    bool saveAndSee(int textId)
    {
        kxtest::popupWatch().start();
        const QString text = LoadStringFromID(textId);
        return m_pointer.click(m_editor->saveButton()) &&
               waitFor([&] { return kxtest::popupWatch().texts().contains(text); }, kWaitMs);
    }

    std::atomic<qint64> m_nowMs{0};
    std::unique_ptr<Model_MsgHelper> m_msg;
    std::unique_ptr<localrecordscheduleWidget> m_editor;
    kxtest::XPointer m_pointer;
};

TEST_F(RecorderFromEditor, TheChannelRecordsOnlyInsideThePlanItWasGiven)
{
    const QList<kxChannelData *> channels = givenDevsim(2);
    ASSERT_EQ(channels.size(), 2);
    const QDate wednesday(2024, 5, 1);
    const QDateTime inside(wednesday, QTime(10, 15)), outside(wednesday, QTime(11, 15));
    setNow(outside);

    // The operator picks the strategy, clears its plan, draws Wednesday 10:00-11:00 and ticks one channel.
    openEditor();
    QListWidget *list = m_editor->strategyList();
    const QList<QListWidgetItem *> found = list->findItems(m_strategy.Name, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    ASSERT_TRUE(m_pointer.clickAt(list->viewport()->mapToGlobal(list->visualItemRect(found[0]).center())));
    ASSERT_TRUE(waitFor([&] { return m_editor->shownStrategyId() == m_strategy.ID; }, kWaitMs));
    ASSERT_TRUE(m_pointer.click(m_editor->clearButton()));
    ASSERT_TRUE(dragOnBoard(m_pointer, m_editor.get(), 3, 20, 21));
    ASSERT_TRUE(tickByPointer(m_pointer, m_editor.get(), m_models->model(), channels[0], Qt::Checked));
    ASSERT_TRUE(saveAndSee(1073));
    EXPECT_EQ(sql(QStringLiteral("SELECT ChannelID, StrategyID, IsChecked FROM TLocalRecordSchedule")),
              QStringLiteral("%1|%2|1").arg(channels[0]->getID()).arg(m_strategy.ID));
    EXPECT_EQ(channels[0]->getLocalRecordPlanID(), int(m_strategy.ID));
    EXPECT_EQ(channels[1]->getLocalRecordPlanID(), -1) << "not ticked";

    // Both channels are started; only the planned one records, and only inside its plan.
    start(channels);
    EXPECT_TRUE(waitStatus(channels[0], LocalRecOperatModel::OutsidePlan));
    EXPECT_TRUE(waitStatus(channels[1], LocalRecOperatModel::OutsidePlan));
    EXPECT_EQ(openFile(channels[0]), QString());
    EXPECT_EQ(m_opened.value(channels[0]), 0);

    setNow(inside);
    ASSERT_TRUE(waitOpened(channels[0], 1));
    ASSERT_TRUE(waitPictures(channels[0]));
    setNow(outside);
    ASSERT_TRUE(waitClosed(channels[0], 1));
    EXPECT_TRUE(waitStatus(channels[0], LocalRecOperatModel::OutsidePlan));
    const QList<IndexRow> rows = indexRows(channels[0]);
    ASSERT_EQ(rows.size(), 1);
    const Probe read = probe(rows[0].path);
    EXPECT_EQ(read.codec, QStringLiteral("h264"));
    EXPECT_GT(read.frames, 0);
    EXPECT_EQ(m_opened.value(channels[1]), 0);
    EXPECT_TRUE(indexRows(channels[1]).isEmpty());

    // Every strategy deleted: the list is empty, Save asks for one first, and the old plan records nothing.
    while (list->count() > 0) {
        const int before = list->count();
        answerNextConfirm(m_editor.get(), true);
        ASSERT_TRUE(m_pointer.click(m_editor->deleteButton()));
        ASSERT_TRUE(waitFor([&] { return list->count() < before; }, kWaitMs));
    }
    EXPECT_TRUE(waitFor(
        [&] { return sql(QStringLiteral("SELECT count(*) FROM TLocalRecordStrategy")) == "0"; }, kWaitMs));
    ASSERT_TRUE(saveAndSee(1072));
    EXPECT_EQ(kxtest::popupWatch().texts(), QStringList{LoadStringFromID(1072)});
    EXPECT_EQ(channels[0]->getLocalRecordPlanID(), -1);

    QSignalSpy passes(m_model.get(), &LocalRecOperatModel::dataChanged);
    setNow(inside);
    // Each pass reports both channels' states: two whole passes with the clock inside the old plan.
    ASSERT_TRUE(waitFor([&] { return passes.size() >= 2 * channels.size() + 2; }, kWaitMs));
    EXPECT_EQ(m_model->status(channels[0]), int(LocalRecOperatModel::OutsidePlan));
    EXPECT_EQ(openFile(channels[0]), QString());
    EXPECT_EQ(m_opened.value(channels[0]), 1);
    EXPECT_EQ(indexRows(channels[0]).size(), 1);
}

} // namespace
