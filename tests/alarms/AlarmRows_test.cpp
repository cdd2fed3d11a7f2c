// The alarm kinds as rows of the live model: one table over the 15 kinds (texts by state and device kind,
// folding, logging, which kinds run the channel's linkage), and the columns of a row.
#include <QStandardItemModel>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "logs/KXLog.h"
#include "alarms/alarm_modelitem.h"
#include "alarms/alarm_tablemodel.h"
#include "support/AlarmFixture.h"

using namespace kxalarms_test;

namespace {

// Answers each alarm-log request with a line naming the kind, so a test sees which kinds are logged.
class RecordingLog : public KXLog
{
public:
    // The log installs itself on construction and is removed on destruction. As a member of the
    // fixture it is built after the AlarmTest base and destroyed before it, so no pointer to it
    // stays registered once a test object is gone.
    RecordingLog() { KXLog::setInstance(this); }
    ~RecordingLog() override { KXLog::setInstance(nullptr); }
    void AddGroupOperation(kxGroupData *) override {}
    void ModifyGroupOperation(kxGroupData *) override {}
    void DelGroupOperation(kxGroupData *) override {}
    void AddGroupChannelOperation(kxChannelData *) override {}
    void DelGroupChannelOperation(kxChannelData *) override {}
    void DelDeviceOperation(DeviceIteminfo *) override {}
    void PtzCtr(kxChannelData *) override {}
    void StartNetworkPreviewOperation(kxChannelData *) override {}
    void StopNetworkPreviewOperation(kxChannelData *) override {}
    void addAlarmLog(const QVector<KXSqlStatement> &) override {}
    // The type number goes into the text as received and the time is ignored. A null channel is
    // written as "-", so a request without a channel gives, for type 3, "log 3 -".
    KXSqlStatement chAlarm(int type, kxChannelData *channel, const QDateTime &) override
    {
        return KXSqlStatement(
            QStringLiteral("log %1 %2").arg(type).arg(channel ? channel->itemName() : QStringLiteral("-")));
    }
};

// Keeps the recording log in place around each test and reads the visible table as plain strings,
// so that expectations compare texts in column order.
class AlarmRows : public AlarmTest
{
protected:
    /** The columns of the table's top row. */
    QStringList topRow() const
    {
        // Reads through the item model's indexes with the default display role, so the list holds
        // what a view would show. An empty model has no valid index at row 0, and each column then
        // gives an empty string.
        QStringList texts;
        for (int c = 0; c < m_alarms->itemModel()->columnCount(); ++c)
            texts << m_alarms->itemModel()->index(0, c).data().toString();
        return texts;
    }
    RecordingLog m_log;
};

// Lets 0 in the expectation table stand for an empty text instead of a lookup.
QString text(int id)
{
    return id ? LoadStringFromID(id) : QString();
}

} // namespace

