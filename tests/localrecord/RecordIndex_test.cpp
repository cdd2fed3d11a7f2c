// The per-day record index and its file service on a real database file, read back with sqlite3: day
// tables made by the first file of a day, the month mask, the day search and the repair search answered
// by value, the stop batch as one transaction, and values that are stored as typed.
#include <QDate>
#include <QFile>

#include <memory>

#include "devices/kxChannelData.h"
#include "localrecord/KXLocalRecordFileInfoTable.h"
#include "localrecord/KXLocalRecordFileInfosMng.h"
#include "settings/KXEventTypes.h"
#include "support/StoreFixture.h"

using namespace kxlocalrecord_test;

namespace {

// Gives a local time on the full minute, matching the index text, which has no finer unit than
// seconds.
QDateTime at(const QDate &day, int hour, int minute)
{
    return QDateTime(day, QTime(hour, minute));
}

// Base for the tests of the index. Records go in through the class under test, while tables and
// rows are read back through sql(), so a mistake shared by its own writing and reading would still
// show.
class RecordIndex : public StoreFixture
{
protected:
    /** Indexes a file of the channel in the day folder of saved, with the given times (null: unclosed). */
    KXLocalRecordFileInfo givenFile(quint64 channel, const QDateTime &saved, const QString &name,
                                    const QDateTime &start = QDateTime(), const QDateTime &end = QDateTime(),
                                    qint64 bytes = 16)
    {
        KXLocalRecordFileInfo record;
        record.ChannelId = channel;
        // Fixed values that return as the first and last columns of the row check, where a row
        // begins with 7 and ends with 3.
        record.GroupDevId = 7;
        record.Factory = 3;
        record.SaveTime = saved;
        record.StartTime = start;
        record.EndTime = end;
        // The folder is named after the date of saved, because the index picks the day table from
        // the folder in the path. A file saved on 2026-03-15 lands in 20260315 and so in the table
        // of that day.
        record.filePath = makeFile(saved.date().toString(QStringLiteral("yyyyMMdd")), name, bytes);
        // EXPECT is used because the ASSERT macros need a function that returns void, and this one
        // returns the record.
        EXPECT_TRUE(KXLocalRecordFileInfoTable().addRecordFile(record)) << name.toStdString();
        // addRecordFile fills in the ID of the new row. Callers use it to read or delete that row,
        // and 0 stands for a row that was not written.
        EXPECT_NE(record.ID, 0u);
        return record;
    }
    QString dayTables() const
    {
        return sql(QStringLiteral("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE "
                                  "name GLOB 'TLocalRecordFileInfo_*' ORDER BY name)"));
    }
    // Keeps the order of the answer, so comparisons also check the sorting. The folder part is
    // dropped because it lies in a directory that differs from run to run.
    static QStringList pathsOf(const QList<KXLocalRecordFileInfo> &records)
    {
        QStringList paths;
        for (const KXLocalRecordFileInfo &record : records)
            paths << QFileInfo(record.filePath).fileName();
        return paths;
    }
};

TEST_F(RecordIndex, TheFirstFileOfADayMakesItsTableAndTheRowReadsBackAsWritten)
{
    const QDate day(2026, 3, 15);
    EXPECT_EQ(dayTables(), QString());
    const KXLocalRecordFileInfo first = givenFile(11, at(day, 8, 0), QStringLiteral("a.mp4"));
    EXPECT_EQ(dayTables(), QStringLiteral("TLocalRecordFileInfo_20260315"));
    const KXLocalRecordFileInfo second =
        givenFile(11, at(day, 8, 30), QStringLiteral("b.mp4"), at(day, 8, 30), at(day, 8, 59));
    EXPECT_EQ(dayTables(), QStringLiteral("TLocalRecordFileInfo_20260315"));
    EXPECT_GT(second.ID, first.ID);
    // quote() prints '' for an empty text and NULL for a null, so the first row proves that a
    // missing start time is stored as empty text. Code that looks for unclosed files by a null
    // test would miss such rows.
    EXPECT_EQ(
        sql(QStringLiteral("SELECT GroupDevId, ChannelId, SaveTime, quote(StartTime), EndTime, Factory FROM "
                           "TLocalRecordFileInfo_20260315 ORDER BY ID")),
        QStringLiteral("7|11|20260315 08:00:00|''||3\n7|11|20260315 08:30:00|'20260315 08:30:00'|"
                       "20260315 08:59:00|3"));

    KXLocalRecordFileInfo read;
    ASSERT_TRUE(KXLocalRecordFileInfoTable().getRecordFileByID(
        QStringLiteral("TLocalRecordFileInfo_20260315"), second.ID, read));
    EXPECT_EQ(read.filePath, second.filePath);
    EXPECT_EQ(read.StartTime, at(day, 8, 30));
    // complete was not set by the test; it comes back true for a row that has both its start and
    // its end time.
    EXPECT_TRUE(read.complete);
}

// The table name is built from the folder name, so a folder that is not a plain day must be
// refused before any statement is made from it.
TEST_F(RecordIndex, AFileOutsideADayFolderIsRefusedWithoutTouchingTheDatabase)
{
    struct Case
    {
        const char *why;
        const char *path;
    };
    // The third folder begins with a valid date, 20260101, so checking only the first eight
    // characters would let it through. The whole name has to be a day.
    const Case cases[] = {
        {"no folder", "a.mp4"},
        {"folder not a day", "/rec/notaday/a.mp4"},
        {"day folder that is a statement", "/rec/20260101 (x); DROP TABLE TUser;--/a.mp4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        KXLocalRecordFileInfo record;
        record.filePath = QString::fromUtf8(c.path);
        EXPECT_FALSE(KXLocalRecordFileInfoTable().addRecordFile(record));
        // The ID stays 0 on refusal, so a caller can tell from the record alone that there is no
        // row behind it.
        EXPECT_EQ(record.ID, 0u);
    }
    EXPECT_EQ(dayTables(), QString());
    // TUser comes with the default database. Its presence shows that the text in the folder name
    // was not run as a statement.
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'TUser'")),
              QStringLiteral("1"));
}

TEST_F(RecordIndex, APathWithQuotesIsStoredAndFoundAsTyped)
{
    const QDate day = QDate::currentDate();
    // The quote and the bracket would end a value pasted into an INSERT. The name has no slash, so
    // it is also a valid file name and the file can really be made, which the day search below
    // needs.
    const QString name = QStringLiteral("cam 'front'); DROP TABLE TUser;--.mp4");
    const KXLocalRecordFileInfo record = givenFile(3, at(day, 1, 0), name);
    EXPECT_EQ(
        sql(QStringLiteral("SELECT filePath FROM %1").arg(KXLocalRecordFileInfoTable::tableNameOfDay(day))),
        record.filePath);
    EXPECT_EQ(sql(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'TUser'")),
              QStringLiteral("1"));

    AnswerSink sink;
    KXLocalRecordFileInfoTable().searchRecByDay(3, at(day, 0, 0), at(day, 23, 59), &sink);
    // The search does not hand its result back from the call. The answer reaches the sink later,
    // so the test has to wait for it.
    ASSERT_TRUE(waitFor([&] { return sink.answers.size() == 1; }));
    EXPECT_EQ(pathsOf(sink.answers.at(0).records), QStringList{name});
}

// Day d of the month sets bit d - 1: the 1st sets bit 0, the 15th bit 14 and the 31st bit 30.
TEST_F(RecordIndex, TheMonthMaskHasABitPerRecordedDayOfTheMonth)
{
    givenFile(5, at(QDate(2026, 1, 1), 9, 0), QStringLiteral("first.mp4"));
    givenFile(5, at(QDate(2026, 1, 31), 9, 0), QStringLiteral("last.mp4"));
    givenFile(6, at(QDate(2026, 1, 15), 9, 0), QStringLiteral("other-channel.mp4"));
    // If the upper end of the span were ignored, this file of 2 February would add bit 1 to the
    // January mask of channel 5.
    givenFile(5, at(QDate(2026, 2, 2), 9, 0), QStringLiteral("next-month.mp4"));
    givenFile(5, at(QDate(2025, 12, 31), 9, 0), QStringLiteral("month-before.mp4"));

    struct Case
    {
        const char *why;
        quint64 channel;
        QDate from, to;
        quint64 mask;
    };
    // A month or a channel without files must still be answered, with a mask of 0, so that the
    // receiver does not wait for nothing.
    const Case cases[] = {
        {"1st and 31st", 5, QDate(2026, 1, 1), QDate(2026, 1, 31), (1u << 0) | (1u << 30)},
        {"only the other channel's day", 6, QDate(2026, 1, 1), QDate(2026, 1, 31), 1u << 14},
        {"a month without files", 5, QDate(2026, 3, 1), QDate(2026, 3, 31), 0},
        {"a channel without files", 9, QDate(2026, 1, 1), QDate(2026, 1, 31), 0},
    };
    AnswerSink sink;
    for (const Case &c : cases)
        KXLocalRecordFileInfoTable().searchRecByMon(c.channel, c.from, c.to, &sink);
    // The loop below pairs answer i with case i, so it relies on the answers arriving in the order
    // of the calls.
    ASSERT_TRUE(waitFor([&] { return sink.answers.size() == int(std::size(cases)); }));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].why);
        EXPECT_EQ(sink.answers.at(i).type, KXEvLocalPbMonthSearch);
        EXPECT_EQ(sink.answers.at(i).value1, cases[i].channel);
        EXPECT_EQ(sink.answers.at(i).value2, cases[i].mask);
    }
}

