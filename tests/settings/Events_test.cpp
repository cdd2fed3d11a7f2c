/*
 * Builds event objects directly and compares what they hold with what went into the constructor:
 * payloads are copied, ended with zero bytes where the event carries text or raw device data, and
 * cut at a fixed bound. The last test goes through the static notifyUI instead and receives its
 * events in an EventSink, so it has to wait for delivery before it reads the sink's list.
 */
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DbFixture.h"
#include "settings/KXEventTypes.h"
#include "settings/QAlaramEvent.h"
#include "settings/QDataBaseEvent.h"
#include "settings/QDevDataEvent.h"
#include "settings/QLocalPbDataEvent.h"
#include "settings/QPicDataEvent.h"
#include "devices/kxgroupTable.h"

namespace {
// Just an address to compare against; nothing here reads through kUser.
int tag;
void *const kUser = &tag;
} // namespace

TEST(DevDataEvent, CopiesTextAndEndsItWithTwoZeroBytes)
{
    std::string text = "{\"status\":\"connected\"}";
    QDevDataEvent event(KXEvDevConnectStatus, text.c_str(), kUser);
    text[0] = 'X'; // the poster's buffer may change once the constructor returned
    ASSERT_NE(event.m_pData, nullptr);
    EXPECT_EQ(event.type(), kxEventType(KXEvDevConnectStatus));
    // The text has 22 characters, so the zeros sit at index 22, which the string comparison needs,
    // and at index 23, which is checked on its own.
    EXPECT_EQ(event.m_nLen, 22);
    EXPECT_STREQ(event.m_pData, "{\"status\":\"connected\"}");
    EXPECT_EQ(event.m_pData[23], 0);
    EXPECT_EQ(event.m_pUser, kUser);
    EXPECT_EQ(event.m_nParam1, 0);
    EXPECT_EQ(event.m_nParam2, -1);
    EXPECT_TRUE(event.m_strKey.isEmpty());
}

TEST(DevDataEvent, NullTextsGiveNoData)
{
    QDevDataEvent plain(KXEvPreviewStatus, static_cast<const char *>(nullptr), kUser);
    QDevDataEvent keyed(KXEvJsonAlarm, nullptr, nullptr, kUser);
    QDevDataEvent numbers(KXEvParamQuery, 7, 3, nullptr, kUser);
    for (QDevDataEvent *event : {&plain, &keyed, &numbers}) {
        EXPECT_EQ(event->m_pData, nullptr);
        EXPECT_EQ(event->m_nLen, 0);
    }
    EXPECT_TRUE(keyed.m_strKey.isEmpty());
    EXPECT_EQ(numbers.m_nParam1, 7);
    EXPECT_EQ(numbers.m_nParam2, 3);
}

TEST(DevDataEvent, KeyIsReadAsLatin1)
{
    // 0xe9 alone is a complete Latin-1 character but broken UTF-8, so reading the key as UTF-8
    // would give a different string.
    QDevDataEvent event(KXEvJsonAlarm, "motion\xe9", "{}", kUser);
    EXPECT_EQ(event.m_strKey, QString::fromLatin1("motion\xe9"));
    EXPECT_STREQ(event.m_pData, "{}");
    QDevDataEvent empty(KXEvP2PStatus, "", nullptr, kUser);
    EXPECT_TRUE(empty.m_strKey.isEmpty());
}

