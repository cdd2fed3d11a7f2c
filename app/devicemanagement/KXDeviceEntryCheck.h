#pragma once

#include <QString>

/** What a configured device must satisfy, however it arrives: typed into the add dialog or read from a
 *  device list file. One set of rules, so an import cannot store what the dialog would refuse.
 *  Thread: any (plain values; the cipher's check reads the shared settings, which lock each call). */
namespace KXDeviceEntryCheck {

/** The longest device name, in characters. */
inline constexpr int kMaxNameChars = 64;
/** The longest address or P2P ID, in characters (a DNS name has at most 253). */
inline constexpr int kMaxAddressChars = 255;

/** The fields of a device entry. Numbers are wide so that a file's out-of-range value reaches the check. */
struct Entry
{
    QString name;
    QString address;   ///< the address, or the P2P ID for other login kinds
    int loginType = 0; ///< 0: by address and port; others do not use the port
    qint64 port = 0;
    qint64 channelCount = 0; ///< 0: not known yet (learnt at the login)
    QString user;
    QString password;
};

/** How the entry came: a typed one must name its user; a file may list a device without credentials. */
enum class Source
{
    Typed,
    Imported
};

enum class Field
{
    None,
    Name,
    Address,
    Port,
    Channels,
    User,
    Password
};

/** The first rule an entry breaks: the field and the string-table id of the reason (0: none broken). */
struct Refusal
{
    Field field = Field::None;
    int textId = 0;
    explicit operator bool() const { return textId != 0; }
};

/** Checks the entry's fields in the order the add dialog shows them.
 *  Returns the first refusal, or an empty one when the entry may be stored. */
Refusal check(const Entry &entry, Source source);

/** The reason as shown at its field. */
QString text(const Refusal &refusal);

/** The refusal as an operator reads it in a list of devices left out: the field, then the reason. */
QString reasonText(const Refusal &refusal);

} // namespace KXDeviceEntryCheck
