// HTTPS (822), the certificate file sent on its own (823) or with its key (827), and FTP upload (549) with
// its schedule (866) against devsim's store. The certificates and keys are made by openssl in the test's
// folder; the bytes the device stored are compared with the files byte for byte.
#include "support/PageCalls.h"
#include "support/ParamStoreTool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace kxwrap_test;

namespace {

constexpr int kSet = 216;

Bytes fileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

/** bytes cut or padded (with PEM-like text) to size. */
Bytes sized(Bytes bytes, size_t size)
{
    for (size_t i = bytes.size(); i < size; ++i)
        bytes.push_back(uint8_t('A' + i % 26));
    bytes.resize(size);
    return bytes;
}

class CertificatePages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A self-signed certificate with its key, and a key of its own.
        commandOutput("openssl req -x509 -newkey rsa:4096 -nodes -days 2 -subj /CN=camera -keyout " +
                      shellQuoted(device.path("cert-key.pem")) + " -out " +
                      shellQuoted(device.path("cert.pem")) + " 2>/dev/null");
        commandOutput("openssl genrsa -out " + shellQuoted(device.path("key.pem")) + " 2048 2>/dev/null");
        certificate = fileBytes(device.path("cert.pem"));
        key = fileBytes(device.path("key.pem"));
        ASSERT_GT(certificate.size(), 1500u);
        ASSERT_GT(key.size(), 1000u);
    }

    void givenSeeded(std::vector<std::string> extra = {})
    {
        tool.seedMain(822);
        tool.seedMain(827);
        tool.seed(549, 3);
        tool.seed(866, 2);
        ASSERT_TRUE(device.start(std::move(extra)));
    }
    Bytes stored(uint32_t number) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["struct"].asString());
    }
    Bytes storedElement(uint32_t number, Json::ArrayIndex index) const
    {
        return bytesOf(device.store()["params"][std::to_string(number)]["elements"][index].asString());
    }
    size_t sets() const { return device.requests(kSet).size(); }
    std::string queryText(uint32_t message)
    {
        int r = -100;
        const std::string text = queryPage(device.handle(), message, 1000, &r);
        EXPECT_EQ(r, KX_OK) << message;
        return text;
    }
    Json::Value queryOk(uint32_t message) { return parseJson(queryText(message)); }
    int save(uint32_t message, const Json::Value &data) { return savePage(device.handle(), message, data); }
    std::string file(const std::string &name, const Bytes &bytes)
    {
        writeBytes(device.path(name), bytes);
        return device.path(name);
    }

    LoggedInDevice device;
    ParamStoreTool tool{device};
    Bytes certificate;
    Bytes key;
};

Json::Value install(int kind, const std::string &path)
{
    Json::Value in;
    in["CerType"] = kind;
    in["bInstall"] = true;
    in["filePath"] = path;
    return in;
}

/** The block 823 must carry for a file: the size word, the kind, the bytes, zeros, the length. */
Bytes certificateBlock(int kind, const Bytes &content)
{
    Bytes block(5144, 0);
    put32(block, 0, 5144);
    put32(block, 4, uint32_t(kind));
    std::copy(content.begin(), content.end(), block.begin() + 8);
    put32(block, 5128, uint32_t(content.size()));
    return block;
}

