/*
 * Plays record files through play instances, either as one list in a single instance or as a sync
 * group with one instance per file. The parsed options go to a Player, which reads the time span
 * of the files, sets up the library and, if wanted, a window with cells, then builds the instances
 * and starts them. From there the main thread either steps picture by picture or loops until the
 * end, a deadline, a screenshot or the closing of the window. Callbacks only record pictures and
 * the end of play in a shared Watch under its lock, and the main thread polls that.
 */
#include "LocalPlay.h"

#include "kxtool/ToolCommand.h"
#include "kxtool/ToolWindow.h"

#include "CBaseRecordFile.h"
#include "RecordFileFactory.h"
#include "render/gl/CAppleRender.h"

#include "kxplatform/GlView.h"

#include "kxplay.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace kxplaytool {
namespace {

using Clock = std::chrono::steady_clock;
// Times of play are in microseconds, so this is 10 s for one press of an arrow key.
constexpr uint64_t kSeekStepUs = 10000000;
constexpr auto kPollInterval = std::chrono::milliseconds(20);
// How long stepFrames waits for one picture before it takes it that none will come.
constexpr auto kStepWait = std::chrono::seconds(10);
constexpr int kCellWidth = 480;
constexpr int kCellHeight = 270;

struct Speed
{
    const char *text;
    int mode;
    double slowdown; // how much longer than the recording playing takes
};

// The text must match exactly: "1/2" is known, "0.5" is not. The same table serves parsing and,
// through slowdownOf, the reckoning of how long play may take.
constexpr Speed kSpeeds[] = {
    {"1", 1, 1},   {"2", 16, 0.5}, {"4", 17, 0.25}, {"8", 18, 0.125}, {"16", 19, 0.0625},
    {"1/2", 4, 2}, {"1/4", 5, 4},  {"1/8", 6, 8},   {"1/16", 7, 16},
};

// Mode 17 gives 0.25, so 60 s of recording take 15 s to play. A mode outside the table counts as
// normal speed.
double slowdownOf(int mode)
{
    for (const Speed &s : kSpeeds) {
        if (s.mode == mode)
            return s.slowdown;
    }
    return 1;
}

// A damaged file can claim a span of centuries, which the clock's nanoseconds cannot hold: the time
// allowed for play saturates far inside the clock's range instead.
Clock::time_point deadlineAfter(double seconds)
{
    constexpr double kLongest = 1e9; // about 31 years
    // Negative values count as 0 and a fraction is dropped: 90.5 allows 90 s.
    return Clock::now() + std::chrono::seconds(int64_t(std::min(std::max(seconds, 0.0), kLongest)));
}

// The whole text has to be a number: empty text and trailing letters are refused, and NaN fails
// the range test. The upper limit keeps the value small enough to be turned into microseconds in
// 64 bits. out is overwritten even when the result is false.
bool parseSeconds(const char *text, double &out)
{
    char *end = nullptr;
    out = std::strtod(text, &end);
    return end && end != text && *end == '\0' && out >= 0 && out < 1e7;
}

// Pictures and the end of play, from the instances' callbacks.
struct Watch
{
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
    // New pictures of all printers together; it stays 0 when playing in a window, where no Printer
    // is registered.
    size_t pictures = 0;

    static void onMessage(unsigned message, void *user)
    {
        auto *self = static_cast<Watch *>(user);
        if (message != KXPLAY_MSG_STREAM_END)
            return;
        // Changing the flag under the lock means the loop cannot test it, miss the change and then
        // sleep through the notification.
        std::lock_guard<std::mutex> guard(self->lock);
        self->ended = true;
        self->changed.notify_all();
    }
};

// Prints each picture one member hands to its picture callback.
struct Printer
{
    Watch *watch;
    int member; // -1: a single instance
    // Zero also says that lastTime is not set yet, so a first picture at time 0 is still counted.
    size_t count = 0;
    uint64_t lastTime = 0;

