// The exception and video tamper forms against devsim: the exception the operator picks is the one whose
// entry the save changes (the device lists disk full and video loss the other way round from its table),
// and the tamper form's delay reaches its byte.
#include <gtest/gtest.h>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kEntries = 6;

} // namespace

class AlarmExceptionForms : public FormFixture
{
protected:
    QList<QByteArray> entries() { return elementsOf(517); }
    QString get(int number, const QString &element, const QString &key)
    {
        return store({QStringLiteral("get"), QString::number(number), element, key});
    }
    QString set(int number, const QString &element, const QString &key, const QString &value)
    {
        return store({QStringLiteral("set"), QString::number(number), element, key, value});
    }
};

// Picking an exception by its name edits the table entry of that exception and no other.
TEST_F(AlarmExceptionForms, ExceptionEditsReachTheEntryOfTheNamedException)
{
    struct Case
    {
        int position; // in the list
        const char *name;
        int entry; // in the device's table
    };
    const Case cases[] = {{0, "IDS_YC_KIND_DISK_FULL", 2}, {2, "IDS_YC_KIND_VIDEO_LOSS", 0},
                          {3, "IDS_YC_KIND_HOUSING", 3}};
    seed({517}, kEntries);
    for (int e = 0; e < kEntries; ++e) {
        ASSERT_EQ(set(517, QString::number(e), QStringLiteral("Enable"), QStringLiteral("0")), QString());
        ASSERT_EQ(set(517, QString::number(e), QStringLiteral("BuzzerMooTime"), QString::number(e % 5)), QString());
    }
    ASSERT_NO_FATAL_FAILURE(givenDevice(1, {"--devinfo", "169=04"}));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("alarm_yc")));

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QByteArray> before = entries();
        ASSERT_EQ(before.size(), kEntries);
        ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("Exception"), c.position));
        EXPECT_EQ(js(QStringLiteral("var s = document.getElementById('Exception_channel');"
                                    " s.options[s.selectedIndex].text"))
                      .toString(),
                  text(QString::fromLatin1(c.name)));
        EXPECT_EQ(shown(QStringLiteral("Exception_BuzzerMooTime")), QString::number(c.entry % 5));
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Exception_Enable"), QStringLiteral("1")));
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Exception_AlarmOutManager_2_item"), QStringLiteral("0")));
        EXPECT_EQ(save(QStringLiteral("Exception")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

        const QList<QByteArray> after = entries();
        ASSERT_EQ(after.size(), kEntries);
        EXPECT_EQ(get(517, QString::number(c.entry), QStringLiteral("Enable")), QStringLiteral("1"));
        EXPECT_EQ(quint8(after[c.entry][18]), 0);
        EXPECT_EQ(after[c.entry].mid(19).toHex(), before[c.entry].mid(19).toHex());
        for (int e = 0; e < kEntries; ++e) {
            if (e != c.entry) {
                EXPECT_EQ(after[e].toHex(), before[e].toHex()) << "entry " << e;
            }
        }
    }
}

// A device of one alarm output drives it by "Alarm output" alone: no output rows, and the save keeps the
// entry's output bytes.
TEST_F(AlarmExceptionForms, ExceptionFormOfOneOutputShowsNoOutputRows)
{
    seed({517}, kEntries);
    ASSERT_NO_FATAL_FAILURE(givenDevice(1, {"--devinfo", "169=01"}));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("alarm_yc")));
    EXPECT_EQ(shown(QStringLiteral("Exception_AlarmOutManager_0_item")), QStringLiteral("hidden"));
    EXPECT_EQ(shown(QStringLiteral("Exception_AlarmOut")), QString::number(quint8(entries()[2][12]) ? 1 : 0));
    const QList<QByteArray> before = entries();
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Exception_SendEmail"), QStringLiteral("0")));
    EXPECT_EQ(save(QStringLiteral("Exception")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    const QList<QByteArray> after = entries();
    ASSERT_EQ(after.size(), kEntries);
    EXPECT_EQ(after[2].mid(16, 16).toHex(), before[2].mid(16, 16).toHex());
    EXPECT_EQ(quint8(after[2][11]), 0);
}

TEST_F(AlarmExceptionForms, TamperFormSavesItsDelay)
{
    seed({582}, 1);
    ASSERT_EQ(set(582, QStringLiteral("main"), QStringLiteral("RecordDelayTime"), QStringLiteral("1")), QString());
    ASSERT_EQ(set(582, QStringLiteral("main"), QStringLiteral("EnableBlock"), QStringLiteral("0")), QString());
    ASSERT_NO_FATAL_FAILURE(givenDevice(1));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("alarm_block")));
    const QByteArray before = structOf(582);
    ASSERT_EQ(before.size(), 60);
    EXPECT_EQ(shown(QStringLiteral("Tamper_RecordDelayTime")), QStringLiteral("1"));
    EXPECT_EQ(shown(QStringLiteral("Tamper_EnableBlock")), QStringLiteral("0"));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Tamper_RecordDelayTime"), QStringLiteral("3")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Tamper_EnableBlock"), QStringLiteral("1")));
    EXPECT_EQ(save(QStringLiteral("Tamper")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    const QByteArray after = structOf(582);
    ASSERT_EQ(after.size(), 60);
    EXPECT_EQ(quint8(after[16]), 3);
    EXPECT_EQ(quint8(after[9]), 1);
    EXPECT_EQ(after.left(9).toHex(), before.left(9).toHex());
    EXPECT_EQ(after.mid(10, 6).toHex(), before.mid(10, 6).toHex());
    EXPECT_EQ(after.mid(17).toHex(), before.mid(17).toHex());
}

// Every text of the forms is one the language file knows, and reads on the white skin.
TEST_F(AlarmExceptionForms, FormsOpenWithTheirTextsKnown)
{
    seed({517, 582}, kEntries);
    ASSERT_NO_FATAL_FAILURE(givenDevice(1, {"--devinfo", "169=04"}));
    for (const char *pageId : {"alarm_yc", "alarm_block"}) {
        SCOPED_TRACE(pageId);
        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(pageId)));
        EXPECT_EQ(unknownTexts(), QString());
        int checked = 0;
        EXPECT_EQ(illegibleTexts(&checked), QStringList());
        EXPECT_GE(checked, 5);
    }
}