// For each kind, the recorder sends states 0, 1 and 2 on a channel of its own, and the stored row,
// the log text and the table are compared after each. The camera then sends state 0 of the same
// kind, to show where the device kind changes the outcome.
TEST_F(AlarmRows, EveryKindHasItsTextsFoldingLogAndLinkage)
{
    // One expected outcome. The field folded is what alarmType() reports, which differs from the
    // type sent for kinds 5, 6, 7, 10, 11 and 12: these all fold to 4 and share the type text 111.
    struct Kind
    {
        int type;
        int folded;
        int typeText;
        int endText, startText; ///< 0: none
        int ipCameraText;       ///< 0: the device kind makes no difference
        bool logged;
        bool linked; ///< a start runs the channel's linkage (every linkage row present, bits all set)
    };
    const Kind kinds[] = {
        {0, 0, 148, 149, 147, 0, true, true},    {1, 1, 105, 116, 115, 0, true, true},
        {2, 2, 308, 310, 308, 0, true, true},    {3, 3, 102, 0, 0, 0, false, false},
        {4, 4, 111, 0, 0, 0, false, false},      {5, 4, 111, 187, 188, 186, true, true},
        {6, 4, 111, 121, 122, 120, true, true},  {7, 4, 111, 251, 252, 250, true, true},
        {8, 8, 190, 191, 192, 0, true, true},    {9, 9, 309, 1242, 1241, 0, false, false},
        {10, 4, 111, 180, 181, 179, true, true}, {11, 4, 111, 84, 85, 83, true, true},
        {12, 4, 111, 34, 35, 33, true, true},    {13, 13, 296, 297, 298, 0, true, false},
        {14, 14, 257, 258, 259, 0, true, false},
    };
    // topRow() sees only rows that are shown, so the kinds listed here must be switched on before
    // the first alarm. The nine folded kinds of the table outnumber these five, and rows of the
    // others are expected on top as well.
    m_alarms->setShowAlarmType({ALARM_MOTION, ALARM_INPUT, ALARM_VIDEO_LOSS, ALARM_KIND_9, ALARM_PIR});
    DeviceIteminfo *recorder = addDevice(QStringLiteral("nvr"));
    DeviceIteminfo *camera = addDevice(QStringLiteral("cam"));
    // This device type is what the last part of the loop relies on to get ipCameraText; the
    // recorder keeps its default type.
    camera->m_nDevType = 4;
    // One channel per kind, indexed by the kind number, so a linkage started by one kind cannot be
    // mistaken for that of another.
    const QList<kxChannelData *> channels = channelsOf(recorder, 15);
    channelsOf(camera, 1);
    for (kxChannelData *channel : channels) {
        // The rows exist with their four switches off, so a linkage is found for a channel without
        // asking for an action.
        for (qint32 type : {ALARM_MOTION, ALARM_INPUT, ALARM_VIDEO_LOSS, ALARM_PIR})
            link(channel, type, false, false, false, false);
        // 63 is binary 111111, the six lowest bits set. Kinds 5, 6, 7, 10, 11 and 12 depend on
        // this row for their linkage.
        link(channel, ALARM_INTELLIGENT, false, false, false, false, 63);
    }

    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.type);
        kxChannelData *channel = channels[k.type];
        // The end is sent before the start, so it cannot clear the linkage the start creates.
        // State 2 is neither: it still makes a row, with an empty text and no start mark.
        for (int state : {0, 1, 2}) {
            SCOPED_TRACE(state);
            KXSqlStatement logText;
            m_alarms->addAlarm(recorder, alarmOf(k.type, quint64(k.type), state), logText);
            // Stops here if no row was made, since last() needs a list that is not empty.
            ASSERT_FALSE(m_alarms->rows().isEmpty());
            const alarm_modelitem *row = m_alarms->rows().last();
            EXPECT_EQ(row->alarmType(), k.folded);
            // For kind 8 the expected texts are 191 for state 0, 192 for state 1 and an empty one
            // for state 2.
            EXPECT_EQ(row->m_strAlarmText, text(state == 0 ? k.endText : state == 1 ? k.startText : 0));
            // State 1 alone is not enough: kinds 3 and 4 have no start text and keep 0 here.
            EXPECT_EQ(row->m_nStart, state == 1 && k.startText ? 1 : 0);
            // The log gets the type as sent, not the folded one: an alarm of kind 5 is logged with
            // 5 although its row reports 4. Logging does not depend on the state.
            EXPECT_EQ(logText.sql, k.logged ? QStringLiteral("log %1 %2").arg(k.type).arg(channel->itemName())
                                        : QString());
            // rows() has the newest alarm last while the table has it first, so last() and the top
            // row describe the same alarm. Columns 2 and 3 hold the type text and the state text.
            EXPECT_EQ(topRow().mid(2, 2), (QStringList{text(k.typeText), row->m_strAlarmText}));
            // Kind 3 shows the device name alone, although its alarm carries a channel number too.
            EXPECT_EQ(topRow().value(1),
                      k.type == 3 ? QStringLiteral("nvr") : QStringLiteral("nvr ") + channel->itemName());
        }
        // Checked after state 2, so the linkage must also outlast that state. Kinds 13 and 14 show
        // that a logged alarm need not be a linked one.
        EXPECT_EQ(m_alarms->process(channel) != nullptr, k.linked) << "only a linked start runs the linkage";

        // An IP camera's analysis alarms have one text, and every state counts as a start.
        KXSqlStatement logText;
        // The state is 0 on purpose: kind 6 must still give text 120 and a start mark, whereas
        // kind 0 gives its end text 149 and no mark.
        m_alarms->addAlarm(camera, alarmOf(k.type, 0, 0), logText);
        const alarm_modelitem *row = m_alarms->rows().last();
        if (k.ipCameraText) {
            EXPECT_EQ(row->m_strAlarmText, text(k.ipCameraText));
            EXPECT_EQ(row->m_nStart, 1);
        } else {
            EXPECT_EQ(row->m_strAlarmText, text(k.endText));
            EXPECT_EQ(row->m_nStart, 0);
        }
    }
}