    static void onPicture(const KXPlayPictureInfo *info, void *user)
    {
        auto *self = static_cast<Printer *>(user);
        // One lock for all members: it guards the counts and also keeps the two-part output lines
        // of different members from mixing.
        std::lock_guard<std::mutex> guard(self->watch->lock);
        // A paused or starved player draws its picture again: that is no new picture.
        if (self->count > 0 && info->Time == self->lastTime)
            return;
        self->lastTime = info->Time;
        ++self->count;
        ++self->watch->pictures;
        if (self->member >= 0)
            std::printf("member %d ", self->member);
        std::printf("picture %zu time %llu\n", self->count, static_cast<unsigned long long>(info->Time));
        // Into a pipe stdout is buffered in blocks; the flush lets a reader see each picture as it
        // comes.
        std::fflush(stdout);
        self->watch->changed.notify_all();
    }
};

struct PlayDeleter
{
    // unique_ptr does not call its deleter for null, so the empty entry play puts into m_members
    // is harmless.
    void operator()(KXPlayInstance_ *h) const { KXPlayDestroyPlayInstance(h); }
};
using PlayPtr = std::unique_ptr<KXPlayInstance_, PlayDeleter>;

// Opens the file only for its times and closes it on return. On false, begin and end are left as
// they were.
bool timeRangeOf(const std::string &path, uint64_t &begin, uint64_t &end)
{
    int rc = kxplay::kRecordFailed;
    std::unique_ptr<kxplay::CBaseRecordFile> file = kxplay::OpenRecordFile(path.c_str(), nullptr, false, rc);
    if (!file)
        return false;
    file->GetTimeRange(begin, end);
    return true;
}

// Numbers count from 0: member 1 of 3 turns "shot.png" into "shot-1.png", and "shot" into
// "shot-1". A single member keeps the path as given.
std::string memberScreenshot(const std::string &path, size_t member, size_t members)
{
    if (members == 1)
        return path;
    const size_t dot = path.rfind('.');
    const std::string suffix = "-" + std::to_string(member);
    return dot == std::string::npos ? path + suffix : path.substr(0, dot) + suffix + path.substr(dot);
}

class Player
{
public:
    Player(const LocalPlayOptions &o, bool sync) : m_o(o), m_sync(sync) {}

    // Finds the files that open, then wraps the library, and the display if one is used, around
    // play. Returns 0 on success and 1 on failure.
    int run()
    {
        // Reversed limits, so the first file that opens sets both. Files spanning 100..200 and
        // 150..300 give 100..300.
        uint64_t begin = UINT64_MAX, end = 0;
        for (const std::string &path : m_o.files) {
            uint64_t b = 0, e = 0;
            if (!timeRangeOf(path, b, e)) {
                std::fprintf(stderr, "kxplay-tool: %s does not open as a record file\n", path.c_str());
                // A file that does not open is left out and the others still play; only when none
                // opens does the run fail.
                continue;
            }
            begin = std::min(begin, b);
            end = std::max(end, e);
            m_ranges.push_back({path, b, e});
        }
        if (m_ranges.empty())
            return 1;
        m_begin = begin;
        m_end = end;

        KXPlayInitPlayLib(4, 0, nullptr);
        // Stays 1 if the display cannot be opened, which still leads through the library's
        // deinitialisation below.
        int code = 1;
        if (m_o.noWindow) {
            code = play(nullptr);
        } else {
            // Xlib wants its thread support set up before any other Xlib call, so this precedes
            // XOpenDisplay.
            kxplatform::initX11Threads();
            Display *display = XOpenDisplay(nullptr);
            if (!display) {
                std::fprintf(stderr, "kxplay-tool: cannot open the X display (is DISPLAY set?)\n");
            } else {
                code = playInWindow(display);
                XCloseDisplay(display);
            }
        }
        KXPlayDeinitPlayLib();
        return code;
    }

private:
    struct Range
    {
        std::string path;
        uint64_t begin, end;
    };

    int playInWindow(Display *display)
    {
        const size_t cells = m_sync ? m_ranges.size() : 1;
        // The grid is as near to square as it gets: 5 cells give 3 columns and (5 + 2) / 3 = 2
        // rows, a window of 1440 x 540, with cell 4 at x 480, y 270. run has refused an empty
        // list, so columns is at least 1.
        const int columns = int(std::ceil(std::sqrt(double(cells))));
        const int rows = int((cells + size_t(columns) - 1) / size_t(columns));
        kxtool::ToolWindow window(display, columns * kCellWidth, rows * kCellHeight,
                                  m_sync ? "kxplay-tool syncplay" : "kxplay-tool playfile");
        if (!window.waitMapped(5000)) {
            std::fprintf(stderr, "kxplay-tool: the window was not shown\n");
            return 1;
        }
        kxplay::UseGlRender();
        std::vector<Window> cellWindows;
        for (size_t i = 0; i < cells; ++i) {
            const int x = int(i % size_t(columns)) * kCellWidth, y = int(i / size_t(columns)) * kCellHeight;
            Window cell = XCreateSimpleWindow(display, window.id(), x, y, kCellWidth, kCellHeight, 0,
                                              BlackPixel(display, DefaultScreen(display)),
                                              BlackPixel(display, DefaultScreen(display)));
            XMapWindow(display, cell);
            cellWindows.push_back(cell);
        }
        // Waits until the server has handled the requests, so the cells exist before their ids are
        // given to the play instances.
        XSync(display, False);
        const int code = play(&window, cellWindows);
        for (Window cell : cellWindows)
            XDestroyWindow(display, cell);
        return code;
    }

