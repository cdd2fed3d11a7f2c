#pragma once

#include <QJsonObject>

#include <cstdint>

/** What the account the client logged in with may do on each channel of an own device, as its login
 *  answer tells. All zero (everything refused) when the keys are absent. */
struct DevRemoteRights
{
    /** Right kinds as the current-user rights ask for them. */
    enum Kind : int
    {
        liveView = 0,
        playback = 1,
        ptz = 2,
        backup = 3,
    };

    uint32_t previewMask = 0;  ///< channels 0-31
    uint32_t playbackMask = 0;
    uint32_t backupMask = 0;
    uint32_t ptzMask = 0;
    bool userPreview = false;
    bool userPlayback = false;
    bool userBackup = false;
    bool userPtz = false;
    uint32_t previewWords[8] = {};  ///< word w: channels 32 * (w + 1) to 32 * (w + 1) + 31
    uint32_t playbackWords[8] = {};
    uint32_t backupWords[8] = {};
    uint32_t ptzWords[8] = {};

    /** The record of one login answer. */
    static DevRemoteRights fromLoginAnswer(const QJsonObject &loginAnswer);

    /** Whether the right of this kind is granted on channel ch; refused for an unknown kind and for a
     *  channel outside 0-287. */
    bool allows(int kind, int ch) const;
};
