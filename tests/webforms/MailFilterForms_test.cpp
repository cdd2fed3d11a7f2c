// The e-mail and address filter forms against devsim: the mail test runs on the device with what the form
// shows and says how it went; the stored password never reaches the page; a range added to the address
// filter reaches the store.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "FormFixture.h"

using namespace kxtest;

namespace {

// The mail and filter settings are stored under "main" rather than by channel, so this number
// matters only for seeding and starting the device.
constexpr int kChannels = 2;

} // namespace

// The helpers cover both ends of a mail test: mailTestAnswers() plants the device's reply in the
// store file before the device is started, and lastMailTest() reads back what the form made the
// client send. get() and put() address the settings that exist once for the whole device.
class MailFilterForms : public FormFixture
{
protected:
    QString get(int number, const QString &key)
    {
        return store({QStringLiteral("get"), QString::number(number), QStringLiteral("main"), key});
    }
    void put(int number, const QString &key, const QString &value)
    {
        ASSERT_EQ(store({QStringLiteral("set"), QString::number(number), QStringLiteral("main"), key, value}),
                  QString());
    }
    /** What devsim answers a mail test: the result code and its message. */
    void mailTestAnswers(qint32 code)
    {
        // The file is read whole, changed in one entry and written back, so whatever was seeded
        // earlier stays. Call this after the seeding and before givenDevice(), as the test below
        // does.
        QFile file(dev.path(QStringLiteral("store.json")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        // QFile refuses to open a file that is already open, so it is closed before it is opened
        // again for writing.
        file.close();
        // The code goes first as four bytes, lowest byte first, then the message. Code 13 gives 0d
        // 00 00 00 followed by the eight letters of "answered", stored as hex text.
        QByteArray answer(4, 0);
        for (int i = 0; i < 4; ++i)
            answer[i] = char(quint32(code) >> (8 * i));
        answer += "answered";
        // toObject() returns a copy, so the changed object has to be put back into the root. If
        // there is no "raw" yet, the copy is empty and the entry is created.
        QJsonObject raw = root.value(QStringLiteral("raw")).toObject();
        raw.insert(QStringLiteral("301/0"), QString::fromLatin1(answer.toHex()));
        root.insert(QStringLiteral("raw"), raw);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(root).toJson());
    }
    /** Script that clicks the element as the operator does. */
    static QString clickScript(const QString &id)
    {
        // The event bubbles and can be cancelled, so handlers on the element and on its ancestors
        // both see it. The id is pasted between single quotes and must not contain one; an id that
        // is not on the page makes the script throw.
        return QStringLiteral("(function (el) { var e = document.createEvent('MouseEvents');"
                              " e.initMouseEvent('click', true, true, window, 1, 0, 0, 0, 0, false, false, false, false, 0, null);"
                              " el.dispatchEvent(e); })(document.getElementById('%1'))")
            .arg(id);
    }
    /** The payload of the last mail test the device received. */
    QByteArray lastMailTest()
    {
        // The payload is the hex text after the last space of a request line. With no request the
        // result is empty, which the caller's size check reports, instead of last() being called
        // on an empty list.
        const QStringList lines = dev.requests(301);
        return lines.isEmpty() ? QByteArray() : QByteArray::fromHex(lines.last().section(QLatin1Char(' '), -1).toLatin1());
    }
};

// The test button runs the device's mail test with the form's server, receivers and, while the operator has
// typed none, the stored password; the device's answer picks the text shown.
struct MailTestCase
{
    qint32 code;
    // The key of the expected text in the language file, not the text itself.
    const char *shown;
};

// gtest finds this by the argument's type, so it must stay in the same namespace as MailTestCase.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const MailTestCase &c, std::ostream *out)
{
    *out << "result " << c.code;
}

// A class of its own keeps the parameter away from the plain TEST_F tests, which use
// MailFilterForms directly.
class MailTest : public MailFilterForms, public ::testing::WithParamInterface<MailTestCase>
{
};

TEST_P(MailTest, RunsOnTheDeviceAndShowsItsAnswer)
{
    ASSERT_NO_FATAL_FAILURE(seed({514}, kChannels));
    ASSERT_NO_FATAL_FAILURE(put(514, QStringLiteral("SendEmailPW"), QStringLiteral("Stored-Pass-1")));
    ASSERT_NO_FATAL_FAILURE(put(514, QStringLiteral("SMTP"), QStringLiteral("smtp.example.org")));
    ASSERT_NO_FATAL_FAILURE(mailTestAnswers(GetParam().code));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("net_email")));
    EXPECT_EQ(shown(QStringLiteral("Email_SMTP")), QStringLiteral("smtp.example.org"));
    // indexOf gives -1 when the text is nowhere in the markup.
    EXPECT_EQ(js(QStringLiteral("document.body.innerHTML.indexOf('Stored-Pass-1')")).toInt(), -1);
    EXPECT_EQ(js(QStringLiteral("document.getElementById('Email_SendEmailPW').type")).toString(),
              QStringLiteral("password"));
    // The receiver is typed but not saved, so finding it in the payload below shows that the test
    // runs with the form's values, not the stored ones.
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Email_RecvEmail_0"), QStringLiteral("guard@example.org")));
    EXPECT_EQ(answered(clickScript(QStringLiteral("Email_test"))), text(QLatin1String(GetParam().shown)));
    const QByteArray sent = lastMailTest();
    // The checks below read fixed places: the server at 4, the first receiver at 76, the password
    // at 112. A payload of another size would make them meaningless, so the test stops here.
    ASSERT_EQ(sent.size(), 308);
    // The length is given because a QByteArray made from a plain literal ends at the first zero
    // byte. The 16 characters of the server plus the terminator make 17, so a missing terminator
    // fails too.
    EXPECT_EQ(sent.mid(4, 17), QByteArray("smtp.example.org\0", 17));
    EXPECT_EQ(sent.mid(76, 18), QByteArray("guard@example.org\0", 18));
    EXPECT_EQ(sent.mid(112, 14), QByteArray("Stored-Pass-1\0", 14));
}

