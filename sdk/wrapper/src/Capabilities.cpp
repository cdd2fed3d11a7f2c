/*
 * Answers rights and ability questions by looking a term up in one of two constant tables.
 * hasAuthority takes the channel's bit from a login mask. hasAbility gathers its inputs in a
 * Sources, picks the row's rule by device kind and runs it. Neither changes what it reads, and
 * both answer 0 for a term without a row.
 */
#include "Capabilities.h"

#include <cstring>

namespace kxwrap {
namespace {

struct AuthorityTerm
{
    const char *term;
    const char *mask;      // channels 0-31
    const char *extension; // channels 32-287
};
const AuthorityTerm kAuthorityTerms[] = {{"preview", "PreviewChannel", "PreviewChannel_EX"},
                                         {"remote playback", "PlayBackChannel", "PlayBackChannel_EX"},
                                         {"download", "BackupChannel", "BackupChannel_EX"},
                                         {"ptz", "PtzControlChannel", "PtzControlChannel_Ex"}};

// What an ability row reads: the block (through the login answer's keys), the channel's camera and the
// stored whole-status report.
struct Sources
{
    // The two references borrow hasAbility's arguments, so a Sources must not outlive that call.
    const DevInfoBlock &info;
    uint32_t abilities; // "Abilities" of the channel's camera
    const std::array<uint8_t, kWholeStatusBytes> &wholeStatus;

    uint32_t key(const char *name) const { return loginValue(info, name); }
    bool abilityBit(int bit) const { return (abilities >> bit) & 1; }
    bool controlBitArray(int bit) const { return (loginArrayWord(info, "ControlBitArray", 0) >> bit) & 1; }
};

using Rule = bool (*)(const Sources &s);

// Each row needs all three rules, because hasAbility calls the chosen one without a null test; use
// yes or no for a fixed answer.
struct AbilityTerm
{
    const char *term;
    Rule recorder; // kinds 3 and 6
    Rule ipc;      // kind 4
    Rule other;    // every other kind
};

bool yes(const Sources &)
{
    return true;
}
bool no(const Sources &)
{
    return false;
}
bool talkToDevice(const Sources &s)
{
    return s.key("DualtalkShowTag") != 0;
}
bool talkAnalogue(const Sources &s)
{
    return s.key("DualtalkShowTag") != 0 && s.key("TalkMode") == 4;
}
bool reversePlayback(const Sources &s)
{
    // Tests bit 1, so a value of 2 answers yes and a value of 1 answers no.
    return (s.key("ControlBit2") >> 1) & 1;
}
bool faceAlarm(const Sources &s)
{
    return s.controlBitArray(6);
}
bool faceParam(const Sources &s)
{
    return s.controlBitArray(7);
}
bool newPtz(const Sources &s)
{
    return s.key("PTZVersion") != 0;
}

// For recorders the stream, ptz, channel talk and fisheye rows test the camera's ability bits,
// while for kind 4 they are fixed or come from login keys. TalkMode 3 satisfies both the half and
// the full duplex row. The kind 4 face alarm looks at bits 7 and 8 of the status word, and either
// one is enough: 0x80 and 0x100 both answer yes.
const AbilityTerm kAbilityTerms[] = {
    {"main stream", [](const Sources &s) { return s.abilityBit(0); }, yes, yes},
    {"sub stream", [](const Sources &s) { return s.abilityBit(1); }, yes, yes},
    {"mobile stream", [](const Sources &s) { return s.abilityBit(2); },
     [](const Sources &s) { return ((s.key("PageControl2") & 0xFF) >> 6 & 1) != 0; }, yes},
    {"ptz", [](const Sources &s) { return s.abilityBit(10); },
     [](const Sources &s) { return s.key("PtzHiddenFlag") == 0; }, no},
    {"talk to device", talkToDevice, talkToDevice, talkToDevice},
    {"talk to device analogue audio", talkAnalogue, talkAnalogue, talkAnalogue},
    {"talk to channel half duplex", [](const Sources &s) { return s.abilityBit(28); },
     [](const Sources &s) { return s.key("TalkMode") == 1 || s.key("TalkMode") == 3; }, no},
    {"talk to channel full duplex", [](const Sources &s) { return s.abilityBit(29); },
     [](const Sources &s) { return s.key("TalkMode") == 2 || s.key("TalkMode") == 3; }, no},
    {"fisheye", [](const Sources &s) { return s.abilityBit(19); },
     [](const Sources &s) { return s.key("isFishEye") != 0; }, no},
    {"reverse playback", reversePlayback, reversePlayback, reversePlayback},
    {"human face alarm", faceAlarm,
     [](const Sources &s) { return ((le16(s.wholeStatus.data() + 340) >> 7) & 3) != 0; }, faceAlarm},
    {"human face param", faceParam, no, faceParam},
    {"new ptz", newPtz, newPtz, newPtz},
};

// Byte 52 of the channel record, where the little-endian word tested by abilityBit starts.
constexpr size_t kAbilitiesInRecord = 8 + 44;

} // namespace

int hasAuthority(const DevInfoBlock &info, const std::string &term, uint32_t channel)
{
    for (const AuthorityTerm &t : kAuthorityTerms) {
        if (term != t.term)
            continue;
        if (channel < 32)
            return int((loginValue(info, t.mask) >> channel) & 1);
        // The extension covers eight words, channels 32-287; a higher channel has no bit and
        // counts as not allowed.
        if (channel > 287)
            return 0;
        // Channel 40 reads word 0, bit 8, and channel 287 reads word 7, bit 31. Taking channel %
        // 32 without subtracting 32 first gives the same bit.
        return int((loginArrayWord(info, t.extension, (channel - 32) / 32) >> (channel % 32)) & 1);
    }
    return 0;
}

int hasAbility(const DevInfoBlock &info, const std::array<uint8_t, kWholeStatusBytes> &wholeStatus,
               const std::array<uint8_t, kChannelRecordBytes> &channelRecord, const std::string &term)
{
    const Sources sources{info, le32(channelRecord.data() + kAbilitiesInRecord), wholeStatus};
    const int kind = DevInfoView(info).kind();
    for (const AbilityTerm &t : kAbilityTerms) {
        if (term != t.term)
            continue;
        // The kind decides the column once for the whole row, so the same term can be answered
        // from different sources on a recorder and on a camera.
        const Rule rule = kind == kKindNvr || kind == kKindHdvr ? t.recorder
                          : kind == kKindIpc                    ? t.ipc
                                                                : t.other;
        return rule(sources) ? 1 : 0;
    }
    return 0;
}

} // namespace kxwrap
