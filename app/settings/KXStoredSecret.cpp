/*
 * Seals short secrets for the database with AES-256-GCM under a key kept in a file beside it, and
 * opens them again. seal gets the key from keyForSealing, which makes a missing file, whereas open
 * only reads it; sealWith and openWith do the cipher work. Values without kSealedPrefix are of the
 * earlier form and go to MDecrypt, and moveToOwnKey reseals those in one transaction. No key is
 * cached: each call that needs one reads the file again.
 */
#include "KXStoredSecret.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QVariant>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DataBaseWrap.h"
#include "KXDebugLine.h"
#include "KXPrivateFile.h"
#include "KXStoredPasswordCipher.h"
#include "kxDataBase.h"

namespace {

// AES-256 takes a 32-byte key. Twelve bytes is OpenSSL's default nonce length for GCM, which is
// why no call sets it.
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
constexpr int kKeyFileMaxBytes = 256;
constexpr char kAssociated[] = "kxs1"; // binds the tag to this form

enum class KeyState
{
    Ready,
    Missing,
    NotAKey,
    Unreadable
};

// bytes is filled only in state Ready. The default is Unreadable, so a function that returns early
// reports a failure without setting the state.
struct Key
{
    KeyState state = KeyState::Unreadable;
    QByteArray bytes;
    QString cause; // the system's words when Unreadable
};

// Where stored values live: table, id column, value column; only our own schema's names.
struct SecretColumn
{
    const char *table;
    const char *column;
};
// Both moveColumns and sealedCount walk this list: a column left out is neither moved nor counted
// when moveToOwnKey decides whether a missing key may be replaced.
constexpr SecretColumn kSecretColumns[] = {
    {"TDevice", "User"},
    {"TDevice", "Password"},
    {"TUser", "RememberedPwd"},
    {"TDevForCMSLogin", "Password"},
};

Key readKey(const QString &path)
{
    Key key;
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW refuses a symbolic link as the last part of the path. Only ENOENT becomes
    // Missing; other failures stay Unreadable, so that no new key is made for one that is merely
    // out of reach.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        key.state = errno == ENOENT ? KeyState::Missing : KeyState::Unreadable;
        key.cause = QString::fromLocal8Bit(std::strerror(errno));
        return key;
    }
    char buffer[kKeyFileMaxBytes + 1];
    ssize_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd, buffer + total, sizeof buffer - size_t(total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += got;
        if (total == ssize_t(sizeof buffer))
            break;
    }
    struct stat status;
    const bool widened = ::fstat(fd, &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0;
    ::close(fd);
    if (widened) {
        QString error;
        KXPrivateFile::restrict(path, &error);
        KXDebugLine(QtWarningMsg).noquote()
            << "stored-secret key file" << path << "was open to others; it is the owner's only again";
    }
    // trimmed drops the newline makeKey writes. The digits are tested because fromHex skips
    // unknown characters, and the cast keeps negative char values, undefined for isxdigit, away
    // from it.
    const QByteArray hex = QByteArray(buffer, int(total)).trimmed();
    bool digits = hex.size() == 2 * kKeyBytes;
    for (char c : hex)
        digits = digits && std::isxdigit(static_cast<unsigned char>(c));
    if (!digits) {
        key.state = KeyState::NotAKey;
        return key;
    }
    key.state = KeyState::Ready;
    key.bytes = QByteArray::fromHex(hex);
    return key;
}

// Makes the key file through a temporary file that is linked into place: two programs making it at once
// (the client and kxdb-tool) end up with the same key, and no half-written file is ever seen.
Key makeKey(const QString &path)
{
    Key made;
    unsigned char bytes[kKeyBytes];
    if (RAND_bytes(bytes, kKeyBytes) != 1) {
        made.cause = QStringLiteral("no random bytes");
        return made;
    }
    const QByteArray hex = QByteArray(reinterpret_cast<const char *>(bytes), kKeyBytes).toHex() + '\n';
    OPENSSL_cleanse(bytes, sizeof bytes);
    // The temporary file lies in the key file's directory because a hard link cannot cross file
    // systems. mkostemp replaces the XXXXXX in place, so temporary holds the real name for link
    // and unlink.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        made.cause = QString::fromLocal8Bit(std::strerror(errno));
        return made;
    }
    // The order matters: the rights are set before the key goes in, and fsync puts the content on
    // disk before link gives it the final name.
    bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                   ::write(fd, hex.constData(), size_t(hex.size())) == ssize_t(hex.size()) &&
                   ::fsync(fd) == 0;
    int code = errno;
    written = ::close(fd) == 0 && written;
    // link fails with EEXIST when the name is taken, where rename would replace the file and with
    // it a key that may already have sealed values.
    const bool linked = written && ::link(temporary.constData(), QFile::encodeName(path).constData()) == 0;
    if (written && !linked)
        code = errno;
    ::unlink(temporary.constData());
    if (!linked && code != EEXIST) {
        made.cause = QString::fromLocal8Bit(std::strerror(code));
        return made;
    }
    return readKey(path); // ours, or the one another program linked first
}

