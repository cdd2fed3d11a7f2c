#pragma once

#include <QString>

/* Stored-password cipher: the form of the device-list export, and of the database values of earlier versions
 * (which the start moves to KXStoredSecret's sealed form): the text's Latin-1 bytes, zero-padded to 32,
 * enciphered with AES-128 in ECB mode and written as 44 characters of Base64.
 * The key is the setting kStoredPasswordKeySetting (32 hexadecimal digits); without it, or when it does not
 * hold 32 hexadecimal digits, the program's own key is used. Every call reads the setting anew.
 * Beside the key, the setting kStoredPasswordCheckSetting holds a fixed block enciphered with the key that
 * made the stored texts, written by the first MEncrypt or MDecrypt that finds none. While the key in use
 * does not reproduce it, stored texts are unreadable: MDecrypt and MEncrypt give an empty text and say so in
 * a warning, instead of turning them into wrong passwords. Setting the old key again makes them readable;
 * removing the check starts over with the current key.
 * Thread: any; every call works in its own buffers. */

/** Settings key of the cipher key. */
inline constexpr char kStoredPasswordKeySetting[] = "security/storedPasswordKey";
/** Settings key of the check value of the key that made the stored texts. */
inline constexpr char kStoredPasswordCheckSetting[] = "security/storedPasswordCheck";

/** The program's own key as 32 hexadecimal digits (the default of the setting). */
QString kxDefaultStoredPasswordKeyHex();

/** Whether the cipher can hold a text. */
enum class KXCipherFit
{
    Fits,      ///< 1 to 32 Latin-1 characters
    Empty,     ///< nothing to store
    TooLong,   ///< more than 32 characters
    NotLatin1, ///< a character outside Latin-1
    KeyChanged ///< the text fits, but the key in use is not the one the stored texts were made with
};

/** Tells whether MEncrypt can hold the text (up to its first zero character). Entry fields use it to refuse
 *  what cannot be stored, with a message saying why. */
KXCipherFit kxCipherFit(const QString &text);

/** The protected form of a text: 44 Base64 characters.
 *  Returns an empty text unless kxCipherFit(text) is Fits. */
QString MEncrypt(const QString &text);

/** The text back from its protected form.
 *  Returns an empty text for an empty input, one longer than 64 characters, or while the key in use is not
 *  the one the stored texts were made with. A damaged protected form gives unrelated characters; this is not
 *  detected. */
QString MDecrypt(const QString &protectedText);

/** False while the key in use is not the one the stored texts were made with. */
bool kxStoredPasswordKeyMatches();

/** Enciphers whole 16-byte blocks of buffer in place with the stored-password key; a length of 0 stands for
 *  the text length of buffer plus one. Bytes of a last partial block are left as they are.
 *  Returns buffer. */
void *aes_endec(void *buffer, unsigned long length);

/** Deciphers whole 16-byte blocks of buffer in place. Returns buffer. */
void *aes_dec(void *buffer, unsigned long length);

/** Writes the Base64 text of length bytes and a zero byte into out, which has room for
 *  4 * ((length + 2) / 3) + 1 characters. */
void base64_bits_to_64(char *out, const unsigned char *data, int length);

/** Decodes Base64 text into out and returns the number of bytes written, or -1 at the first invalid group
 *  (the bytes of earlier groups stay written). Decoding stops after a group ending in "=" and before a zero
 *  byte or a carriage return; a leading "+ " is skipped and a leading carriage return decodes nothing.
 *  out needs room for 3 bytes per 4 characters of text. */
int base64_64_to_bits(unsigned char *out, const char *text);
