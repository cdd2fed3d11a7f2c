#pragma once

#include <QString>

/** What the database keeps recoverable (device user names and passwords, the remembered account and device
 *  logins), sealed under a key of this installation: AES-256-GCM with a fresh random nonce per value,
 *  written as kSealedPrefix and the Base64 of nonce, cipher text and tag. The key is 32 random bytes kept as
 *  64 hexadecimal digits in a file of mode 0600 beside the database (keyFileFor), made at first start or by
 *  the first seal that finds none; it is never overwritten.
 *  Values of earlier versions are in the stored-password form (MEncrypt, the program's own key); open still
 *  reads them, and moveToOwnKey turns them into sealed values at start. The device-list export keeps the
 *  stored-password form: its readers know only that one.
 *  A value that cannot be opened (key file missing, not a key, or another key) gives an empty text, a false
 *  *ok and a warning naming the key file, never the key or the value.
 *  Thread: any; the key file is read anew by every call, so a replaced file takes effect at once. */
class KXStoredSecret
{
public:
    /** Marks a sealed value; no Base64 text of the stored-password form contains it. */
    static constexpr char kSealedPrefix[] = "kxs1:";

    /** The key file of a database: same folder and base name, suffix ".key". */
    static QString keyFileFor(const QString &databaseFile);
    /** The key file of the database in use (kxDataBase::databaseFile). */
    static QString keyFile();

    /** Makes the key file of the database in use when there is none.
     *  Returns false with the cause in *error when it is missing and cannot be made, or is not a key. */
    static bool ensureKey(QString *error);

    /** The sealed form of text, making the key file when there is none.
     *  Returns an empty text for an empty text, for one the stored forms cannot hold (kxCipherFit: over 32
     *  characters or outside Latin-1) and, with a warning, when the key cannot be had. */
    static QString seal(const QString &text);

    /** The text of a stored value: a sealed one under the key file, one of the earlier form with MDecrypt.
     *  Returns an empty text for an empty value; *ok (when given) is false only when a value was there and
     *  could not be opened. */
    static QString open(const QString &stored, bool *ok = nullptr);

    /** Whether a stored value is in the sealed form. */
    static bool isSealed(const QString &stored);

    /** At start: makes the key when the database holds no sealed value yet, then seals every value of the
     *  earlier form, all in one transaction on the database thread. A value of the earlier form that MDecrypt
     *  cannot read (its key setting changed) stays as it is, with a warning. With sealed values but no key
     *  file nothing is made or moved: a key restored later still opens them.
     *  Returns false, with a warning and the database unchanged, when the move failed.
     *  Thread: not the database thread. Blocks: until the job has run. */
    static bool moveToOwnKey();
};