QString describe(const Key &key, const QString &path)
{
    switch (key.state) {
    case KeyState::Missing:
        return QStringLiteral("the key file %1 is missing").arg(path);
    case KeyState::NotAKey:
        return QStringLiteral("the key file %1 holds no key (64 hexadecimal digits)").arg(path);
    case KeyState::Unreadable:
        return QStringLiteral("the key file %1 cannot be read or made: %2").arg(path, key.cause);
    case KeyState::Ready:
        break;
    }
    return QString();
}

// Makes a key only for a missing file. A damaged or unreadable one is left alone, since a new key
// in its place could not open the values sealed under the old one.
Key keyForSealing(const QString &path)
{
    Key key = readKey(path);
    if (key.state == KeyState::Missing)
        key = makeKey(path);
    return key;
}

struct CtxFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Builds nonce, enciphered text and tag in one array: eight ASCII characters give 12 + 8 + 16 = 36
// bytes, or 48 Base64 characters after the prefix. The nonce is drawn anew for each value, since
// GCM loses its protection when one repeats under the same key.
QString sealWith(const QByteArray &key, const QByteArray &plain)
{
    unsigned char nonce[kNonceBytes];
    if (RAND_bytes(nonce, kNonceBytes) != 1)
        return QString();
    QByteArray out(kNonceBytes + plain.size() + kTagBytes, '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(out.data());
    std::memcpy(bytes, nonce, kNonceBytes);
    Ctx ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    int last = 0;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    // The update without an output buffer is how OpenSSL takes associated data, and it must come
    // before the text. The tag is complete only after EncryptFinal, so it is fetched last.
    const bool ok =
        ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, keyBytes, nonce) == 1 &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char *>(kAssociated),
                          int(sizeof kAssociated - 1)) == 1 &&
        EVP_EncryptUpdate(ctx.get(), bytes + kNonceBytes, &length,
                          reinterpret_cast<const unsigned char *>(plain.constData()), plain.size()) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), bytes + kNonceBytes + length, &last) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes + kNonceBytes + plain.size()) ==
            1;
    if (!ok)
        return QString();
    return QLatin1String(KXStoredSecret::kSealedPrefix) + QString::fromLatin1(out.toBase64());
}

// The plain bytes, or a null array when the tag does not match (another key, or a damaged value).
QByteArray openWith(const QByteArray &key, const QByteArray &sealed)
{
    // Fewer than 12 + 16 = 28 bytes cannot hold nonce and tag, and would make textBytes negative.
    if (sealed.size() < kNonceBytes + kTagBytes)
        return QByteArray();
    const auto *bytes = reinterpret_cast<const unsigned char *>(sealed.constData());
    const int textBytes = sealed.size() - kNonceBytes - kTagBytes;
    QByteArray plain(textBytes, '\0');
    unsigned char tag[kTagBytes];
    std::memcpy(tag, bytes + kNonceBytes + textBytes, kTagBytes);
    Ctx ctx(EVP_CIPHER_CTX_new());
    int length = 0;
    int last = 0;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    // GCM deciphers before it verifies: plain holds unproven bytes until DecryptFinal compares the
    // tag, which must be set before that call.
    const bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, keyBytes, bytes) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &length, reinterpret_cast<const unsigned char *>(kAssociated),
                          int(sizeof kAssociated - 1)) == 1 &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()), &length,
                          bytes + kNonceBytes, textBytes) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(plain.data()) + length, &last) == 1;
    if (!ok)
        return QByteArray();
    // An empty text must come back non-null, because open takes a null array for failure.
    return plain.isEmpty() ? QByteArray("", 0) : plain;
}