    // Builds the instances, seeks, starts, then hands over to stepFrames or loop. Without a window
    // cells is empty and each instance gets a Printer instead.
    int play(kxtool::ToolWindow *window, const std::vector<Window> &cells = {})
    {
        m_printers.reserve(m_ranges.size());
        if (m_sync) {
            m_control.reset(KXPlayCreatePlayInstance(KXPLAY_KIND_SYNC_PLAY));
            for (size_t i = 0; i < m_ranges.size(); ++i) {
                PlayPtr member(KXPlayCreatePlayInstance(KXPLAY_KIND_LOCAL_FILE));
                if (KXPlayOpenPlayFile(member.get(), m_ranges[i].path.c_str()) != 0) {
                    std::fprintf(stderr, "kxplay-tool: %s does not play\n", m_ranges[i].path.c_str());
                    // The member that did not open is destroyed here. Its index stays used, so the
                    // others keep their cells and numbers.
                    continue;
                }
                show(member.get(), window ? &cells[i] : nullptr, int(i));
                KXPlayAddSyncPlayInstance(m_control.get(), member.get());
                m_members.push_back(std::move(member));
            }
        } else {
            m_control.reset(KXPlayCreatePlayInstance(KXPLAY_KIND_LOCAL_FILE));
            std::vector<KXPlayFileListEntry> list;
            for (const Range &r : m_ranges) {
                KXPlayFileListEntry entry{};
                std::snprintf(entry.Path, sizeof entry.Path, "%s", r.path.c_str());
                entry.BeginTime = r.begin;
                entry.EndTime = r.end;
                list.push_back(entry);
            }
            const KXPlayNewOpenPlayFileListExParam param{list.data(), int32_t(list.size())};
            if (KXPlayNewOpenPlayFileListEx(m_control.get(), &param) != 0) {
                std::fprintf(stderr, "kxplay-tool: none of the files plays\n");
                return 1;
            }
            show(m_control.get(), window ? &cells[0] : nullptr, -1);
            m_members.emplace_back(); // the control instance is its own member
        }
        // Set on the control instance alone and before the start, so the end is reported once for
        // the whole run and cannot come before anyone listens.
        KXPlaySetCallbackMessageEx(m_control.get(), &Watch::onMessage, &m_watch);

        // --seek counts from the earliest begin of all files: 2.5 gives m_begin + 2500000.
        if (m_o.seekSeconds >= 0)
            seekTo(m_begin + uint64_t(m_o.seekSeconds * 1e6));
        KXPlayStartPlay(m_control.get());
        if (m_o.playMode != 1)
            KXPlaySetPlayMode(m_control.get(), m_o.playMode, 0);

        // With --step the run is stepFrames alone, which handles no keys and takes no screenshot.
        int code = m_o.step > 0 ? stepFrames() : loop(window);
        KXPlayStopPlay(m_control.get());
        // The instances go while the library is initialised and the cell windows exist; the
        // callers take those down after play returns.
        m_members.clear();
        m_control.reset();
        return code;
    }

    void show(KXPlayHandle h, const Window *cell, int member)
    {
        if (cell) {
            // The pointer argument carries the window id itself, not the address of the variable
            // holding it.
            KXPlaySetPlayWnd(h, reinterpret_cast<void *>(*cell));
            return;
        }
        // Each Printer has its own allocation, so the address given to the callback holds even if
        // the vector moves its elements.
        m_printers.push_back(std::make_unique<Printer>(Printer{&m_watch, member}));
        const PictureCallbackParam param{&Printer::onPicture, m_printers.back().get(), nullptr, 0};
        KXPlayRegisterPictureCallback(h, &param);
    }

