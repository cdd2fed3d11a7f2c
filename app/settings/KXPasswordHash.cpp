/*
 * Makes and checks salted password hashes whose text carries its own parameters. make() draws a
 * salt, derives the hash and joins scheme, iteration count, salt and hash with dollar signs.
 * verify() lets parse() take that text apart, derives again with the salt and count found there,
 * and compares the results. A change of g_iterations therefore affects only hashes made later.
 */
#include "KXPasswordHash.h"
#include "KXDebugLine.h"

#include <QByteArray>
#include <QDebug>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>

namespace {

const QLatin1String kScheme("pbkdf2-sha256");
// A crafted database must not make a login spin for minutes.
constexpr int kMaxIterations = 10000000;
std::atomic<int> g_iterations{KXPasswordHash::kIterations};

// Gives an empty array when the derivation fails, which callers recognise by its size, as a real
// hash has kHashBytes bytes.
QByteArray derive(const QString &secret, const QByteArray &salt, int iterations)
{
    const QByteArray utf8 = secret.toUtf8();
    QByteArray hash(KXPasswordHash::kHashBytes, 0);
    const int ok = PKCS5_PBKDF2_HMAC(
        utf8.constData(), utf8.size(), reinterpret_cast<const unsigned char *>(salt.constData()), salt.size(),
        iterations, EVP_sha256(), hash.size(), reinterpret_cast<unsigned char *>(hash.data()));
    return ok == 1 ? hash : QByteArray();
}

struct Parsed
{
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parse(const QString &stored, Parsed *out)
{
    // Base64 has no dollar sign in its alphabet, so a well-formed text splits into exactly four
    // parts.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    out->iterations = parts[1].toInt(&ok);
    if (!ok || out->iterations < 1 || out->iterations > kMaxIterations)
        return false;
    out->salt = QByteArray::fromBase64(parts[2].toLatin1());
    out->hash = QByteArray::fromBase64(parts[3].toLatin1());
    // fromBase64 skips invalid characters instead of failing, so the decoded lengths decide
    // whether the text is accepted.
    return !out->salt.isEmpty() && out->hash.size() == KXPasswordHash::kHashBytes;
}

} // namespace

QString KXPasswordHash::make(const QString &secret)
{
    QByteArray salt(kSaltBytes, 0);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(salt.data()), salt.size()) != 1) {
        KXDebugLine(QtWarningMsg) << "password hash: no random salt available";
        return QString();
    }
    // Read once, so that the count written into the text is the one the hash was derived with,
    // even if another thread changes it meanwhile.
    const int iterations = g_iterations.load();
    const QByteArray hash = derive(secret, salt, iterations);
    if (hash.isEmpty())
        return QString();
    return kScheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
           QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

bool KXPasswordHash::verify(const QString &secret, const QString &stored)
{
    Parsed parsed;
    if (!parse(stored, &parsed))
        return false;
    const QByteArray hash = derive(secret, parsed.salt, parsed.iterations);
    // The sizes are compared first because a failed derive() gives no bytes, and comparing zero
    // bytes would count as equal.
    return hash.size() == parsed.hash.size() &&
           CRYPTO_memcmp(hash.constData(), parsed.hash.constData(), static_cast<size_t>(hash.size())) == 0;
}

bool KXPasswordHash::isStoredForm(const QString &stored)
{
    Parsed parsed;
    return parse(stored, &parsed);
}

void KXPasswordHash::setIterationsForTests(int iterations)
{
    g_iterations = iterations > 0 ? iterations : kIterations;
}