// 0 is success, 13 a code with its own text, and 77 one that ends in the text for unknown results.
INSTANTIATE_TEST_SUITE_P(Answers, MailTest,
                         ::testing::Values(MailTestCase{0, "IDS_EMAILTEST_OK"}, MailTestCase{13, "IDS_EMAILTEST_AUTH"},
                                           MailTestCase{77, "IDS_EMAILTEST_UNKNOWN"}),
                         [](const ::testing::TestParamInfo<MailTestCase> &info) {
                             // gtest allows only letters, digits and underscores in these names
                             // and wants each name once, so a negative or repeated code would need
                             // another scheme.
                             return "Code" + std::to_string(info.param.code);
                         });

// The form's save leaves the stored password alone unless the operator typed a new one.
TEST_F(MailFilterForms, MailFormKeepsThePasswordUntilANewOneIsTyped)
{
    ASSERT_NO_FATAL_FAILURE(seed({514}, kChannels));
    ASSERT_NO_FATAL_FAILURE(put(514, QStringLiteral("SendEmailPW"), QStringLiteral("Stored-Pass-2")));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("net_email")));
    // Another field is changed so that the save has an effect to check: the new port in the store
    // proves that the password was kept by a save that really took place.
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Email_Port"), QStringLiteral("587")));
    EXPECT_EQ(save(QStringLiteral("Email")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(get(514, QStringLiteral("Port")), QStringLiteral("587"));
    EXPECT_EQ(get(514, QStringLiteral("SendEmailPW")), QStringLiteral("Stored-Pass-2"));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Email_SendEmailPW"), QStringLiteral("Typed-Pass")));
    EXPECT_EQ(save(QStringLiteral("Email")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(get(514, QStringLiteral("SendEmailPW")), QStringLiteral("Typed-Pass"));
}

// A range typed into the address filter goes into the list in force and, saved, into the store; a range
// the device could not take is refused in the form.
TEST_F(MailFilterForms, AddressFilterAddsARange)
{
    ASSERT_NO_FATAL_FAILURE(seed({863}, kChannels));
    ASSERT_NO_FATAL_FAILURE(put(863, QStringLiteral("ChooseIPFilter"), QStringLiteral("1")));
    // Both lists are emptied so that the first added range becomes row 0 and the counts after the
    // save come from this test alone.
    ASSERT_NO_FATAL_FAILURE(put(863, QStringLiteral("BlacklistCount"), QStringLiteral("0")));
    ASSERT_NO_FATAL_FAILURE(put(863, QStringLiteral("WhitelistCount"), QStringLiteral("0")));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("IPFilter_list")));
    EXPECT_EQ(shown(QStringLiteral("IPFilter_range_0")), QStringLiteral("missing"));

    struct Bad
    {
        const char *start, *end;
    };
    // One case for each reason to refuse: end before start, IPv4 mixed with IPv6, a part above
    // 255, and "::" used twice. The last two leave the end empty, so the fault lies in the start
    // alone.
    const Bad bad[] = {{"10.0.0.9", "10.0.0.1"}, {"10.0.0.1", "2001:db8::1"}, {"10.0.0.256", ""}, {"2001:db8::1::2", ""}};
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.start);
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("IPFilter_start"), QLatin1String(b.start)));
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("IPFilter_end"), QLatin1String(b.end)));
        EXPECT_EQ(answered(clickScript(QStringLiteral("IPFilter_add"))),
                  text(QStringLiteral("IDS_IPFILTER_BAD_RANGE")));
    }
    const QStringList good[] = {{QStringLiteral("192.168.5.1"), QStringLiteral("192.168.5.40")},
                                {QStringLiteral("2001:db8::10"), QStringLiteral("2001:db8::ff:0")}};
    for (const QStringList &r : good) {
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("IPFilter_start"), r[0]));
        ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("IPFilter_end"), r[1]));
        ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("IPFilter_add")));
    }
    EXPECT_EQ(shown(QStringLiteral("IPFilter_range_0_start")), QStringLiteral("192.168.5.1"));
    EXPECT_EQ(shown(QStringLiteral("IPFilter_range_1_end")), QStringLiteral("2001:db8::ff:0"));
    EXPECT_EQ(save(QStringLiteral("IPFilter")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    EXPECT_EQ(get(863, QStringLiteral("BlacklistCount")), QStringLiteral("2"));
    EXPECT_EQ(get(863, QStringLiteral("WhitelistCount")), QStringLiteral("0"));
    // The structure is read straight from the store file because the counts say nothing about how
    // an address is laid out in bytes.
    QFile file(dev.path(QStringLiteral("store.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray raw = QByteArray::fromHex(QJsonDocument::fromJson(file.readAll())
                                                   .object()[QStringLiteral("params")]
                                                   .toObject()[QStringLiteral("863")]
                                                   .toObject()[QStringLiteral("struct")]
                                                   .toString()
                                                   .toLatin1());
    ASSERT_EQ(raw.size(), 5136);
    // The ranges begin at byte 16 and take 40 bytes each, so the second begins at 56. Within a
    // range the start is at 0, the end at 16 and the address kind at 32: 0 for IPv4, 1 for IPv6.
    const int first = 16, second = 16 + 40;
    EXPECT_EQ(raw.mid(first, 4), QByteArray("\xc0\xa8\x05\x01", 4));
    EXPECT_EQ(raw.mid(first + 16, 4), QByteArray("\xc0\xa8\x05\x28", 4));
    EXPECT_EQ(int(raw[first + 32]), 0);
    EXPECT_EQ(raw.mid(second, 16), QByteArray::fromHex("20010db8000000000000000000000010"));
    // Written out, 2001:db8::ff:0 has the groups 2001, 0db8, four of zero, 00ff and 0000.
    EXPECT_EQ(raw.mid(second + 16, 16), QByteArray::fromHex("20010db8000000000000000000ff0000"));
    EXPECT_EQ(int(raw[second + 32]), 1);

    // Deleting the first range moves the second up.
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("IPFilter_delete_0")));
    EXPECT_EQ(shown(QStringLiteral("IPFilter_range_0_start")), QStringLiteral("2001:db8::10"));
    EXPECT_EQ(shown(QStringLiteral("IPFilter_range_1")), QStringLiteral("missing"));
    EXPECT_EQ(save(QStringLiteral("IPFilter")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(get(863, QStringLiteral("BlacklistCount")), QStringLiteral("1"));
}

// Every text of the three forms is in the language file.
TEST_F(MailFilterForms, TextsAreKnown)
{
    ASSERT_NO_FATAL_FAILURE(seed({514, 863}, kChannels));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    for (const char *page : {"net_email", "email_jh", "IPFilter_list"}) {
        SCOPED_TRACE(page);
        ASSERT_NO_FATAL_FAILURE(openForm(QString::fromLatin1(page)));
        // Looks for the mark "key:" in the visible texts and joins all hits, so one failure names
        // every text at once. An element that holds a marked one is listed too, as textContent
        // includes its children.
        const QString missing = js(QStringLiteral(
                                       "(function () { var out = []; var els = document.querySelectorAll('#content [data-lg],"
                                       " #content option, #content td, #content th');"
                                       " for (var i = 0; i < els.length; ++i) { var t = els[i].textContent;"
                                       "  if (t.indexOf('key:') >= 0) out.push(t); }"
                                       " return out.join(' | '); })()"))
                                    .toString();
        EXPECT_EQ(missing, QString());
    }
}