// The window is 9:00 to 12:00. A closed file counts only when it lies wholly inside: 8:50 to 9:10
// and 11:50 to 12:10 are both left out, while 10:00 to 10:30 is given. An unclosed file has no end
// to compare, so the one saved at 7:00 is given although it lies before the window.
TEST_F(RecordIndex, TheDaySearchGivesClosedFilesInsideTheWindowAndEveryUnclosedOne)
{
    const QDate day(2026, 4, 10);
    givenFile(2, at(day, 7, 0), QStringLiteral("unclosed-before.mp4"));
    givenFile(2, at(day, 10, 0), QStringLiteral("inside.mp4"), at(day, 10, 0), at(day, 10, 30));
    givenFile(2, at(day, 8, 50), QStringLiteral("crosses-begin.mp4"), at(day, 8, 50), at(day, 9, 10));
    givenFile(2, at(day, 11, 50), QStringLiteral("crosses-end.mp4"), at(day, 11, 50), at(day, 12, 10));
    givenFile(4, at(day, 10, 0), QStringLiteral("other-channel.mp4"), at(day, 10, 0), at(day, 10, 30));
    const KXLocalRecordFileInfo gone =
        givenFile(2, at(day, 10, 40), QStringLiteral("deleted.mp4"), at(day, 10, 40), at(day, 10, 50));
    // The row stays in the index while the file is gone. Its times lie inside the window, so only
    // a look at the disk can keep it out of the answer.
    ASSERT_TRUE(QFile::remove(gone.filePath));

    AnswerSink sink;
    KXLocalRecordFileInfoTable().searchRecByDay(2, at(day, 9, 0), at(day, 12, 0), &sink);
    KXLocalRecordFileInfoTable().searchRecByDay(2, at(day.addDays(1), 0, 0), at(day.addDays(1), 23, 0),
                                                &sink);
    ASSERT_TRUE(waitFor([&] { return sink.answers.size() == 2; }));
    const AnswerSink::Answer &found = sink.answers.at(0);
    EXPECT_EQ(found.type, KXEvLocalPbDaySearch);
    EXPECT_EQ(found.value1, 2u);
    // The list is compared in order, and the file saved at 7:00 comes before the one saved at
    // 10:00.
    EXPECT_EQ(pathsOf(found.records),
              (QStringList{QStringLiteral("unclosed-before.mp4"), QStringLiteral("inside.mp4")}));
    EXPECT_FALSE(found.records.at(0).complete);
    EXPECT_TRUE(found.records.at(1).complete);
    // A day without a table still answers, empty.
    EXPECT_EQ(sink.answers.at(1).type, KXEvLocalPbDaySearch);
    EXPECT_TRUE(sink.answers.at(1).records.isEmpty());
}