// Runs on the database thread inside the caller's transaction. False when a statement failed.
bool moveColumns(QSqlQuery &query, const QByteArray &key, int *moved, int *left)
{
    for (const SecretColumn &place : kSecretColumns) {
        // Picks values that are neither empty nor sealed; NULL drops out too, as comparing it with
        // '' is not true in SQL. Moved values carry the prefix, so a second run passes over them.
        // Table and column names cannot be bound, so they are put into the text from
        // kSecretColumns.
        const QString select = QStringLiteral("SELECT ID, \"%2\" FROM \"%1\" WHERE \"%2\" <> '' AND "
                                              "substr(\"%2\", 1, %3) <> ?")
                                   .arg(QLatin1String(place.table), QLatin1String(place.column))
                                   .arg(int(sizeof KXStoredSecret::kSealedPrefix - 1));
        if (!query.prepare(select))
            continue; // a table this database does not have holds nothing to move
        query.addBindValue(QString::fromLatin1(KXStoredSecret::kSealedPrefix));
        if (!query.exec())
            continue;
        // All rows are read before the first UPDATE, because that statement is prepared on the
        // same query and ends the open result.
        QList<QPair<qlonglong, QString>> rows;
        while (query.next())
            rows << qMakePair(query.value(0).toLongLong(), query.value(1).toString());
        for (const auto &row : rows) {
            const QString plain = MDecrypt(row.second);
            const QString sealed = plain.isEmpty() ? QString() : sealWith(key, plain.toUtf8());
            // MDecrypt also gives an empty text while the cipher key differs from the stored
            // check. The row keeps its earlier form, so a later run can move it once the old key
            // is set again.
            if (sealed.isEmpty()) {
                ++*left;
                continue;
            }
            query.prepare(QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE ID = ?")
                              .arg(QLatin1String(place.table), QLatin1String(place.column)));
            query.addBindValue(sealed);
            query.addBindValue(row.first);
            if (!query.exec()) {
                KXDebugLine(QtWarningMsg)
                    << "stored secrets: a value of" << place.table << place.column << "could not be written";
                return false;
            }
            ++*moved;
        }
    }
    return true;
}

// A table or column the database lacks makes prepare fail and adds nothing to the count.
int sealedCount(QSqlQuery &query)
{
    int count = 0;
    for (const SecretColumn &place : kSecretColumns) {
        if (!query.prepare(QStringLiteral("SELECT count(*) FROM \"%1\" WHERE substr(\"%2\", 1, %3) = ?")
                               .arg(QLatin1String(place.table), QLatin1String(place.column))
                               .arg(int(sizeof KXStoredSecret::kSealedPrefix - 1))))
            continue;
        query.addBindValue(QString::fromLatin1(KXStoredSecret::kSealedPrefix));
        if (query.exec() && query.next())
            count += query.value(0).toInt();
    }
    return count;
}

} // namespace

QString KXStoredSecret::keyFileFor(const QString &databaseFile)
{
    // completeBaseName cuts only the last suffix: data.v2.db gives data.v2.key in the same
    // directory.
    const QFileInfo info(databaseFile);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".key"));
}

QString KXStoredSecret::keyFile()
{
    return keyFileFor(kxDataBase::databaseFile());
}

bool KXStoredSecret::ensureKey(QString *error)
{
    const QString path = keyFile();
    const Key key = keyForSealing(path);
    if (key.state == KeyState::Ready)
        return true;
    if (error)
        *error = describe(key, path);
    return false;
}

bool KXStoredSecret::isSealed(const QString &stored)
{
    return stored.startsWith(QLatin1String(kSealedPrefix));
}

