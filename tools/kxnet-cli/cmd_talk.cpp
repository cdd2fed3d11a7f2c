// kxnet-cli talk: two-way talk with ALSA in and out. The microphone's packets go to the device once it has
// accepted the talk, for --seconds of captured sound; the device's audio is played.
#include "CConnectionTable.h"
#include "CliLogin.h"
#include "ToolCommand.h"
#include "talk/DevDualtalk.h"

#include <kxnet.h>
#include <kxplatform/AudioIn.h>
#include <kxplatform/AudioOut.h>
#include <kxplay.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Holds a two-way talk with a device: captured packets go out through DevDualtalk, and the
// device's frames go to a play instance. runTalk logs in, creates both ends around one shared
// Talk, starts the talk, waits for acceptance and only then opens the capture. The callbacks
// onPacket, onFrame and onStatus update the counters and flags in Talk and wake runTalk through
// its condition variable. The end comes when enough packets have passed, the talk closes or the
// deadline is reached, and both ends are then torn down in order.
constexpr uint64_t kPacketsPerSecondX3 = 25; // 8000 samples/s in chunks of 960: 25 packets every 3 s

// lock guards the counters and closed. talk and play are borrowed: runTalk creates them, sets them
// here before any callback can use them, and releases them itself.
struct Talk
{
    std::mutex lock;
    std::condition_variable changed;
    kxnet::DevDualtalk *talk = nullptr;
    KXPlayHandle play = nullptr;
    uint64_t target = 0;
    uint64_t sent = 0;
    uint64_t received = 0;
    bool closed = false;

    static int onPacket(int, const char *data, void *user)
    {
        auto *self = static_cast<Talk *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        // Packets beyond the target are dropped, so sent never passes target. send runs with the
        // lock held and must therefore not call back into Talk on the same thread, as std::mutex
        // is not recursive.
        if (self->sent < self->target) {
            self->talk->send(reinterpret_cast<const uint8_t *>(data));
            ++self->sent;
            self->changed.notify_all();
        }
        return 0;
    }
    static void onFrame(const void *frame, uint32_t size, void *user)
    {
        auto *self = static_cast<Talk *>(user);
        // The player takes a pointer to non-const data while the callback is given const data, so
        // it gets a writable copy that lasts until this function returns.
        std::vector<uint8_t> copy(static_cast<const uint8_t *>(frame), static_cast<const uint8_t *>(frame) + size);
        // Handed over before the lock is taken, so the player's work does not hold up onPacket.
        KXPlayInputNetFrame(self->play, reinterpret_cast<__KX_FRAME_S__ *>(copy.data()), int(size));
        std::lock_guard<std::mutex> guard(self->lock);
        ++self->received;
        self->changed.notify_all();
    }
    static void onStatus(int status, void *user)
    {
        auto *self = static_cast<Talk *>(user);
        std::printf("%d %s\n", status, status == int(KXNetEDualtalkBusy) ? "KXNetEDualtalkBusy" : "KXNetMsgDualtalkClosed");
        std::fflush(stdout);
        std::lock_guard<std::mutex> guard(self->lock);
        // Once closed is set, both waits in runTalk end without their other conditions being met.
        self->closed = status == KXNetMsgDualtalkClosed;
        self->changed.notify_all();
    }
};

// Names must match exactly, including case; "g726-32" gives 38. An unknown name returns false and
// leaves codec as it was.
bool parseCodec(const std::string &text, int32_t &codec)
{
    static const struct
    {
        const char *name;
        int32_t codec;
    } kCodecs[] = {{"alaw", 1}, {"g726-16", 36}, {"g726-24", 37}, {"g726-32", 38}, {"g726-40", 39}};
    for (const auto &c : kCodecs)
        if (text == c.name) {
            codec = c.codec;
            return true;
        }
    return false;
}