// Two alarms arrive and the later one must fill the top row. Comparing the whole list also fixes
// the number of columns at six.
TEST_F(AlarmRows, AMotionStartShowsItsColumnsOnTop)
{
    DeviceIteminfo *device = addDevice(QStringLiteral("Front"));
    const QList<kxChannelData *> channels = channelsOf(device, 2);
    KXSqlStatement logText;
    m_alarms->addAlarm(device, alarmOf(ALARM_INPUT, 0, 1, 0), logText);
    // The last argument is an offset in seconds from 09:26:05, so 7 gives the 09:26:12 expected
    // below. Channel number 1 is the second channel, shown as Front_2.
    m_alarms->addAlarm(device, alarmOf(ALARM_MOTION, 1, 1, 7), logText);
    EXPECT_EQ(topRow(), (QStringList{QStringLiteral("2026-03-14 09:26:12"), QStringLiteral("Front Front_2"),
                                     text(148), text(147), text(152), text(153)}));
    // The row id under the role finds the row.
    const quint64 id = m_alarms->itemModel()->index(0, 0).data(alarm_modelitem::kRowIdRole).toULongLong();
    // The id must lead to a row before its type is read through the pointer.
    ASSERT_NE(m_alarms->rowById(id), nullptr);
    EXPECT_EQ(m_alarms->rowById(id)->m_type, ALARM_MOTION);
}

// The device has a single channel, number 0, and the alarms name number 9. Kind 3 is tried as well
// because its row would show only the device name, yet it too needs a known channel. The log text
// must stay empty along with the list and the table.
TEST_F(AlarmRows, AnAlarmOfAnUnknownChannelMakesNoRow)
{
    DeviceIteminfo *device = addDevice(QStringLiteral("disk"));
    channelsOf(device, 1);
    for (int type : {ALARM_MOTION, ALARM_KIND_3}) {
        SCOPED_TRACE(type);
        KXSqlStatement logText;
        m_alarms->addAlarm(device, alarmOf(type, 9, 1), logText);
        EXPECT_TRUE(m_alarms->rows().isEmpty());
        EXPECT_EQ(m_alarms->itemModel()->rowCount(), 0);
        EXPECT_TRUE(logText.isEmpty());
    }
}

TEST_F(AlarmRows, UntickedKindsStayListedAndComeBackInArrivalOrder)
{
    DeviceIteminfo *device = addDevice(QStringLiteral("order"));
    channelsOf(device, 1);
    KXSqlStatement logText;
    // The kinds are mixed so that regrouping by kind would show up as a wrong order of times
    // below.
    const int kinds[] = {ALARM_MOTION, ALARM_VIDEO_LOSS, ALARM_MOTION, ALARM_KIND_9, ALARM_INPUT};
    // Set before the alarms arrive, so the video loss and kind 9 alarms start out hidden. Of the
    // five rows, the two motion alarms and the input alarm are shown, which makes three.
    m_alarms->setShowAlarmType({ALARM_MOTION, ALARM_INPUT, ALARM_PIR});
    for (int i = 0; i < 5; ++i)
        m_alarms->addAlarm(device, alarmOf(kinds[i], 0, 0, i), logText);
    EXPECT_EQ(m_alarms->rows().size(), 5);
    EXPECT_EQ(m_alarms->itemModel()->rowCount(), 3);

    // Ticking the missing kinds must bring back rows that were not in the table when they arrived,
    // each at its own place between the others.
    m_alarms->setShowAlarmType({ALARM_MOTION, ALARM_INPUT, ALARM_VIDEO_LOSS, ALARM_KIND_9, ALARM_PIR});
    QStringList times;
    for (int r = 0; r < m_alarms->itemModel()->rowCount(); ++r)
        times << m_alarms->itemModel()->index(r, 0).data().toString().right(2);
    EXPECT_EQ(times, (QStringList{"09", "08", "07", "06", "05"})) << "newest on top";
}