    void seekTo(uint64_t time)
    {
        if (!m_sync) {
            KXPlaySetCurPlayedTimeEX(m_control.get(), time);
            return;
        }
        // A group does not seek; its members do before the group starts them.
        for (const PlayPtr &member : m_members)
            KXPlaySetCurPlayedTime(member.get(), time);
    }

    // In a group the time of the first member speaks for all, both for progress and for the moment
    // of the screenshot.
    KXPlayHandle firstMember() { return m_sync ? m_members.front().get() : m_control.get(); }

    // What changes with each new picture: the count printed, or the time of the picture in the window.
    uint64_t progress()
    {
        if (m_o.noWindow) {
            std::lock_guard<std::mutex> guard(m_watch.lock);
            return m_watch.pictures;
        }
        return KXPlayGetCurPlayedTime(firstMember());
    }

    // Any difference counts, also a time that went back. The last reading catches a picture that
    // came just as the deadline passed.
    bool waitProgress(uint64_t from, Clock::duration timeout = kStepWait)
    {
        const auto deadline = Clock::now() + timeout;
        while (progress() == from && Clock::now() < deadline)
            std::this_thread::sleep_for(kPollInterval);
        return progress() != from;
    }

    // Fails only if no first picture appears. Running out of pictures later is the normal end, so
    // --step 100 on a file of 40 pictures still returns 0.
    int stepFrames()
    {
        KXPlaySetPlayMode(m_control.get(), 3, 0);
        // Paused, the first picture is shown all the same; the steps go on from there.
        if (!waitProgress(0))
            return 1;
        for (int i = 0; i < m_o.step; ++i) {
            // Read before the step is requested; read afterwards, it could already include the new
            // picture and the wait would run its full 10 s.
            const uint64_t before = progress();
            KXPlaySetPlayMode(m_control.get(), 48, 0);
            if (!waitProgress(before))
                break; // the end of the files
        }
        return 0;
    }

    // A member that cannot be written does not stop the others, but it makes the result false.
    bool takeScreenshot()
    {
        bool ok = true;
        const size_t members = m_sync ? m_members.size() : 1;
        for (size_t i = 0; i < members; ++i) {
            KXPlayHandle h = m_sync ? m_members[i].get() : m_control.get();
            const std::string path = memberScreenshot(m_o.screenshot, i, members);
            if (KXPlayCapturePicture(h, path.c_str()) != 0) {
                std::fprintf(stderr, "kxplay-tool: cannot write %s\n", path.c_str());
                ok = false;
            } else {
                std::printf("screenshot %s at %.3f s\n", path.c_str(),
                            double(KXPlayGetCurPlayedTime(h) - m_begin) / 1e6);
            }
        }
        return ok;
    }

    // Acts on the control instance. paused belongs to loop, which also uses it to suspend its
    // deadline.
    void handleKey(KeySym key, bool &paused)
    {
        if (key == XK_space) {
            paused = !paused;
            // Resuming goes back to the speed given by --speed, not to normal speed.
            KXPlaySetPlayMode(m_control.get(), paused ? 3 : m_o.playMode, 0);
        } else if (key == XK_period) {
            // A single step leaves play paused, so the next space resumes it.
            paused = true;
            KXPlaySetPlayMode(m_control.get(), 48, 0);
        } else if ((key == XK_Left || key == XK_Right) && !m_sync) {
            const uint64_t now = KXPlayGetCurPlayedTime(m_control.get());
            // Compared before subtracting, as the times are unsigned. With m_begin at 100 s and
            // play at 104 s, Left goes to 100 s, not 94 s.
            uint64_t to = key == XK_Right ? now + kSeekStepUs
                                          : (now > m_begin + kSeekStepUs ? now - kSeekStepUs : m_begin);
            KXPlaySetCurPlayedTimeEX(m_control.get(), to);
            // The pause is set again after the seek, so play stays held at the new place.
            if (paused)
                KXPlaySetPlayMode(m_control.get(), 3, 0);
        }
    }

