// The FTP and HTTPS forms against the real controller and devsim: the FTP form's first load asks which form
// the device keeps, and a certificate reaches the device only from the file picked in the client's dialog.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "FormFixture.h"

using namespace kxtest;

namespace {

constexpr int kChannels = 2;
// The device pages of UI type 50: the tree whose FTP form has two kinds.
const std::vector<std::string> kUiType50{"--devinfo", "234=32"};

} // namespace

class CertificateForms : public FormFixture
{
protected:
    QByteArray stored(int number) { return storedStruct(dev.path(QStringLiteral("store.json")), number); }
    /** How many times the page asked the device for its FTP settings as JSON. */
    int probes() const
    {
        int n = 0;
        for (const QString &line : dev.requests(429))
            n += line.contains(QString::fromLatin1(QByteArray("getFtpInfo").toHex().toUpper())) ? 1 : 0;
        return n;
    }
};

// A device that refuses the JSON page gets the structure form, asked once a run; saving a changed port
// keeps the password the form only showed as a mask.
TEST_F(CertificateForms, FtpFormIsProbedIntoItsStructureFormAndSaves)
{
    ASSERT_NO_FATAL_FAILURE(seed({549}, kChannels));
    store({QStringLiteral("set"), QStringLiteral("549"), QStringLiteral("main"), QStringLiteral("FtpLoginPwd"),
           QStringLiteral("upload-secret")});
    store({QStringLiteral("set"), QStringLiteral("549"), QStringLiteral("main"), QStringLiteral("FtpIpAddr"),
           QStringLiteral("10.1.2.3")});
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, kUiType50));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("FTP_Set")));
    EXPECT_EQ(js(QStringLiteral("gVar.tree")).toString(), QStringLiteral("www5"));
    EXPECT_EQ(probes(), 1);
    EXPECT_EQ(js(QStringLiteral("pageForm('FTP_Set')")).toString(), QStringLiteral("struct"));
    EXPECT_EQ(shown(QStringLiteral("Ftp_FtpIpAddr")), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(shown(QStringLiteral("Ftp_FtpLoginPwd")), QStringLiteral("********"));
    EXPECT_FALSE(js(QStringLiteral("Array.prototype.some.call(document.querySelectorAll('input, textarea'),"
                                   " function (e) { return e.value.indexOf('upload-secret') >= 0; })"))
                     .toBool());

    edit(QStringLiteral("Ftp_FtpPort"), QStringLiteral("2121"));
    edit(QStringLiteral("Ftp_FilePath"), QStringLiteral("/cam/door"));
    EXPECT_EQ(save(QStringLiteral("Ftp")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    const QStringList main{QStringLiteral("get"), QStringLiteral("549"), QStringLiteral("main")};
    EXPECT_EQ(store(main + QStringList{QStringLiteral("FtpPort")}), QStringLiteral("2121"));
    EXPECT_EQ(store(main + QStringList{QStringLiteral("FilePath")}), QStringLiteral("/cam/door"));
    EXPECT_EQ(store(main + QStringList{QStringLiteral("FtpLoginPwd")}), QStringLiteral("upload-secret"));

    // The choice holds for the run: the next load asks nothing.
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("FTP_Set")));
    EXPECT_EQ(probes(), 1);
}

// A device that answers the JSON page keeps its FTP settings there: no structure is read.
TEST_F(CertificateForms, FtpFormOfAJsonDeviceReadsNoStructure)
{
    ASSERT_NO_FATAL_FAILURE(seed({549, 822}, kChannels));
    QJsonObject store = QJsonDocument::fromJson(readAll(dev.path(QStringLiteral("store.json")))).object();
    store[QStringLiteral("pages")] = QJsonObject{{QStringLiteral("FtpInfo"), QJsonObject{{"enable", 1}}}};
    dev.writeStore(QJsonDocument(store).toJson().toStdString());
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels, kUiType50));
    // The view starts on another form; the FTP form then loads as the menu loads it.
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("HTTPS")));
    js(QStringLiteral("LoadChildConfigPage('FTP_Set')"));
    ASSERT_TRUE(waitJs(QStringLiteral("!!document.getElementById('Ftp_json')")));
    EXPECT_EQ(js(QStringLiteral("pageForm('FTP_Set')")).toString(), QStringLiteral("json"));
    EXPECT_EQ(shown(QStringLiteral("Ftp_json")), text(QStringLiteral("IDS_FTP_JSON_FORM")));
    EXPECT_TRUE(dev.requests(211, 549).isEmpty());
}

// The certificate picked in the dialog is what the device stores; a path typed into the page is refused
// and nothing is sent.
TEST_F(CertificateForms, HttpsSavesAPickedCertificate)
{
    const QString certificate = dev.path(QStringLiteral("camera.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=camera"), QStringLiteral("-keyout"), dev.path(QStringLiteral("camera.key")),
                   QStringLiteral("-out"), certificate});
    ASSERT_TRUE(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
    ASSERT_TRUE(writeAll(dev.path(QStringLiteral("other.pem")), "not picked"));
    ASSERT_NO_FATAL_FAILURE(seed({822}, kChannels));
    ASSERT_NO_FATAL_FAILURE(givenDevice(kChannels));
    ASSERT_NO_FATAL_FAILURE(openForm(QStringLiteral("HTTPS")));

    js(QStringLiteral("document.getElementById('HttpsCert_filePath').value = %1")
           .arg(QStringLiteral("'") + dev.path(QStringLiteral("other.pem")) + QStringLiteral("'")));
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('HttpsCert_install').click()")),
              text(QStringLiteral("IDS_SAVE_FAILED")));
    EXPECT_TRUE(dev.requests(216, 823).isEmpty());

    answerFileDialog(certificate);
    click(QStringLiteral("HttpsCert_filePath_browse"));
    ASSERT_TRUE(waitJs(QStringLiteral("document.getElementById('HttpsCert_filePath').value !== ''")));
    EXPECT_EQ(shown(QStringLiteral("HttpsCert_filePath")), certificate);
    edit(QStringLiteral("HttpsCert_CerType"), QStringLiteral("3"));
    EXPECT_EQ(answered(QStringLiteral("document.getElementById('HttpsCert_install').click()")),
              text(QStringLiteral("IDS_SAVE_SUCCESS")));
    const QByteArray file = readAll(certificate);
    const QByteArray block = stored(823);
    ASSERT_EQ(block.size(), 5144);
    EXPECT_EQ(block.mid(4, 4), QByteArray::fromHex("03000000"));
    EXPECT_EQ(block.mid(8, file.size()), file);
    EXPECT_EQ(block.mid(8 + file.size(), 5120 - file.size()), QByteArray(5120 - file.size(), '\0'));

    // The HTTPS settings save as a form of their own.
    edit(QStringLiteral("Https_HttpsPort"), QStringLiteral("8443"));
    EXPECT_EQ(save(QStringLiteral("Https")), text(QStringLiteral("IDS_SAVE_SUCCESS")));
    EXPECT_EQ(store({QStringLiteral("get"), QStringLiteral("822"), QStringLiteral("main"), QStringLiteral("HttpsPort")}),
              QStringLiteral("8443"));
}
