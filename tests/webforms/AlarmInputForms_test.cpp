// The alarm input form against devsim: the operator's linkage ticks reach the input's element, the
// recorded channels as bits of the device's mask, and what the form does not show goes back as stored.
#include <gtest/gtest.h>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 3;
constexpr int kInputs = 3;

} // namespace

class AlarmInputForms : public FormFixture
{
};

TEST_F(AlarmInputForms, LinkageTicksReachTheInputsElement)
{
    constexpr int kInput = 1;
    seed({518}, kInputs);
    // Four alarm outputs, three inputs.
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--devinfo", "168=03", "--devinfo", "169=04"}));
    const QList<QByteArray> before = elementsOf(518);
    ASSERT_EQ(before.size(), kInputs);
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("alarm_io")));
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("AlarmIO"), kInput));

    const QByteArray &e = before[kInput];
    const quint32 mask =
        quint8(e[12]) | quint8(e[13]) << 8 | quint8(e[14]) << 16 | quint32(quint8(e[15])) << 24;
    EXPECT_EQ(shown(QStringLiteral("AlarmIO_RecordBox_1")), QString::number((mask >> 1) & 1));
    EXPECT_EQ(shown(QStringLiteral("AlarmIO_RecordBox_3")), QStringLiteral("hidden")) << "three channels";
    EXPECT_EQ(shown(QStringLiteral("AlarmIO_AlarmOutManager_3")),
              QString::number(quint8(e[23]) != 0 ? 1 : 0));
    EXPECT_EQ(shown(QStringLiteral("AlarmIO_AlarmOutManager_4")), QStringLiteral("hidden")) << "four outputs";

    const bool outputOn = quint8(e[20]) != 0, channelOn = (mask >> 1) & 1;
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("AlarmIO_AlarmOutManager_0"), outputOn ? "0" : "1"));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("AlarmIO_RecordBox_1"), channelOn ? "0" : "1"));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("AlarmIO_IoAlarmSet"), QStringLiteral("2")));
    EXPECT_EQ(save(QStringLiteral("AlarmIO")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    const QList<QByteArray> after = elementsOf(518);
    ASSERT_EQ(after.size(), kInputs);
    QByteArray expected = e;
    expected[20] = char(outputOn ? 0 : 1);
    const quint32 newMask = mask ^ 2u;
    for (int b = 0; b < 4; ++b)
        expected[12 + b] = char(newMask >> (8 * b));
    expected[8] = 2;
    EXPECT_EQ(after[kInput].toHex(), expected.toHex());
    for (int i : {0, 2})
        EXPECT_EQ(after[i].toHex(), before[i].toHex()) << "input " << i;
}

// A single output is driven by "Alarm output" alone: no row of its own, and its byte kept by the save.
TEST_F(AlarmInputForms, SingleOutputHasNoRowAndKeepsItsByte)
{
    seed({518}, kInputs);
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--devinfo", "168=03", "--devinfo", "169=01"}));
    const QList<QByteArray> before = elementsOf(518);
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("alarm_io")));
    EXPECT_EQ(shown(QStringLiteral("AlarmIO_AlarmOutManager_0")), QStringLiteral("hidden"));
    EXPECT_EQ(unknownTexts(), QString());
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("AlarmIO_AlarmOut"), QStringLiteral("1")));
    EXPECT_EQ(save(QStringLiteral("AlarmIO")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    const QList<QByteArray> after = elementsOf(518);
    ASSERT_EQ(after.size(), kInputs);
    QByteArray expected = before[0];
    expected[9] = 1;
    EXPECT_EQ(after[0].toHex(), expected.toHex());
}
