// The disk and cloud forms against devsim: the disk list shows the store's sizes, formats and tests a
// network disk through the device's one-shot requests, and saves only its two switches; the cloud forms
// save what the operator edits and never show or overwrite a stored key, secret, password or token.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FormFixture.h"

using namespace kxtest;

namespace {

// Two channels would do for most checks; with three, the channel cloud test edits the last one
// (index 2) and still has two untouched neighbours to compare.
constexpr int kChannels = 3;
// The login word at 228: cloud storage on (bit 15) and its page kind in bits 17-20.
const char kNormalCloud[] = "228=00800600"; // kind 3
// The digits are the bytes in memory order, lowest first: 00 80 08 00 reads as 0x00088000, which
// has bit 15 set and gives 4 when shifted right by 17. The constant above reads as 0x00068000 and
// gives 3 in the same way.
const char kChannelCloud[] = "228=00800800"; // kind 4

// Text that does not parse as a JSON object gives an empty object, not an error, so a caller sees
// the trouble only as missing fields.
QJsonObject parsedObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

// The helpers work on both sides of a save: put and storeAnswers prepare the store, decoded takes
// snapshots of it, jsonRequests reads what the device was asked, and clicked and pageShows look at
// the page. The tests fill the store first, then start the device, then open the form.
class StorageForms : public FormFixture
{
protected:
    QString get(int number, const QString &element, const QString &key)
    {
        return store({QStringLiteral("get"), QString::number(number), element, key});
    }
    // A fatal assertion leaves only this helper, not the test that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE to stop there. An empty answer from the store tool counts as
    // success.
    void put(int number, const QString &element, const QString &key, const QString &value)
    {
        ASSERT_EQ(store({QStringLiteral("set"), QString::number(number), element, key, value}), QString())
            << number << " " << key.toStdString();
    }
    // The element is "main" for the part the whole block shares, or an index such as "0" for one
    // disk or channel. Tests take this snapshot before and after a save and compare the two.
    QJsonObject decoded(int number, const QString &element)
    {
        return parsedObject(store({QStringLiteral("decode"), QString::number(number), element}));
    }
    /** Adds the device's answers to one-shot JSON requests (by their msgType) to the seeded store. */
    void storeAnswers(const QJsonObject &answers)
    {
        QFile file(dev.path(QStringLiteral("store.json")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        // The same QFile is opened again below for writing, and open fails on a file that is still
        // open.
        file.close();
        // This is a copy of the nested object, so the inserts below do not reach root until pages
        // is put back into it. An answer whose msgType is already a key replaces the old entry.
        QJsonObject pages = root.value(QStringLiteral("pages")).toObject();
        for (auto it = answers.begin(); it != answers.end(); ++it)
            pages.insert(it.key(), it.value());
        root.insert(QStringLiteral("pages"), pages);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Nothing closes the file by hand here: the QFile destructor flushes and closes it on
        // return, so the store is complete once the helper is done.
        file.write(QJsonDocument(root).toJson());
    }
    /** The JSON requests the device received whose msgType is type, in order. */
    QList<QJsonObject> jsonRequests(const QString &type)
    {
        QList<QJsonObject> out;
        for (const QString &line : dev.requests(429)) {
            // The first two space-separated fields of a logged line are skipped and the rest is
            // decoded as hex.
            const QByteArray payload = QByteArray::fromHex(line.section(QLatin1Char(' '), 2).toLatin1());
            // Bytes may stand before the JSON text, so parsing starts at the first brace. Without
            // a brace the whole payload is parsed, gives an empty object, and matches no named
            // type.
            const int start = payload.indexOf('{');
            const QJsonObject request = parsedObject(QString::fromUtf8(payload.mid(start < 0 ? 0 : start)));
            if (request.value(QStringLiteral("msgType")).toString() == type)
                out.append(request);
        }
        return out;
    }
    /** The pop-up's text after a click on the element. */
    QString clicked(const QString &id)
    {
        // The id goes into a single-quoted script string as it is, so it must not contain a quote
        // or a backslash. Use this only for clicks that end in a pop-up; a click that opens a
        // confirmation goes through click instead.
        return answered(QStringLiteral("document.getElementById('%1').click()").arg(id));
    }
    bool pageShows(const QString &secret)
    {
        // innerHTML does not carry the current value of an input, only its markup, so the live
        // values are appended before the search. Without them a secret that a script put into a
        // field would be missed. The secret is pasted into a quoted string, so it must hold no
        // quote or backslash.
        const QString script = QStringLiteral("(function () { var all = document.documentElement.innerHTML;"
                                              " var inputs = document.querySelectorAll('input');"
                                              " for (var i = 0; i < inputs.length; ++i) all += inputs[i].value;"
                                              " return all.indexOf('%1') >= 0; })()")
                                   .arg(secret);
        return js(script).toBool();
    }
};

// The format request must wait for the operator's consent, while the network test goes out at
// once. Both are checked by what the device received as well as by the pop-up.
TEST_F(StorageForms, DiskListShowsSizesFormatsAndTestsANetworkDisk)
{
    // The count here is the number of disks, stored as elements "0" and "1"; it has nothing to do
    // with kChannels.
    seed({503}, 2);
    struct Disk
    {
        // Sizes go through two divisions by 1024: 2147483648 becomes 2097152 and then 2048.00 GB,
        // and 976762584 ends as 931.51 GB. The first disk has hours and no minutes, the second
        // minutes and no hours, so each unit of the time text is covered.
        const char *total, *free, *hours, *minutes;
        const char *shownTotal, *shownFree, *shownTime;
    };
    // The device counts in KiB: the page gets them 1024 times smaller, the form shows gigabytes.
    const Disk disks[] = {
        {"2147483648", "1073741824", "120", "0", "2048.00 GB", "1024.00 GB", "120 hours"},
        {"976762584", "0", "0", "30", "931.51 GB", "0.00 GB", "30 minutes"},
    };
    for (int i = 0; i < 2; ++i) {
        const QString element = QString::number(i);
        ASSERT_NO_FATAL_FAILURE(put(503, element, QStringLiteral("HddTotalSize"), QString::fromLatin1(disks[i].total)));
        ASSERT_NO_FATAL_FAILURE(put(503, element, QStringLiteral("HddFreeSize"), QString::fromLatin1(disks[i].free)));
        ASSERT_NO_FATAL_FAILURE(put(503, element, QStringLiteral("HddFreeRecord"), QString::fromLatin1(disks[i].hours)));
        ASSERT_NO_FATAL_FAILURE(
            put(503, element, QStringLiteral("HddFreeRecord_Min"), QString::fromLatin1(disks[i].minutes)));
        // The stored number counts from 0 and the form shows it from 1, so element 1 must read as
        // disk 2.
        ASSERT_NO_FATAL_FAILURE(put(503, element, QStringLiteral("HddNo"), element));
    }
    // One answer succeeds and the other fails, to cover both pop-ups. The reason carries markup on
    // purpose: if the page rendered it, the tags would vanish from the text and the comparison
    // would fail.
    ASSERT_NO_FATAL_FAILURE(storeAnswers(
        {{QStringLiteral("HDD_FormatHdd"), QJsonObject{{QStringLiteral("result"), QStringLiteral("success")}}},
         {QStringLiteral("HDD_TestNetHdd"), QJsonObject{{QStringLiteral("result"), QStringLiteral("failed")},
                                                        {QStringLiteral("reason"), QStringLiteral("<b>offline</b>")}}}}));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("sysinf_hdd")));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown(QStringLiteral("Hdd_total_%1").arg(i)), QString::fromLatin1(disks[i].shownTotal));
        EXPECT_EQ(shown(QStringLiteral("Hdd_free_%1").arg(i)), QString::fromLatin1(disks[i].shownFree));
        EXPECT_EQ(shown(QStringLiteral("Hdd_time_%1").arg(i)), QString::fromLatin1(disks[i].shownTime));
        EXPECT_EQ(shown(QStringLiteral("Hdd_no_%1").arg(i)), QString::number(i + 1));
    }

    // Nothing ticked: nothing is asked.
    EXPECT_EQ(clicked(QStringLiteral("Hdd_format")), text(QStringLiteral("IDS_HDD_PICK_ONE")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Hdd_pick_1"), QStringLiteral("1")));
    // This click opens the confirmation and no pop-up, so the test then looks for the question
    // itself, and for the absence of any request, before it agrees.
    ASSERT_NO_FATAL_FAILURE(click(QStringLiteral("Hdd_format")));
    ASSERT_EQ(shown(QStringLiteral("Hdd_confirm_text")), text(QStringLiteral("IDS_HDD_FORMAT_ASK")));
    EXPECT_TRUE(jsonRequests(QStringLiteral("HDD_FormatHdd")).isEmpty()) << "asked before the operator agreed";
    EXPECT_EQ(clicked(QStringLiteral("Hdd_confirm_ok")), text(QStringLiteral("IDS_HDD_FORMAT_OK")));
    const QList<QJsonObject> formats = jsonRequests(QStringLiteral("HDD_FormatHdd"));
    // This is fatal because the next line indexes the list; it also catches a format sent twice.
    ASSERT_EQ(formats.size(), 1);
    // Each disk is one bit at its index: only index 1 is ticked, so the bitmap is 1 << 1 = 2. Disk
    // 0 would add 1.
    EXPECT_EQ(formats[0].value(QStringLiteral("data")).toObject().value(QStringLiteral("HddBitmap")).toInt(), 2)
        << "disk 1 alone";

    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Hdd_netIp"), QStringLiteral("10.0.0.5")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Hdd_netPath"), QStringLiteral("/rec")));
    // The device's reason is shown as the text it is.
    EXPECT_EQ(clicked(QStringLiteral("Hdd_netTest")),
              text(QStringLiteral("IDS_HDD_NET_FAILED")) + QStringLiteral(": <b>offline</b>"));
    const QList<QJsonObject> tests = jsonRequests(QStringLiteral("HDD_TestNetHdd"));
    ASSERT_EQ(tests.size(), 1);
    // The whole data object is compared, so an extra or renamed field fails as well as a wrong
    // value.
    EXPECT_EQ(tests[0].value(QStringLiteral("data")).toObject(),
              (QJsonObject{{QStringLiteral("IpAddr"), QStringLiteral("10.0.0.5")},
                           {QStringLiteral("Path"), QStringLiteral("/rec")}}));
}