int runTalk(int argc, char **argv)
{
    kxnetcli::Options options;
    int32_t codec = 1;
    uint64_t seconds = 0;
    const bool ok = kxnetcli::parseLoginOptions(options, argc, argv,
                                                {"--mode", "--codec", "--seconds", "--in", "--out"}, {}) &&
                    parseCodec(options.text("--codec", "alaw"), codec) &&
                    options.number("--seconds", 1, 3600, 5, seconds);
    const std::string talkMode = options.text("--mode", "old");
    if (!ok || (talkMode != "old" && talkMode != "half" && talkMode != "full" && talkMode != "analogue")) {
        return kxnetcli::usageExit(
            options, "usage: kxnet-cli talk " KXNETCLI_LOGIN_USAGE "\n"
                     "       [--mode old|half|full|analogue] [--codec alaw|g726-16|g726-24|g726-32|g726-40]\n"
                     "       [--seconds S] [--in ALSA-DEVICE] [--out ALSA-DEVICE] [--protect] [--timeout-ms MS]\n");
    }
    // These settings belong to no play instance, so they are made before any audio is created or
    // started.
    kxplatform::setAudioInDevice(options.text("--in"));
    kxplatform::setAudioOutDevice(options.text("--out"));
    kxnetcli::PrintedSession session;
    const int login = kxnetcli::loginFromOptions(options, session);
    if (login != kxnetcli::kExitOk)
        return login;

    Talk state;
    // Multiplying first keeps the fraction: 5 seconds give 125 / 3 = 41 packets, where 5 / 3 * 25
    // would give only 25. The result is rounded down.
    state.target = seconds * kPacketsPerSecondX3 / 3;
    state.play = KXPlayCreatePlayInstance(KXPLAY_KIND_DUAL_TALK);
    KXNetDualtalkParam param{};
    param.data_callback = &Talk::onFrame;
    param.status_callback = &Talk::onStatus;
    param.user_param = &state;
    // "half" and "full" both ask for a channel talk and differ in full_duplex; "analogue" sets
    // only its own flag, and "old" leaves all three false.
    param.channel_talk = talkMode == "half" || talkMode == "full";
    param.full_duplex = talkMode == "full";
    param.analogue_audio = talkMode == "analogue";
    auto talk = std::make_unique<kxnet::DevDualtalk>(kxnet::CConnectionTable::find(session.handle()), param);
    // Must be set before the capture starts, since onPacket sends through this pointer.
    state.talk = talk.get();
    int exitCode = kxnetcli::kExitOk;
    // One deadline serves both waits, so time spent on acceptance is taken from the talk itself.
    // With 5 seconds asked for, everything must be over within 25.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds + 20);
    if (!talk->start()) {
        exitCode = kxnetcli::kExitFailed;
    } else {
        {
            // Acceptance is polled every 20 ms because no callback here signals it. The inner
            // block releases the lock before the capture starts, as onPacket needs it.
            std::unique_lock<std::mutex> guard(state.lock);
            // Packets captured before the device accepts would be dropped: capture starts after.
            while (!talk->accepted() && !state.closed && std::chrono::steady_clock::now() < deadline)
                state.changed.wait_for(guard, std::chrono::milliseconds(20));
        }
        // The sample rate has to agree with kPacketsPerSecondX3, or the target no longer stands
        // for the seconds asked for.
        AudioTalkConfig_t config{8000, 16, codec, 0, 0};
        // Asked again because the loop also ends on a closed talk or at the deadline.
        if (!talk->accepted()) {
            std::printf("talk not accepted\n");
            exitCode = kxnetcli::kExitFailed;
        } else if (KXPlayRegisterSetDualCallback(state.play, &Talk::onPacket, &state) != 0 ||
                   KXPlayStartDualTalk(state.play, &config) != 0) {
            std::printf("capture device does not open\n");
            exitCode = kxnetcli::kExitFailed;
        } else {
            const bool echoed = talkMode != "half";
            std::unique_lock<std::mutex> guard(state.lock);
            // Except in "half" mode, as many frames must come back as packets went out. If fewer
            // arrive, the wait lasts until the deadline or until the talk closes.
            state.changed.wait_until(guard, deadline, [&] {
                return state.closed || (state.sent >= state.target && (!echoed || state.received >= state.target));
            });
        }
    }
    // The talk is stopped before the play instance is destroyed, because onFrame feeds that
    // instance. The talk object itself lives until the return, so state.talk still points to an
    // object while the capture is being stopped.
    talk->stop();
    KXPlayStopDualTalk(state.play);
    KXPlayDestroyPlayInstance(state.play);
    session.stop();
    std::printf("sent %llu packets, received %llu frames\n", (unsigned long long)state.sent,
                (unsigned long long)state.received);
    // Only the packets sent decide here: 41 sent and 12 received of a target of 41 still counts as
    // success.
    if (exitCode == kxnetcli::kExitOk && state.sent < state.target)
        exitCode = kxnetcli::kExitTimedOut;
    return exitCode;
}

const kxnetcli::CommandRegistrar registrar("talk",
                                           KXNETCLI_LOGIN_USAGE " [--mode M] [--codec C] "
                                           "[--seconds S] [--in DEV] [--out DEV]",
                                           "two-way talk with the device through ALSA", &runTalk);

} // namespace
