// Plays record files in a sync group and leaves main while the group still plays, so the process exit
// frees the live instances under a running time line. Exit 0 once pictures were shown; 2 bad use; 3 no
// picture within 30 s.
#include "kxplay.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

struct Shown
{
    std::mutex lock;
    std::condition_variable changed;
    int pictures = 0;

    static void onPicture(const KXPlayPictureInfo *, void *user)
    {
        auto *self = static_cast<Shown *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        ++self->pictures;
        self->changed.notify_all();
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    KXPlayInitPlayLib(4, 0, nullptr);
    KXPlayHandle group = KXPlayCreatePlayInstance(KXPLAY_KIND_SYNC_PLAY);
    static Shown shown;
    const PictureCallbackParam param{&Shown::onPicture, &shown, nullptr, 0};
    for (int i = 1; i < argc; ++i) {
        KXPlayHandle member = KXPlayCreatePlayInstance(KXPLAY_KIND_LOCAL_FILE);
        if (KXPlayOpenPlayFile(member, argv[i]) != 0 || KXPlayRegisterPictureCallback(member, &param) != 0 ||
            KXPlayAddSyncPlayInstance(group, member) != 0)
            return 2;
    }
    if (KXPlayStartPlay(group) != 0)
        return 2;
    std::unique_lock<std::mutex> guard(shown.lock);
    if (!shown.changed.wait_for(guard, std::chrono::seconds(30), [] { return shown.pictures >= 10; }))
        return 3;
    return 0; // the group, its members and the library are left as they are
}