// The receiver is destroyed after the searches were asked for but before this thread handles
// events, so delivery must cope with an object that no longer exists.
TEST_F(RecordIndex, AnAnswerForAReceiverThatWentIsDropped)
{
    const QDate day(2026, 4, 11);
    givenFile(2, at(day, 7, 0), QStringLiteral("a.mp4"));
    auto gone = std::make_unique<AnswerSink>();
    AnswerSink stays;
    KXLocalRecordFileInfoTable().searchRecByDay(2, at(day, 0, 0), at(day, 23, 0), gone.get());
    // The same day as both ends of the span is a valid request for a single day.
    KXLocalRecordFileInfoTable().searchRecByMon(2, day, day, gone.get());
    gone.reset();
    // Asked last on purpose: by the time this answer arrives, the two for the destroyed receiver
    // have had their turn.
    KXLocalRecordFileInfoTable().searchRecByDay(2, at(day, 0, 0), at(day, 23, 0), &stays);
    ASSERT_TRUE(waitFor([&] { return stays.answers.size() == 1; }));
    EXPECT_EQ(stays.answers.at(0).records.size(), 1);
}

TEST_F(RecordIndex, TheRepairSearchTakesTheNewestDaysUnclosedFilesWorthARepair)
{
    // With no day table at all the search still answers once, with an empty table name and no
    // records.
    AnswerSink none;
    KXLocalRecordFileInfoTable().searchAllNullRecFile(&none);
    ASSERT_TRUE(waitFor([&] { return none.answers.size() == 1; }));
    EXPECT_EQ(none.answers.at(0).tableName, QString());
    EXPECT_TRUE(none.answers.at(0).records.isEmpty());

    const QDate older(2026, 5, 1), newest(2026, 5, 2);
    // The size must be above kRepairMinBytes, not equal to it: this file is one byte over, while
    // small.mp4 has exactly the limit and is left out.
    const qint64 big = KXLocalRecordFileInfoTable::kRepairMinBytes + 1;
    // Unclosed and large enough, this file is left out only because a newer day table exists.
    givenFile(1, at(older, 1, 0), QStringLiteral("older-day.mp4"), QDateTime(), QDateTime(), big);
    givenFile(1, at(newest, 1, 0), QStringLiteral("unclosed.mp4"), QDateTime(), QDateTime(), big);
    givenFile(1, at(newest, 2, 0), QStringLiteral("small.mp4"), QDateTime(), QDateTime(),
              KXLocalRecordFileInfoTable::kRepairMinBytes);
    // Differs from unclosed.mp4 only in its hour and name, so the _hik ending is what keeps it out
    // of the answer.
    givenFile(1, at(newest, 3, 0), QStringLiteral("cam_hik.mp4"), QDateTime(), QDateTime(), big);
    givenFile(1, at(newest, 4, 0), QStringLiteral("closed.mp4"), at(newest, 4, 0), at(newest, 4, 30), big);
    // A start without an end still counts as unclosed.
    givenFile(1, at(newest, 5, 0), QStringLiteral("half.mp4"), at(newest, 5, 0), QDateTime(), big);

    AnswerSink sink;
    KXLocalRecordFileInfoTable().searchAllNullRecFile(&sink);
    ASSERT_TRUE(waitFor([&] { return sink.answers.size() == 1; }));
    EXPECT_EQ(sink.answers.at(0).tableName, QStringLiteral("TLocalRecordFileInfo_20260502"));
    EXPECT_EQ(pathsOf(sink.answers.at(0).records),
              (QStringList{QStringLiteral("unclosed.mp4"), QStringLiteral("half.mp4")}));
    // Holds for half.mp4 as well: its stored start of 5:00 is not passed on, so the receiver gets
    // both times empty and cannot take the old start for a good one.
    for (const KXLocalRecordFileInfo &record : sink.answers.at(0).records)
        EXPECT_FALSE(record.StartTime.isValid() || record.EndTime.isValid() || record.complete);
}

