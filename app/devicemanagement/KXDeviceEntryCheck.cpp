/*
 * Tests a device entry rule by rule and returns the first one broken as a field and a text id.
 * check builds no text itself; text and reasonText word its result afterwards. Missing fields are
 * tested before the finer rules, so an empty address is reported ahead of an apostrophe in the
 * name.
 */
#include "KXDeviceEntryCheck.h"

#include <algorithm>

#include "widgets/CXmlLanguage.h"
#include "devices/KXDevParamWrap.h"
#include "settings/KXStoredPasswordCipher.h"

namespace {

enum TextId : int
{
    kPasswordLabelText = 589,
    kNameEmptyText = 590,
    kAddressEmptyText = 591,
    kPortEmptyText = 592,
    kUserEmptyText = 593,
    kApostropheText = 594,
    kUserLabelText = 809,
    kTooLongText = 1301,
    kNotLatin1Text = 1302,
    kKeyChangedText = 1303,
    kPortRangeText = 1362,
    kNameTooLongText = 1471,
    kNameControlText = 1472,
    kAddressFormText = 1473,
    kChannelCountText = 1474,
};

constexpr qint64 kMaxPort = 65535;

// A tab or a line break counts as a control character, a plain space does not; the address rule
// therefore tests for the space separately.
bool hasControl(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Returns 0 when the text can be accepted. An empty text is accepted too, which is what lets a
// password stay blank.
int cipherRefusal(const QString &text)
{
    switch (kxCipherFit(text)) {
    case KXCipherFit::TooLong:
        return kTooLongText;
    case KXCipherFit::NotLatin1:
        return kNotLatin1Text;
    case KXCipherFit::KeyChanged:
        return kKeyChangedText;
    case KXCipherFit::Fits:
    case KXCipherFit::Empty:
        break;
    }
    return 0;
}

} // namespace

namespace KXDeviceEntryCheck {

Refusal check(const Entry &entry, Source source)
{
    using F = Field;
    if (entry.name.isEmpty())
        return {F::Name, kNameEmptyText};
    if (entry.address.isEmpty())
        return {F::Address, kAddressEmptyText};
    // A negative port has a refusal of its own; 0 passes here and is judged further down by login
    // type.
    if (entry.port < 0)
        return {F::Port, kPortEmptyText};
    if (source == Source::Typed && entry.user.isEmpty())
        return {F::User, kUserEmptyText};
    // The apostrophe has closed quoted texts in statements of earlier versions.
    if (entry.name.contains(QLatin1Char('\'')))
        return {F::Name, kApostropheText};
    if (entry.name.size() > kMaxNameChars)
        return {F::Name, kNameTooLongText};
    if (hasControl(entry.name))
        return {F::Name, kNameControlText};
    if (entry.address.size() > kMaxAddressChars || hasControl(entry.address) ||
        entry.address.contains(QLatin1Char(' ')))
        return {F::Address, kAddressFormText};
    // Logins by ID reach the device through the P2P service; only the address login uses the port.
    if (entry.port > kMaxPort || (entry.loginType == 0 && entry.port < 1))
        return {F::Port, kPortRangeText};
    if (entry.channelCount < 0 || entry.channelCount > KXDevParamWrap::kMaxChannels)
        return {F::Channels, kChannelCountText};
    // The id is assigned inside the condition: 0 reads as false and control goes on to the next
    // rule.
    if (const int refusal = cipherRefusal(entry.user))
        return {F::User, refusal};
    if (const int refusal = cipherRefusal(entry.password))
        return {F::Password, refusal};
    return {};
}

QString text(const Refusal &refusal)
{
    // These two texts name a limit. It is filled in from the constant that check uses, so the
    // message follows when the limit is changed.
    switch (refusal.textId) {
    case kChannelCountText:
        return LoadStringFromID(refusal.textId).arg(KXDevParamWrap::kMaxChannels);
    case kNameTooLongText:
        return LoadStringFromID(refusal.textId).arg(kMaxNameChars);
    default:
        return LoadStringFromID(refusal.textId);
    }
}

// User and password share the cipher's refusal texts, so the label in front tells the two apart;
// the other reasons are returned as they are.
QString reasonText(const Refusal &refusal)
{
    const QString reason = text(refusal);
    switch (refusal.field) {
    case Field::User:
        return QStringLiteral("%1: %2").arg(LoadStringFromID(kUserLabelText), reason);
    case Field::Password:
        return QStringLiteral("%1: %2").arg(LoadStringFromID(kPasswordLabelText), reason);
    default:
        return reason;
    }
}

} // namespace KXDeviceEntryCheck
