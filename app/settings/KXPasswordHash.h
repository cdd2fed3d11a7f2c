#pragma once

#include <QString>

/** Salted PBKDF2-HMAC-SHA256 hashes of the client's own account passwords and security answers.
 *  Stored form: "pbkdf2-sha256$<iterations>$<salt, Base64>$<hash, Base64>". The secret is hashed as UTF-8, so
 *  any length and any characters are accepted. Thread: any. */
class KXPasswordHash
{
public:
    static constexpr int kIterations = 100000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kHashBytes = 32;

    /** A new stored form with a fresh random salt; empty only when the system has no random source. */
    static QString make(const QString &secret);
    /** Whether the secret matches a stored form; false for anything that is not a well-formed stored form.
     *  The hash bytes are compared in constant time. */
    static bool verify(const QString &secret, const QString &stored);
    /** Whether a text has the shape of a stored form. */
    static bool isStoredForm(const QString &stored);

    /** Iterations of new hashes, for tests that make many; production code keeps kIterations. Stored forms
     *  carry their own count, so verification is unaffected. */
    static void setIterationsForTests(int iterations);
};