TEST_F(RecordIndex, AgeOfADayTable)
{
    const QDate today = QDate::currentDate();
    struct Case
    {
        const char *why;
        QString table;
        int days;
        bool outdated;
    };
    // The limit is inclusive: with 3 days, a table of three days ago is outdated and one of two
    // days ago is not. Note that policy 7 in the disk manager tests keeps a file that is 7 days
    // old. A name whose day cannot be read counts as outdated, but an empty name does not.
    const Case cases[] = {
        {"no name", QString(), 0, false},
        {"days 0: any day", KXLocalRecordFileInfoTable::tableNameOfDay(today), 0, true},
        {"days -1: never", KXLocalRecordFileInfoTable::tableNameOfDay(today.addDays(-400)), -1, false},
        {"three days ago, 3", KXLocalRecordFileInfoTable::tableNameOfDay(today.addDays(-3)), 3, true},
        {"two days ago, 3", KXLocalRecordFileInfoTable::tableNameOfDay(today.addDays(-2)), 3, false},
        {"unreadable day", QStringLiteral("TLocalRecordFileInfo_2026xx01"), 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QDate day;
        EXPECT_EQ(KXLocalRecordFileInfoTable::bOutdateTable(day, c.table, c.days), c.outdated);
    }
}

TEST_F(RecordIndex, TheOldestDayIsNamedAndLoadedOnlyWhenOldEnough)
{
    const QDate twoDaysAgo = QDate::currentDate().addDays(-2);
    // The later file is indexed first, so its ID is the lower one. Getting a before b therefore
    // proves that the rows are sorted by save time and not by ID.
    givenFile(1, at(twoDaysAgo, 5, 0), QStringLiteral("b.mp4"));
    givenFile(1, at(twoDaysAgo, 4, 0), QStringLiteral("a.mp4"));
    givenFile(1, at(QDate::currentDate(), 4, 0), QStringLiteral("today.mp4"));
    QList<KXLocalRecordFileInfo> rows;
    // With a limit of 5 days the oldest table, 2 days old, is still named but no rows are loaded.
    // A caller must look at the rows, and not at the name, to know whether there is something to
    // delete.
    EXPECT_EQ(KXLocalRecordFileInfoTable().getOldestRecordFile(rows, 5),
              KXLocalRecordFileInfoTable::tableNameOfDay(twoDaysAgo));
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(KXLocalRecordFileInfoTable().getOldestRecordFile(rows, 2),
              KXLocalRecordFileInfoTable::tableNameOfDay(twoDaysAgo));
    EXPECT_EQ(pathsOf(rows), (QStringList{QStringLiteral("a.mp4"), QStringLiteral("b.mp4")}));
}

TEST_F(RecordIndex, TheOldestDayInFullFoldersSkipsDaysAndFilesOfOtherFolders)
{
    // Rows of another folder whose name only begins like the full one.
    auto row = [](const QString &path, const QDateTime &saved) {
        KXLocalRecordFileInfo record;
        record.ChannelId = 1;
        record.filePath = path;
        record.SaveTime = saved;
        EXPECT_TRUE(KXLocalRecordFileInfoTable().addRecordFile(record));
    };
    const QDate d1(2026, 1, 1), d2(2026, 1, 2);
    // The table of 1 January holds only this row of rec2, so the whole day has to be passed over
    // and 2 January becomes the oldest day.
    row(QStringLiteral("/mnt/rec2/20260101/x.mp4"), at(d1, 1, 0));
    row(QStringLiteral("/mnt/rec/20260102/b.mp4"), at(d2, 2, 0));
    row(QStringLiteral("/mnt/rec2/20260102/y.mp4"), at(d2, 1, 0));
    row(QStringLiteral("/mnt/rec/20260102/a.mp4"), at(d2, 1, 30));

    QList<KXLocalRecordFileInfo> rows;
    // A limit of 0 accepts any day, which leaves the folder as the only filter. The slash at the
    // end closes the folder name: "/mnt/rec2/..." begins with "/mnt/rec" but not with "/mnt/rec/".
    EXPECT_EQ(KXLocalRecordFileInfoTable().getOldestRecordFile(rows, 0, {QStringLiteral("/mnt/rec/")}),
              QStringLiteral("TLocalRecordFileInfo_20260102"));
    EXPECT_EQ(pathsOf(rows), (QStringList{QStringLiteral("a.mp4"), QStringLiteral("b.mp4")}));
    rows.clear();
    // When no row lies in the given folders, the table name is empty too, so the result cannot be
    // taken for a day that is merely too recent.
    EXPECT_EQ(KXLocalRecordFileInfoTable().getOldestRecordFile(rows, 0, {QStringLiteral("/elsewhere")}),
              QString());
    EXPECT_TRUE(rows.isEmpty());
}

TEST_F(RecordIndex, RowsAndDayTablesAreDeleted)
{
    const QDate day(2026, 6, 1);
    const KXLocalRecordFileInfo a = givenFile(1, at(day, 1, 0), QStringLiteral("a.mp4"));
    const KXLocalRecordFileInfo b = givenFile(1, at(day, 2, 0), QStringLiteral("b.mp4"));
    const KXLocalRecordFileInfo c = givenFile(1, at(day, 3, 0), QStringLiteral("c.mp4"));
    const QString table = KXLocalRecordFileInfoTable::tableNameOfDay(day);
    KXLocalRecordFileInfoTable index;
    // An empty ID list is refused, so it can never turn into a statement that covers the whole
    // table.
    EXPECT_FALSE(index.delRecordFileByID(table, {}));
    // The ID exists, but there is no table for the next day. The call has to fail without creating
    // one or touching the row in the right table.
    EXPECT_FALSE(index.delRecordFileByID(KXLocalRecordFileInfoTable::tableNameOfDay(day.addDays(1)), {a.ID}));
    EXPECT_TRUE(index.delRecordFileByID(table, {a.ID, c.ID}));
    EXPECT_EQ(sql(QStringLiteral("SELECT ID FROM %1").arg(table)), QString::number(b.ID));

    KXLocalRecordFileInfosMng files;
    EXPECT_FALSE(files.delTableByPath(b.filePath)); // still holds b
    EXPECT_TRUE(files.delRecordFile(b));
    // The same call was refused two lines earlier. The table, found through the day folder in the
    // path, may go only once its last row has been deleted.
    EXPECT_TRUE(files.delTableByPath(b.filePath));
    EXPECT_EQ(dayTables(), QString());
}

// Adds the file service, which remembers for each channel the file still being recorded and later
// writes its times into the right row. A recording goes through addRecordFile and is closed either
// at once by updateVideoTimes or in a batch by addStopFiles and saveStopFile.
class RecordFileService : public RecordIndex
{
protected:
    kxChannelData *channel(quint64 id)
    {
        // Owned by m_owner, which frees it at the end of the test. m_files is declared after
        // m_owner and so is destroyed first, while the channels still exist.
        auto *item = new kxChannelData(&m_owner);
        item->setID(id);
        return item;
    }
    QString times(const QString &table) const
    {
        // Gives one line per row, as "ID|start|end"; a row that was not closed reads "ID||".
        return sql(QStringLiteral("SELECT ID, StartTime, EndTime FROM %1 ORDER BY ID").arg(table));
    }
    QObject m_owner;
    KXLocalRecordFileInfosMng m_files;
};

TEST_F(RecordFileService, MicrosecondCountsRoundToTheNearestSecondAndReadInLocalTime)
{
    struct Case
    {
        qulonglong count;
        qint64 seconds;
    };
    // Halves round up: 499999 gives 0 and 1499999 gives 1, but 1500000 gives 2. Plain integer
    // division would give 1 for the last count.
    for (const Case &c : {Case{0, 0}, Case{499999, 0}, Case{1499999, 1}, Case{1500000, 2}}) {
        SCOPED_TRACE(c.count);
        const QDateTime time = KXLocalRecordFileInfosMng::timeOfMicroseconds(c.count);
        EXPECT_EQ(time.timeSpec(), Qt::UTC);
        EXPECT_EQ(time.toSecsSinceEpoch(), c.seconds);
    }
    kxChannelData *ch = channel(21);
    const QString path = makeFile(QStringLiteral("20260701"), QStringLiteral("a.mp4"));
    const KXLocalRecordFileInfo row = m_files.addRecordFile(ch, path);
    // The overload for microsecond counts; the start becomes second 1 and the end second 2.
    m_files.updateVideoTimes(ch, 1499999ULL, 1500000ULL);
    // The index text is the local reading, as the day tables and searches read it (05:30 ahead in the
    // suite's zone, so a UTC reading fails here).
    const auto local = [](qint64 seconds) {
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
            .toLocalTime()
            .toString(QStringLiteral("yyyyMMdd hh:mm:ss"));
    };
    // In a UTC zone the local and the UTC text would be equal, and the comparison below would pass
    // without proving anything.
    ASSERT_NE(local(1), QStringLiteral("19700101 00:00:01")) << "the suite runs in a zone away from UTC";
    EXPECT_EQ(times(QStringLiteral("TLocalRecordFileInfo_20260701")),
              QStringLiteral("%1|%2|%3").arg(row.ID).arg(local(1), local(2)));
}

TEST_F(RecordFileService, TheStopBatchOfThreeFilesIsOneTransaction)
{
    QList<kxChannelData *> channels{channel(1), channel(2), channel(3)};
    QList<quint64> ids;
    for (kxChannelData *ch : channels)
        ids << m_files
                   .addRecordFile(
                       ch, makeFile(QStringLiteral("20260702"), QStringLiteral("%1.mp4").arg(ch->getID())))
                   .ID;
    const QDateTime begin(QDate(2026, 7, 2), QTime(1, 0)), end(QDate(2026, 7, 2), QTime(1, 30));
    // Counting starts after the three files were added, so the commits of those inserts are not
    // part of the number.
    countCommits();
    m_files.saveStopFile(); // nothing stopped: nothing written
    for (kxChannelData *ch : channels)
        m_files.addStopFiles(ch, begin, end);
    // Channel 1 has no pending file any more, so this second stop with an end of 01:31 is ignored.
    // The row keeps 01:30 and the count stays at 3.
    m_files.addStopFiles(channels.at(0), begin, end.addSecs(60)); // already taken: nothing
    EXPECT_EQ(m_files.stoppedCount(), 3);
    // addStopFiles only collects; nothing reaches the database until saveStopFile.
    EXPECT_EQ(commits(), 0);
    m_files.saveStopFile();
    // One commit for three rows means that they are closed together or not at all.
    EXPECT_EQ(commits(), 1);
    EXPECT_EQ(m_files.stoppedCount(), 0);
    EXPECT_EQ(times(QStringLiteral("TLocalRecordFileInfo_20260702")),
              QStringLiteral("%1|20260702 01:00:00|20260702 01:30:00\n"
                             "%2|20260702 01:00:00|20260702 01:30:00\n"
                             "%3|20260702 01:00:00|20260702 01:30:00")
                  .arg(ids.at(0))
                  .arg(ids.at(1))
                  .arg(ids.at(2)));
}

TEST_F(RecordFileService, ASecondFileOfAChannelReplacesItsPendingOne)
{
    kxChannelData *ch = channel(8);
    // This row loses its place as the pending one when the next file is added. It stays in the
    // index without times, as the final check shows.
    const quint64 first =
        m_files.addRecordFile(ch, makeFile(QStringLiteral("20260703"), QStringLiteral("1.mp4"))).ID;
    const quint64 second =
        m_files.addRecordFile(ch, makeFile(QStringLiteral("20260703"), QStringLiteral("2.mp4"))).ID;
    RecFileInfo pending;
    // The pending entry carries the table name along with the ID, because an ID is looked up
    // within one day table.
    ASSERT_TRUE(m_files.pendingOf(8, &pending));
    EXPECT_EQ(pending.ID, second);
    EXPECT_EQ(pending.tableName, QStringLiteral("TLocalRecordFileInfo_20260703"));
    const QDateTime t(QDate(2026, 7, 3), QTime(2, 0));
    // Closes the second file and takes it off the pending list. The next call, with an end of
    // 02:02, finds nothing to close, so the row keeps 02:01.
    m_files.updateVideoTimes(ch, t, t.addSecs(60));
    m_files.updateVideoTimes(ch, t, t.addSecs(120)); // nothing pending any more
    m_files.updateVideoTimes(nullptr, t, t);
    EXPECT_FALSE(m_files.pendingOf(8));
    EXPECT_EQ(times(QStringLiteral("TLocalRecordFileInfo_20260703")),
              QStringLiteral("%1||\n%2|20260703 02:00:00|20260703 02:01:00").arg(first).arg(second));
    // Without a channel the path alone is not enough: no row is made, although the folder is a
    // valid day.
    EXPECT_EQ(m_files.addRecordFile(nullptr, QStringLiteral("/x/20260703/3.mp4")).ID, 0u);
}

} // namespace