    // Runs until the end message, then lets the last pictures drain. Closing the window returns 0
    // at once.
    int loop(kxtool::ToolWindow *window)
    {
        const double seconds = double(m_end - m_begin) / 1e6 * slowdownOf(m_o.playMode);
        // Twice the expected time plus 30 s: a 60 s recording at 1/4 speed takes 240 s and is
        // given 510 s.
        const auto deadline = deadlineAfter(30 + seconds * 2);
        uint64_t firstShown = 0;
        bool paused = false;
        for (;;) {
            {
                // The block releases the lock before keys and screenshots are handled; callbacks
                // need it, and progress takes it again after the loop.
                std::unique_lock<std::mutex> guard(m_watch.lock);
                if (m_watch.changed.wait_for(guard, kPollInterval, [this] { return m_watch.ended; }))
                    break;
            }
            if (window) {
                if (!window->pump())
                    return 0;
                KeySym key;
                while (window->takeKey(key))
                    handleKey(key, paused);
            }
            if (!m_o.screenshot.empty()) {
                const uint64_t now = KXPlayGetCurPlayedTime(firstMember());
                // 0 means no picture yet. --at counts from the first time seen, so with --seek 30
                // --at 2 the picture is taken around 32 s.
                if (firstShown == 0)
                    firstShown = now;
                if (firstShown != 0 && now >= firstShown + uint64_t(m_o.atSeconds * 1e6))
                    return takeScreenshot() ? 0 : 1;
            }
            if (Clock::now() > deadline && !paused) {
                std::fprintf(stderr, "kxplay-tool: the files did not play to their end in time\n");
                return 1;
            }
        }
        // The end leaves the queue before the last pictures are shown: they follow at the pace of play.
        const auto quiet = std::chrono::milliseconds(int64_t(500 * std::max(1.0, slowdownOf(m_o.playMode))));
        // Goes on as long as each quiet spell brings a change. The spell is 500 ms at normal speed
        // or faster and 8 s (500 ms x 16) at 1/16.
        for (uint64_t last = progress(); waitProgress(last, quiet);)
            last = progress();
        // The files ended before the second asked for: the picture shown last.
        if (!m_o.screenshot.empty())
            return takeScreenshot() ? 0 : 1;
        std::printf("end of play\n");
        return 0;
    }

    // Borrowed, so the options must outlive the Player.
    const LocalPlayOptions &m_o;
    const bool m_sync;
    // Only the files that opened, in the order of the command line.
    std::vector<Range> m_ranges;
    uint64_t m_begin = 0;
    uint64_t m_end = 0;
    Watch m_watch;
    std::vector<std::unique_ptr<Printer>> m_printers;
    // Declared after m_watch and m_printers, so the instances are destroyed before the objects
    // their callbacks point to.
    PlayPtr m_control;
    std::vector<PlayPtr> m_members;
};

} // namespace

// Options and files may come in any order, and a repeated option keeps its last value. On false, o
// may be partly filled.
bool parseLocalPlayOptions(int argc, char **argv, size_t minFiles, LocalPlayOptions &o)
{
    // atSeconds is 0 by default, so only this flag tells "--at 0" from no --at.
    bool atGiven = false;
    for (int i = 0; i < argc; ++i) {
        // An option missing its value at the end of the line matches none of the value branches
        // and is refused as unknown.
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--speed") == 0 && hasValue) {
            const char *text = argv[++i];
            const Speed *found = nullptr;
            for (const Speed &s : kSpeeds) {
                if (std::strcmp(s.text, text) == 0)
                    found = &s;
            }
            if (!found)
                return false;
            o.playMode = found->mode;
        } else if (std::strcmp(argv[i], "--seek") == 0 && hasValue) {
            if (!parseSeconds(argv[++i], o.seekSeconds))
                return false;
        } else if (std::strcmp(argv[i], "--step") == 0 && hasValue) {
            if (!kxtool::parseIntArg(argv[++i], o.step) || o.step < 1)
                return false;
        } else if (std::strcmp(argv[i], "--screenshot") == 0 && hasValue) {
            o.screenshot = argv[++i];
        } else if (std::strcmp(argv[i], "--at") == 0 && hasValue) {
            if (!parseSeconds(argv[++i], o.atSeconds))
                return false;
            atGiven = true;
        } else if (std::strcmp(argv[i], "--no-window") == 0) {
            o.noWindow = true;
        } else if (argv[i][0] != '-') {
            o.files.push_back(argv[i]);
        } else {
            return false;
        }
    }
    // --at and --screenshot are accepted only together.
    return o.files.size() >= minFiles && atGiven == !o.screenshot.empty();
}

int runLocalPlay(const LocalPlayOptions &o, bool sync)
{
    return Player(o, sync).run();
}

} // namespace kxplaytool
