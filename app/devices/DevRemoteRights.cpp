/*
 * Turns a device's login answer into per-channel rights and answers questions about them. Each
 * right has a switch for the user, a mask for channels 0 to 31 and eight further words for the
 * channels above; allows needs both the switch and the channel's bit.
 */
#include "DevRemoteRights.h"

#include <QJsonArray>
#include <QVariant>

namespace {

constexpr int kWordCount = 8;

void fillWords(uint32_t (&words)[kWordCount], const QJsonValue &value)
{
    const QJsonArray list = value.toArray();
    // Surplus elements are ignored and missing ones leave their words zero, which means refused.
    for (int i = 0; i < list.size() && i < kWordCount; ++i)
        words[i] = list.at(i).toVariant().toUInt();
}

uint32_t mask(const QJsonObject &answer, const char *key)
{
    // Read through QVariant because QJsonValue::toInt gives 0 for a number beyond the int range,
    // which a mask with bit 31 set is.
    return answer.value(QLatin1String(key)).toVariant().toUInt();
}

bool flag(const QJsonObject &answer, const char *key)
{
    return answer.value(QLatin1String(key)).toVariant().toBool();
}

} // namespace

DevRemoteRights DevRemoteRights::fromLoginAnswer(const QJsonObject &answer)
{
    DevRemoteRights rights;
    fillWords(rights.previewWords, answer.value("PreviewChannel_EX"));
    fillWords(rights.backupWords, answer.value("BackupChannel_EX"));
    fillWords(rights.playbackWords, answer.value("PlayBackChannel_EX"));
    // The device spells the PTZ array with a lower-case x.
    fillWords(rights.ptzWords, answer.value("PtzControlChannel_Ex"));
    rights.backupMask = mask(answer, "BackupChannel");
    rights.playbackMask = mask(answer, "PlayBackChannel");
    rights.previewMask = mask(answer, "PreviewChannel");
    rights.ptzMask = mask(answer, "PtzControlChannel");
    rights.userPreview = flag(answer, "UserPreview");
    rights.userPlayback = flag(answer, "UserPlayBack");
    rights.userPtz = flag(answer, "UserPtzControl");
    rights.userBackup = flag(answer, "UserBackup");
    return rights;
}

bool DevRemoteRights::allows(int kind, int ch) const
{
    constexpr int kChannels = 32 * (kWordCount + 1);
    if (ch < 0 || ch >= kChannels)
        return false;
    const struct
    {
        bool user;
        uint32_t mask;
        const uint32_t *words;
    } kinds[] = {{userPreview, previewMask, previewWords},
                 {userPlayback, playbackMask, playbackWords},
                 {userPtz, ptzMask, ptzWords},
                 {userBackup, backupMask, backupWords}};
    // The kind is range-checked first because it indexes the table, whose rows must stay in the
    // order of Kind.
    if (kind < liveView || kind > backup || !kinds[kind].user)
        return false;
    // Channel 70 takes words[70 / 32 - 1], that is words[1], and there bit 70 % 32 = 6.
    const uint32_t word = ch < 32 ? kinds[kind].mask : kinds[kind].words[ch / 32 - 1];
    return (word >> (ch % 32)) & 1u;
}
