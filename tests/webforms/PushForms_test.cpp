// The report server form (report_server) and the push form (push_set) against devsim, through the real page:
// what they show is the store's, and a save changes the edited field's bytes and nothing else, the push
// masks the form does not show included.
#include <gtest/gtest.h>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 2;

QByteArray without(const QByteArray &a, int from, int to)
{
    return a.left(from) + a.mid(to);
}

} // namespace

class PushForms : public FormFixture
{
protected:
    QString get(int number, const QString &key)
    {
        return store({QStringLiteral("get"), QString::number(number), QStringLiteral("main"), key});
    }
    void put(int number, const QString &key, const QString &value)
    {
        ASSERT_EQ(store({QStringLiteral("set"), QString::number(number), QStringLiteral("main"), key, value}),
                  QString())
            << "setting " << key.toStdString();
    }
};

TEST_F(PushForms, EditsReachTheirFieldAlone)
{
    struct Case
    {
        const char *pageId;
        const char *prefix;
        int number;
        const char *key; // in the store; the control is <prefix>_<key>
        int offset, width;
        const char *start; // put before the device starts; null: as the case before left it
        const char *shown;
        const char *edited;
    };
    const Case cases[] = {
        {"report_server", "Report", 810, "ReportIpAddr1", 4, 64, "reports.example.test",
         "reports.example.test", "203.0.113.9"},
        {"report_server", "Report", 810, "Port2", 136, 4, "7071", "7071", "9000"},
        {"report_server", "Report", 810, "ReportPeriod", 148, 1, "10", "10", "30"},
        {"report_server", "Report", 810, "EnableReport", 149, 1, "0", "0", "1"},
        {"push_set", "Push", 728, "hddPush", 11, 1, "0", "0", "1"},
        {"push_set", "Push", 728, "intellect", 10, 1, "1", "1", "0"},
    };
    ASSERT_NO_FATAL_FAILURE(seed({810, 728}, kChannels));
    for (const Case &c : cases) {
        if (c.start) {
            ASSERT_NO_FATAL_FAILURE(put(c.number, QString::fromLatin1(c.key), QString::fromLatin1(c.start)));
        }
    }
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--devinfo", "188=01000000"}));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pageId) + " " + c.key + " -> \"" + c.edited + "\"");
        const QString prefix = QString::fromLatin1(c.prefix);
        const QString control = prefix + '_' + QString::fromLatin1(c.key);
        const QByteArray before = structOf(c.number);
        ASSERT_FALSE(before.isEmpty());

        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(c.pageId)));
        EXPECT_EQ(shown(control), QString::fromLatin1(c.shown));
        ASSERT_NO_FATAL_FAILURE(edit(control, QString::fromLatin1(c.edited)));
        EXPECT_EQ(save(prefix), text(QStringLiteral("IDS_SAVE_SUCCESS")));

        const QByteArray after = structOf(c.number);
        EXPECT_EQ(get(c.number, QString::fromLatin1(c.key)), QString::fromLatin1(c.edited));
        QByteArray kept = without(before, c.offset, c.offset + c.width);
        QByteArray now = without(after, c.offset, c.offset + c.width);
        if (c.number == 728) {
            // The push block is rebuilt by every save: only the bytes no key covers go as zeros.
            for (const auto &span :
                 {std::make_pair(4, 6), std::make_pair(16, 60), std::make_pair(268, 352)}) {
                const int at = span.first - (span.first > c.offset ? c.width : 0);
                EXPECT_EQ(now.mid(at, span.second), QByteArray(span.second, '\0'));
                kept.replace(at, span.second, QByteArray(span.second, '\0'));
            }
        }
        EXPECT_EQ(now, kept) << "bytes beyond the edited field changed";
    }
}

// Each report type the device offers is a box of its bit; a type it does not offer is not shown and its bit
// stays, as do the bits past the ten types.
TEST_F(PushForms, ReportTypesAreBoxesOfTheirBits)
{
    ASSERT_NO_FATAL_FAILURE(seed({810}, kChannels));
    ASSERT_NO_FATAL_FAILURE(put(810, QStringLiteral("ReportTypeMask"), QStringLiteral("511")));
    const uint32_t beyond = 0x80000000u | 1u << 9;
    ASSERT_NO_FATAL_FAILURE(put(810, QStringLiteral("ReportType"), QString::number(beyond | 5u)));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--devinfo", "188=01000000"}));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("report_server")));
    EXPECT_EQ(shown(QStringLiteral("Report_ReportTypeOn_0")), QStringLiteral("1")) << "online status";
    EXPECT_EQ(shown(QStringLiteral("Report_ReportTypeOn_1")), QStringLiteral("0"));
    EXPECT_EQ(shown(QStringLiteral("Report_ReportTypeOn_2")), QStringLiteral("1")) << "record status";
    EXPECT_EQ(shown(QStringLiteral("Report_ReportTypeOn_9")), QStringLiteral("hidden")) << "not offered";

    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Report_ReportTypeOn_0"), QStringLiteral("0")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Report_ReportTypeOn_1"), QStringLiteral("1")));
    EXPECT_EQ(save(QStringLiteral("Report")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(get(810, QStringLiteral("ReportType")), QString::number(beyond | 6u));
    EXPECT_EQ(get(810, QStringLiteral("ReportTypeMask")), QStringLiteral("511"));

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("report_server")));
    EXPECT_EQ(shown(QStringLiteral("Report_ReportTypeOn_1")), QStringLiteral("1")) << "the saved type shows";
}