TEST(DevDataEvent, TextIsCutAtFourMebibytes)
{
    struct Case
    {
        const char *why;
        int length;
        int expected;
    };
    const Case cases[] = {
        {"exactly the bound is copied whole", QDevDataEvent::kMaxTextBytes, QDevDataEvent::kMaxTextBytes},
        {"one byte more is cut", QDevDataEvent::kMaxTextBytes + 1, QDevDataEvent::kMaxTextBytes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::string text(static_cast<size_t>(c.length), 'a');
        QDevDataEvent event(KXEvParamQuery, 1, 0, text.c_str(), nullptr);
        ASSERT_EQ(event.m_nLen, c.expected);
        // With n as the bound, the zeros are at n and n + 1, after the cut text, so the buffer
        // takes n + 2 bytes.
        EXPECT_EQ(event.m_pData[c.expected], 0);
        EXPECT_EQ(event.m_pData[c.expected + 1], 0);
        EXPECT_EQ(event.m_pData[c.expected - 1], 'a');
    }
}

TEST(DevDataEvent, BytesKeepTheirLengthEvenWithoutACopy)
{
    // The zeros inside the data would end a string comparison after the first byte, hence memcmp
    // over all 5.
    const char bytes[] = {1, 0, 2, 0, 3};
    QDevDataEvent copied(KXEvFaceAlarm, bytes, 5, kUser);
    ASSERT_NE(copied.m_pData, nullptr);
    EXPECT_EQ(std::memcmp(copied.m_pData, bytes, 5), 0);
    EXPECT_EQ(copied.m_pData[5], 0);
    EXPECT_EQ(copied.m_pData[6], 0);

    QDevDataEvent nullBytes(KXEvFaceAlarm, static_cast<const char *>(nullptr), 9, kUser);
    EXPECT_EQ(nullBytes.m_pData, nullptr);
    // The length stays 9 although there is no data: a receiver has to test the pointer, not the
    // length, before it reads.
    EXPECT_EQ(nullBytes.m_nLen, 9);
    QDevDataEvent zeroLength(KXEvFaceAlarm, bytes, 0, kUser);
    EXPECT_EQ(zeroLength.m_pData, nullptr);
    EXPECT_EQ(zeroLength.m_nLen, 0);
}

TEST(AlarmAndPictureEvents, CopyExactlyTheBytes)
{
    // Ten bytes above the bound, so m_nLen must come out as the bound and not as the size passed
    // in.
    std::string report(static_cast<size_t>(QAlaramEvent::kMaxReportBytes) + 10, 'r');
    QAlaramEvent alarm(KXEvBinaryAlarm, 191, report.data(), static_cast<int>(report.size()), kUser);
    EXPECT_EQ(alarm.m_nAlarmType, 191);
    EXPECT_EQ(alarm.m_nLen, QAlaramEvent::kMaxReportBytes);
    EXPECT_EQ(alarm.m_pData[alarm.m_nLen - 1], 'r');

    const char picture[] = "BM\x01\x02";
    QPicDataEvent pic(KXEvLivePicture, picture, 4, 77, kUser);
    EXPECT_EQ(pic.m_nLen, 4);
    EXPECT_EQ(std::memcmp(pic.m_pData, picture, 4), 0);
    EXPECT_EQ(pic.m_nValue, 77u);

    QLocalPbDataEvent local(KXEvLocalPbMonthSearch, 5, 0x3, kUser);
    // Ties the constant to the number 1047, so renumbering it shows up here.
    EXPECT_EQ(local.type(), kxEventType(1047));
    EXPECT_EQ(local.m_nValue1, 5u);
    EXPECT_EQ(local.m_nValue2, 3u);
}

TEST(NotifyUI, PostsToTheReceiverWithItselfAsUserPointer)
{
    EventSink sink;
    kxgroupTable::notifyUI(KXEvDbGroupChannel, KXDbOpBatchAdd, true, &sink, "7 \xc3\xa9");
    kxgroupTable::notifyUI(KXEvDbDevice, KXDbOpDelete, false, &sink, nullptr);
    kxgroupTable::notifyUI(KXEvDbDevice, KXDbOpDelete, false, nullptr, "ignored"); // nothing is built
    ASSERT_TRUE(sink.waitForEvents(2));
    // One more round of the event loop gives a surplus event the chance to arrive, which makes the
    // count of 2 below exact.
    QCoreApplication::processEvents();
    ASSERT_EQ(sink.events.size(), 2);
    EXPECT_EQ(sink.events[0].type, KXEvDbGroupChannel);
    EXPECT_EQ(sink.events[0].operation, KXDbOpBatchAdd);
    EXPECT_TRUE(sink.events[0].success);
    // Bytes c3 a9 are one character in UTF-8; this text is decoded as UTF-8, unlike the Latin-1
    // key of QDevDataEvent.
    EXPECT_EQ(sink.events[0].text, QString::fromUtf8("7 \xc3\xa9"));
    EXPECT_EQ(sink.events[0].user, &sink);
    EXPECT_EQ(sink.events[1].type, KXEvDbDevice);
    EXPECT_FALSE(sink.events[1].success);
    EXPECT_TRUE(sink.events[1].text.isEmpty());
}