// The save sends the overwrite policy and the eSATA switch; the disks stay as the device holds them.
TEST_F(StorageForms, DiskSaveWritesOnlyTheSwitches)
{
    seed({503}, 2);
    // Three named policies; the other lines of the list are empty.
    QJsonArray policies{QStringLiteral("Off"), QStringLiteral("Auto"), QStringLiteral("7 days")};
    // The list is filled to 24 entries, three named and 21 empty, so the option count checked
    // later shows that the form drops the empty ones.
    while (policies.size() < 24)
        policies.append(QString());
    ASSERT_NO_FATAL_FAILURE(put(503, QStringLiteral("main"), QStringLiteral("OverWriteList"),
                                QString::fromUtf8(QJsonDocument(policies).toJson(QJsonDocument::Compact))));
    // The policy is an index into the list: it starts at 1, "Auto", and the edit below moves it to
    // 2, "7 days". Both switches start at values that differ from the edited ones, so a save that
    // did nothing would be noticed.
    ASSERT_NO_FATAL_FAILURE(put(503, QStringLiteral("main"), QStringLiteral("OverWrite"), QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(put(503, QStringLiteral("main"), QStringLiteral("ESataRecEnable"), QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    const QJsonObject mainBefore = decoded(503, QStringLiteral("main"));
    const QJsonObject disk0 = decoded(503, QStringLiteral("0")), disk1 = decoded(503, QStringLiteral("1"));

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("sysinf_hdd")));
    EXPECT_EQ(shown(QStringLiteral("Hdd_OverWrite")), QStringLiteral("1"));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('Hdd_OverWrite').options.length")).toInt(), 3)
        << "the device's named policies only";
    EXPECT_EQ(shown(QStringLiteral("Hdd_ESataRecEnable")), QStringLiteral("1"));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Hdd_OverWrite"), QStringLiteral("2")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("Hdd_ESataRecEnable"), QStringLiteral("0")));
    EXPECT_EQ(clicked(QStringLiteral("Hdd_save")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    QJsonObject mainAfter = decoded(503, QStringLiteral("main"));
    EXPECT_EQ(mainAfter.value(QStringLiteral("OverWrite")).toInt(), 2);
    EXPECT_EQ(mainAfter.value(QStringLiteral("ESataRecEnable")).toInt(), 0);
    QJsonObject mainWas = mainBefore;
    // The two edited fields are taken out of both snapshots after their values were checked;
    // whatever is left must be equal, which covers fields this test does not name.
    for (const char *key : {"OverWrite", "ESataRecEnable"}) {
        mainWas.remove(QLatin1String(key));
        mainAfter.remove(QLatin1String(key));
    }
    EXPECT_EQ(mainAfter, mainWas);
    EXPECT_EQ(decoded(503, QStringLiteral("0")), disk0);
    EXPECT_EQ(decoded(503, QStringLiteral("1")), disk1);
}

// The upload form and its mail account: the stored secrets never reach the page, an edit of other fields
// keeps them, and a secret typed anew replaces the stored one alone.
TEST_F(StorageForms, CloudUploadFormsSaveAndKeepSecrets)
{
    // No numbered elements are needed: both blocks are read and written through "main" alone.
    seed({563, 564}, 0);
    const QString storedKey = QStringLiteral("AKIA-stored-key");
    const QString storedPassword = QStringLiteral("mail-stored-pw");
    ASSERT_NO_FATAL_FAILURE(put(563, QStringLiteral("main"), QStringLiteral("key_0"), storedKey));
    ASSERT_NO_FATAL_FAILURE(put(564, QStringLiteral("main"), QStringLiteral("SendEmailPW"), storedPassword));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--devinfo", kNormalCloud}));
    const QJsonObject before = decoded(563, QStringLiteral("main"));

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("NormalClo_Sto")));
    // The page's own entry and the group around it are both checked, since either one being hidden
    // would keep the operator from the page.
    EXPECT_EQ(js(QStringLiteral("hasClass(document.getElementById('NormalClo_Sto'), 'hidden') ||"
                                " hasClass(document.getElementById('NormalCloud'), 'hidden')"))
                  .toBool(),
              false)
        << "the menu offers the page to this device";
    EXPECT_FALSE(pageShows(storedKey));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('CloSto_key_0').type")).toString(), QStringLiteral("password"));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("CloSto_DriveName"), QStringLiteral("vault")));
    // The new secret goes into slot 1 while the stored key sits in slot 0, so the save has to
    // write one and leave the other.
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("CloSto_secret_1"), QStringLiteral("n3w-secret")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("CloSto_Enable"), QStringLiteral("1")));
    EXPECT_EQ(clicked(QStringLiteral("CloSto_save")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    QJsonObject after = decoded(563, QStringLiteral("main"));
    EXPECT_EQ(after.value(QStringLiteral("key_0")).toString(), storedKey);
    EXPECT_EQ(after.value(QStringLiteral("secret_1")).toString(), QStringLiteral("n3w-secret"));
    EXPECT_EQ(after.value(QStringLiteral("DriveName")).toString(), QStringLiteral("vault"));
    EXPECT_EQ(after.value(QStringLiteral("Enable")).toInt(), 1);
    QJsonObject was = before;
    // key_0 is not in this list, so the stored key is also part of the full comparison below.
    for (const char *key : {"secret_1", "DriveName", "Enable"}) {
        was.remove(QLatin1String(key));
        after.remove(QLatin1String(key));
    }
    EXPECT_EQ(after, was) << "nothing else changed";

    // The mail account opens from the upload form; saved as shown, it keeps the stored password.
    const QJsonObject mailBefore = decoded(564, QStringLiteral("main"));
    EXPECT_EQ(clicked(QStringLiteral("CloSto_mail")), text(QStringLiteral("IDS_REFRESH_SUCCESS")));
    // The field holds eight asterisks, not the password. The save that follows must not write them
    // back, which the check of SendEmailPW after it would reveal.
    ASSERT_EQ(shown(QStringLiteral("CloStoEm_SendEmailPW")), QStringLiteral("********"));
    EXPECT_FALSE(pageShows(storedPassword));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("CloStoEm_Port"), QStringLiteral("587")));
    EXPECT_EQ(clicked(QStringLiteral("CloStoEm_save")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    QJsonObject mailAfter = decoded(564, QStringLiteral("main"));
    EXPECT_EQ(mailAfter.value(QStringLiteral("SendEmailPW")).toString(), storedPassword);
    EXPECT_EQ(mailAfter.value(QStringLiteral("Port")).toInt(), 587);
    QJsonObject mailWas = mailBefore;
    mailWas.remove(QStringLiteral("Port"));
    mailAfter.remove(QStringLiteral("Port"));
    EXPECT_EQ(mailAfter, mailWas);
}

// Per-channel cloud recording: a device-wide switch edited on any channel reaches the device, the
// channel's own folder reaches its element alone, and the token stays.
TEST_F(StorageForms, ChannelCloudFormSavesSwitchAndFolder)
{
    seed({805}, kChannels);
    const QString token = QStringLiteral("sl.stored-drive-token");
    ASSERT_NO_FATAL_FAILURE(put(805, QStringLiteral("main"), QStringLiteral("Dropboxtoken"), token));
    ASSERT_NO_FATAL_FAILURE(put(805, QStringLiteral("main"), QStringLiteral("cloudEnable"), QStringLiteral("0")));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, {"--devinfo", kChannelCloud}));
    QList<QJsonObject> before;
    // Every channel is recorded, not just the one to be edited, so that a folder written to the
    // wrong element shows up.
    for (int ch = 0; ch < kChannels; ++ch)
        before.append(decoded(805, QString::number(ch)));
    const QJsonObject mainBefore = decoded(805, QStringLiteral("main"));

    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("DunmoClo_Sto")));
    EXPECT_FALSE(js(QStringLiteral("hasClass(document.getElementById('DunmoClo_Sto'), 'hidden')")).toBool());
    EXPECT_FALSE(pageShows(token));
    // The channel is chosen before the edits because the folder belongs to the selected one.
    // Taking the last, index 2, tells a correct save apart from one that falls back to channel 0.
    ASSERT_NO_FATAL_FAILURE(selectChannel(QStringLiteral("CloRec"), kChannels - 1));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("CloRec_cloudEnable"), QStringLiteral("1")));
    ASSERT_NO_FATAL_FAILURE(edit(QStringLiteral("CloRec_DriveName"), QStringLiteral("yard")));
    EXPECT_EQ(clicked(QStringLiteral("CloRec_save")), text(QStringLiteral("IDS_SAVE_SUCCESS")));

    QJsonObject mainAfter = decoded(805, QStringLiteral("main"));
    EXPECT_EQ(mainAfter.value(QStringLiteral("cloudEnable")).toInt(), 1);
    EXPECT_EQ(mainAfter.value(QStringLiteral("Dropboxtoken")).toString(), token);
    QJsonObject mainWas = mainBefore;
    mainWas.remove(QStringLiteral("cloudEnable"));
    mainAfter.remove(QStringLiteral("cloudEnable"));
    EXPECT_EQ(mainAfter, mainWas);
    for (int ch = 0; ch < kChannels; ++ch) {
        QJsonObject now = decoded(805, QString::number(ch)), was = before[ch];
        // Only the edited channel has its folder taken out of the comparison; channels 0 and 1
        // must match their snapshots in full, DriveName included.
        if (ch == kChannels - 1) {
            EXPECT_EQ(now.value(QStringLiteral("DriveName")).toString(), QStringLiteral("yard"));
            now.remove(QStringLiteral("DriveName"));
            was.remove(QStringLiteral("DriveName"));
        }
        EXPECT_EQ(now, was) << "channel " << ch;
    }
}