TEST_F(CertificatePages, SendCertificateStoresTheFileAndNothingOfTheOneBefore)
{
    givenSeeded();
    const std::string longer = file("long.pem", sized(key, 5120));
    struct Case
    {
        const char *why;
        Json::Value in;
        Bytes block;
    };
    Json::Value removal;
    removal["CerType"] = 4;
    removal["bInstall"] = false;
    removal["filePath"] = longer;
    const Case cases[] = {
        {"a key of the whole area", install(4, longer), certificateBlock(4, sized(key, 5120))},
        {"a shorter certificate after it: zeros behind, never the key's tail", install(3, device.path("cert.pem")),
         certificateBlock(3, certificate)},
        {"a key given as a number flag", [&] {
             Json::Value in = install(4, device.path("key.pem"));
             in["bInstall"] = 1;
             return in;
         }(),
         certificateBlock(4, key)},
        {"a removal: no file read, length 0", removal, certificateBlock(4, {})},
        {"null: a removal of kind 0", Json::Value(), certificateBlock(0, {})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(save(823, c.in), KX_OK);
        EXPECT_EQ(hexOf(stored(823)), hexOf(c.block));
    }
}

TEST_F(CertificatePages, SendCertificateRefusesWhatItCannotSendWhole)
{
    givenSeeded();
    ASSERT_EQ(save(823, install(3, device.path("cert.pem"))), KX_OK);
    const Bytes before = stored(823);
    const size_t setsBefore = sets();
    Json::Value pathless = install(3, "");
    pathless["filePath"] = 7;
    struct Case
    {
        const char *why;
        Json::Value in;
    };
    const Case cases[] = {
        {"one byte over the area", install(3, file("over.pem", sized(certificate, 5121)))},
        {"a missing file", install(3, device.path("missing.pem"))},
        {"a folder", install(3, device.path(""))},
        {"no path", install(3, "")},
        {"a path that is no text", pathless},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(save(823, c.in), KX_FAILED);
        // The client is still there and answers.
        EXPECT_EQ(queryOk(822)["HttpsPort"].isUInt(), true);
    }
    EXPECT_EQ(sets(), setsBefore) << "nothing reached the device";
    EXPECT_EQ(hexOf(stored(823)), hexOf(before));
    EXPECT_EQ(savePageText(device.handle(), 823, "{"), KX_FAILED);
}

TEST_F(CertificatePages, ZqHttpsSendsCertificateAndKeyBackToBack)
{
    givenSeeded();
    const Bytes queried = stored(827);
    const Bytes cert = sized(certificate, 1500);
    const Bytes pem = sized(key, 700);
    Json::Value in;
    in["HttpsEnable"] = 1;
    in["FileType"] = 1;
    in["CerFile"] = file("c1500.pem", cert);
    in["KeyFile"] = file("k700.pem", pem);
    ASSERT_EQ(save(827, in), KX_OK);

    const Bytes pair = stored(827);
    ASSERT_EQ(pair.size(), 10296u);
    EXPECT_EQ(word(pair, 0), 10296u);
    EXPECT_EQ(pair[4], 1);
    EXPECT_EQ(pair[5], 1);
    EXPECT_EQ(Bytes(pair.begin() + 6, pair.begin() + 16), Bytes(queried.begin() + 6, queried.begin() + 16))
        << "FileExist absent and the unread bytes go back as queried";
    EXPECT_EQ(word(pair, 16), 1500u);
    EXPECT_EQ(word(pair, 20), 700u);
    EXPECT_EQ(Bytes(pair.begin() + 24, pair.begin() + 56), Bytes(32, 0));
    EXPECT_EQ(Bytes(pair.begin() + 56, pair.begin() + 1556), cert);
    EXPECT_EQ(Bytes(pair.begin() + 1556, pair.begin() + 2256), pem);
    EXPECT_EQ(Bytes(pair.begin() + 2256, pair.end()), Bytes(pair.size() - 2256, 0));
}

TEST_F(CertificatePages, ZqHttpsFailuresAndMissingFiles)
{
    givenSeeded();
    const std::string cert = device.path("cert.pem");
    struct Case
    {
        const char *why;
        Json::Value files; // CerFile, KeyFile
        int result;
        bool sent;
    };
    const Case cases[] = {
        {"together over the area", [&] {
             Json::Value f;
             f["CerFile"] = file("c6000.pem", sized(certificate, 6000));
             f["KeyFile"] = file("k5000.pem", sized(key, 5000));
             return f;
         }(),
         KX_FAILED, false},
        {"an unreadable key", [&] {
             Json::Value f;
             f["CerFile"] = cert;
             f["KeyFile"] = device.path("missing.pem");
             return f;
         }(),
         KX_FAILED, false},
        {"only the certificate: nothing read, zero lengths", [&] {
             Json::Value f;
             f["CerFile"] = cert;
             f["KeyFile"] = Json::Value();
             return f;
         }(),
         KX_OK, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const size_t before = sets();
        Json::Value in = c.files;
        in["HttpsEnable"] = 0;
        in["FileType"] = 0;
        in["FileExist"] = 0;
        EXPECT_EQ(save(827, in), c.result);
        EXPECT_EQ(sets(), before + (c.sent ? 1 : 0));
        if (c.sent) {
            const Bytes pair = stored(827);
            EXPECT_EQ(pair[6], 0) << "FileExist given";
            EXPECT_EQ(Bytes(pair.begin() + 16, pair.end()), Bytes(pair.size() - 16, 0));
        }
    }
}

// The installed content is a secret: the page shows that there is one, never what it is.
TEST_F(CertificatePages, QueriesAnswerTheStoredValuesButNoInstalledContent)
{
    tool.seedMain(822);
    tool.seedMain(827);
    tool.set(827, "main", "Filebuff", "-----BEGIN PRIVATE KEY-----MIIEvQ");
    tool.set(827, "main", "FileSize", "1188");
    ASSERT_TRUE(device.start());
    const std::string text = queryText(827);
    EXPECT_EQ(text.find("PRIVATE"), std::string::npos) << text;
    const Json::Value pair = parseJson(text);
    EXPECT_EQ(pair["Filebuff"], "********");
    EXPECT_EQ(pair["FileSize"], "1188");
    const Json::Value stored827 = tool.decode(827, "main");
    for (const char *k : {"HttpsEnable", "FileType", "FileExist"})
        EXPECT_EQ(pair[k], stored827[k]) << k;

    const Json::Value https = queryOk(822);
    const Json::Value stored822 = tool.decode(822, "main");
    EXPECT_EQ(keysOf(https), keysOf(stored822));
    for (const std::string &k : keysOf(stored822))
        EXPECT_EQ(https[k], stored822[k]) << k;
    // Defaults are not asked: the current values.
    int r = 0;
    EXPECT_EQ(compact(queryPageJson(device.handle(), 822, 1200, &r)), compact(https));

    Json::Value changed = https;
    changed["HttpsPort"] = 8443;
    changed["HttpsSwitch"] = 0;
    ASSERT_EQ(save(822, changed), KX_OK);
    EXPECT_EQ(tool.decode(822, "main")["HttpsPort"], 8443);
    EXPECT_EQ(word(stored(822), 0), 16u);
}

// ---- FTP ----

const char *const kFtpSecrets[] = {"FtpLoginPwd", "CertPem", "CertPwd", "PrivateKey", "PrivateKeyPwd"};

class FtpPages : public CertificatePages
{
protected:
    void givenFtpStore(std::vector<std::string> extra = {})
    {
        tool.seed(549, 3);
        tool.set(549, "main", "FtpLoginPwd", "login-pass-123");
        tool.set(549, "main", "CertPem", std::string(certificate.begin(), certificate.end()));
        tool.set(549, "main", "CertPwd", "cert-pass-456");
        tool.set(549, "main", "PrivateKey", std::string(key.begin(), key.end()));
        tool.set(549, "main", "PrivateKeyPwd", "key-pass-789");
        tool.seed(866, 2);
        ASSERT_TRUE(device.start(std::move(extra)));
    }
};

TEST_F(FtpPages, QueryMasksEverySecretAndAnswersTheLastElement)
{
    givenFtpStore();
    const std::string text = queryText(549);
    const Json::Value store = tool.decode(549, "main");
    for (const char *secret : kFtpSecrets) {
        const std::string value = store[secret].asString();
        ASSERT_FALSE(value.empty()) << secret;
        EXPECT_EQ(text.find(value.substr(0, 40)), std::string::npos) << secret;
    }
    EXPECT_EQ(text.find("PRIVATE KEY"), std::string::npos);
    const Json::Value ftp = parseJson(text);
    ASSERT_TRUE(ftp.isObject());
    for (const char *secret : kFtpSecrets)
        EXPECT_EQ(ftp[secret], "********") << secret;
    for (const char *k : {"FtpIpAddr", "FtpLoginName", "FtpPort", "UseFtp", "useFtpIpAddr2", "FilePath",
                          "NormalVideoSwitch", "FileName", "PhotoSize", "MaxPackInterval"})
        EXPECT_TRUE(sameJson(ftp[k], store[k])) << k << ": " << compact(ftp[k]) << " " << compact(store[k]);
    EXPECT_EQ(ftp["ReqTypeMask"], int(storedElement(549, 2)[9])) << "the last element the device sent";
    EXPECT_NE(storedElement(549, 0)[9], storedElement(549, 2)[9]);
    EXPECT_FALSE(ftp.isMember("ch"));
}

TEST_F(FtpPages, UnchangedSaveKeepsEveryByteAndSendsOneElement)
{
    givenFtpStore();
    const Bytes main = stored(549);
    const Bytes last = storedElement(549, 2);
    const Json::Value ftp = queryOk(549);
    ASSERT_EQ(save(549, ftp), KX_OK);
    EXPECT_EQ(hexOf(stored(549)), hexOf(main)) << "secrets, unread bytes and guarded keys kept";
    ASSERT_EQ(device.store()["params"]["549"]["elements"].size(), 1u) << "one element goes back";
    EXPECT_EQ(hexOf(storedElement(549, 0)), hexOf(last));
}

TEST_F(FtpPages, SaveWritesTextsCutAndGuardsItsOptionalKeys)
{
    givenFtpStore();
    const Json::Value base = queryOk(549);
    const std::string pem5000(5000, 'P');
    struct Case
    {
        const char *why;
        const char *key;
        Json::Value value;
        const char *storedKey;
        Json::Value want; // decoded value; null: the queried one
    };
    const Json::Value keep;
    const Case cases[] = {
        {"a PEM cut at its field, no terminator", "CertPem", pem5000, "CertPem", std::string(4096, 'P')},
        {"a new password replaces", "FtpLoginPwd", "fresh", "FtpLoginPwd", "fresh"},
        {"an empty secret clears", "PrivateKeyPwd", "", "PrivateKeyPwd", ""},
        {"the mask keeps", "PrivateKey", "********", "PrivateKey", keep},
        {"null keeps a secret", "CertPwd", Json::Value(), "CertPwd", keep},
        {"an address cut at 16", "FtpIpAddr", "192.168.100.200:21", "FtpIpAddr", "192.168.100.200:"},
        {"null file name keeps", "FileName", Json::Value(), "FileName", keep},
        {"empty file name clears", "FileName", "", "FileName", ""},
        {"a short channel list: the rest zero", "NormalVideoSwitch", [] {
             Json::Value a(Json::arrayValue);
             a.append(255);
             a.append(1);
             return a;
         }(),
         "NormalVideoSwitch", [] {
             Json::Value a(Json::arrayValue);
             a.append(255);
             a.append(1);
             for (int i = 2; i < 32; ++i)
                 a.append(0);
             return a;
         }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const Json::Value before = tool.decode(549, "main");
        Json::Value in = base;
        in[c.key] = c.value;
        ASSERT_EQ(save(549, in), KX_OK);
        const Json::Value after = tool.decode(549, "main");
        EXPECT_TRUE(sameJson(after[c.storedKey], c.want.isNull() ? before[c.storedKey] : c.want))
            << compact(after[c.storedKey]).substr(0, 80);
    }
    // The PEM filled its field: the password behind it is still its own.
    const Bytes main = stored(549);
    EXPECT_EQ(main[416 + 4095], 'P');
    EXPECT_EQ(tool.decode(549, "main")["CertPwd"], "cert-pass-456");

    // Keys absent: the file name and the password stay.
    Json::Value named = base;
    named["FileName"] = "clip";
    ASSERT_EQ(save(549, named), KX_OK);
    Json::Value without = base;
    without.removeMember("FileName");
    without.removeMember("FtpLoginPwd");
    ASSERT_EQ(save(549, without), KX_OK);
    EXPECT_EQ(tool.decode(549, "main")["FileName"], "clip");
    EXPECT_EQ(tool.decode(549, "main")["FtpLoginPwd"], "fresh");
}

TEST_F(FtpPages, SaveSendsOneElementWhenTheDeviceSentNone)
{
    tool.seed(549, 1);
    Json::Value store = device.store();
    ASSERT_TRUE(store.isObject());
    store["params"]["549"]["elements"] = Json::Value(Json::arrayValue);
    device.writeStore(compact(store));
    ASSERT_TRUE(device.start());
    Json::Value ftp = queryOk(549);
    EXPECT_EQ(ftp["ReqTypeMask"], 0);
    ftp["ReqTypeMask"] = 6;
    ASSERT_EQ(save(549, ftp), KX_OK);
    Bytes element(12, 0);
    put32(element, 0, 12);
    element[9] = 6;
    ASSERT_EQ(device.store()["params"]["549"]["elements"].size(), 1u);
    EXPECT_EQ(hexOf(storedElement(549, 0)), hexOf(element));
    EXPECT_EQ(word(stored(549), 0), 8800u);
}

TEST_F(FtpPages, PlanKeepsTheDeviceBitsAndClearsAMissingKind)
{
    givenFtpStore();
    const Bytes first = storedElement(866, 0);
    const Bytes before = storedElement(866, 1);
    Json::Value plan = queryOk(866);
    ASSERT_EQ(plan.size(), 2u);
    EXPECT_EQ(plan[1]["ch"], 1);
    plan[1].removeMember("Pir");
    ASSERT_EQ(save(866, plan), KX_OK);
    const Bytes after = storedElement(866, 1);
    EXPECT_EQ(word(after, 0), 392u);
    for (size_t slot = 8; slot < 8 + 7 * 48; ++slot)
        EXPECT_EQ(after[slot], before[slot] & ~0x08) << slot;
    EXPECT_EQ(hexOf(storedElement(866, 0)), hexOf(first)) << "the channel saved as queried";
}

} // namespace