QString KXStoredSecret::seal(const QString &text)
{
    // Sealed values keep the earlier cipher's limits of 1 to 32 Latin-1 characters. KeyChanged
    // passes, since it concerns the settings key, which sealing does not use.
    const KXCipherFit fit = kxCipherFit(text);
    if (fit != KXCipherFit::Fits && fit != KXCipherFit::KeyChanged)
        return QString();
    const QString path = keyFile();
    const Key key = keyForSealing(path);
    if (key.state != KeyState::Ready) {
        KXDebugLine(QtWarningMsg).noquote() << "a password was not stored:" << describe(key, path);
        return QString();
    }
    const QString sealed = sealWith(key.bytes, text.toUtf8());
    if (sealed.isEmpty())
        KXDebugLine(QtWarningMsg) << "a password was not stored: the cipher failed";
    return sealed;
}

// ok turns false when a sealed value cannot be opened; it stays true for an empty value and for
// the earlier form, whatever MDecrypt returns.
QString KXStoredSecret::open(const QString &stored, bool *ok)
{
    if (ok)
        *ok = true;
    if (stored.isEmpty())
        return QString();
    if (!isSealed(stored))
        return MDecrypt(stored);
    const QString path = keyFile();
    // The key is only read here: a new one could not open a value sealed before it, so a missing
    // file is reported instead of made.
    const Key key = readKey(path);
    QString cause = describe(key, path);
    if (key.state == KeyState::Ready) {
        const QByteArray sealed =
            QByteArray::fromBase64(stored.mid(int(sizeof kSealedPrefix - 1)).toLatin1());
        const QByteArray plain = openWith(key.bytes, sealed);
        if (!plain.isNull())
            return QString::fromUtf8(plain);
        cause = QStringLiteral("it was stored under another key than the one in %1, or is damaged").arg(path);
    }
    if (ok)
        *ok = false;
    KXDebugLine(QtWarningMsg).noquote() << "a stored password cannot be read and is not used:" << cause
                                        << "- restore that file or enter the password again";
    return QString();
}

bool KXStoredSecret::moveToOwnKey()
{
    DataBaseWrap *wrap = DataBaseWrap::getDbWrap();
    if (!wrap)
        return false;
    const QString path = keyFile();
    bool done = false;
    // The callback sets done through a reference, so sendSqlexec must have run it before returning
    // for the result to count; each early return leaves done false.
    wrap->sendSqlexec([&](QSqlQuery *, bool) {
        kxDataBase *db = kxDataBase::registered();
        if (!db)
            return;
        QSqlQuery query(*db);
        Key key = readKey(path);
        // While sealed values exist no new key is made here: none of them would open under it, and
        // restoring the old file would then displace a key in use.
        if (key.state == KeyState::Missing) {
            const int sealed = sealedCount(query);
            if (sealed > 0) {
                KXDebugLine(QtWarningMsg).noquote()
                    << "stored secrets:" << describe(key, path) << "while" << sealed
                    << "stored passwords need it; restore the file, or enter those passwords again";
                return;
            }
            key = makeKey(path);
        }
        if (key.state != KeyState::Ready) {
            KXDebugLine(QtWarningMsg).noquote() << "stored secrets:" << describe(key, path);
            return;
        }
        // IMMEDIATE takes SQLite's write lock at once, so no other connection can change the rows
        // between the SELECT and the UPDATE statements.
        if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            KXDebugLine(QtWarningMsg) << "stored secrets: the database refused the transaction";
            return;
        }
        int moved = 0;
        int left = 0;
        const bool written = moveColumns(query, key.bytes, &moved, &left);
        // A failed COMMIT can leave the transaction open, so it is rolled back like a failed
        // UPDATE, and rows already rewritten return to their earlier form.
        if (!written || !query.exec(QStringLiteral("COMMIT"))) {
            query.exec(QStringLiteral("ROLLBACK"));
            KXDebugLine(QtWarningMsg) << "stored secrets: the move to the installation's key was undone";
            return;
        }
        if (left > 0)
            KXDebugLine(QtWarningMsg)
                << "stored secrets:" << left
                << "values of the earlier form are unreadable and were left as they are";
        if (moved > 0)
            KXDebugLine() << "stored secrets:" << moved << "values moved to the installation's key";
        // Reached after the COMMIT, also when nothing had to be moved or some values were left
        // behind.
        done = true;
    });
    return done;
}
