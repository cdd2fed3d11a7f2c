// The live cell's sound and talk over devsim: what the player writes into an ALSA WAV output of the test's
// own (channel 0 sends a 1 kHz tone, channel 1 a 600 Hz one), the live-view page's sound following the
// selected cell, what devsim receives of a talk fed from an ALSA capture file, and the sound cell the grid's
// saved status brings back.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <cstring>

#include "devices/DevMsgDistributor.h"
#include "devices/DeviceIteminfo.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "preview/KXPreview.h"
#include "preview/KXVideoScreen.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "shell/Widget_Status.h"
#include "support/DevsimDevice.h"
#include "support/GridFixture.h"
#include "support/ToneHz.h"
#include "widgets/KXKitServices.h"
#include "widgets/Model_MsgHelper.h"

using namespace kxpreview_test;

namespace {

// Has to match what devsim sends by itself, as loggedInDevsim sets a tone for channel 1 only.
constexpr int kCellHz = 1000; // channel 0
constexpr int kOtherHz = 600; // channel 1
// Differs from both channel tones, so a talk dump holding a cell's sound instead of the microphone
// would fail the frequency check.
constexpr int kMicHz = 440;   // what the talk's microphone hears
// Bytes in front of the first sample; a file no longer than this holds no sound yet.
constexpr qint64 kWavHead = 44;
constexpr qint64 kSecondOfPcm = 16000; // 8000 Hz, 16-bit mono

// Samples of an audio file decoded by ffmpeg to 8000 Hz mono; inputArgs name the input.
std::vector<int16_t> decodedSamples(const QStringList &inputArgs)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-loglevel"), QStringLiteral("error")}
                     << inputArgs
                     << QStringList{QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"),
                                    QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("8000"),
                                    QStringLiteral("-")});
    // An ffmpeg that cannot start, hangs or fails gives an empty vector. toneShare turns that into
    // 0, which the check for the expected tone rejects, so a broken decode cannot pass as silence.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    // The division drops an odd last byte, and the copy below uses the vector's size, so it stays
    // within both buffers.
    std::vector<int16_t> samples(size_t(bytes.size()) / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

// Mean power of the hz component (Goertzel) relative to the mean power of all samples; about 0.5 for a pure
// tone of hz, near 0 for one far from it.
double toneShare(const std::vector<int16_t> &samples, int hz)
{
    if (samples.empty())
        return 0;
    // The angle the tone advances per sample at 8000 Hz: 1000 Hz gives an eighth of a turn, about
    // 0.785.
    const double w = 2.0 * M_PI * hz / 8000.0;
    // s1 and s2 carry the filter's last two outputs from sample to sample; energy adds up the
    // squares of the raw samples for the comparison at the end.
    double s1 = 0, s2 = 0, energy = 0;
    for (int16_t x : samples) {
        const double s0 = double(x) + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += double(x) * double(x);
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    // Dividing by the sample count and the energy takes loudness and length out of the result, so
    // one threshold fits recordings of different lengths. Pure silence has no energy and yields 0
    // instead of a division by zero.
    return energy > 0 ? 2.0 * power / (double(samples.size()) * energy) : 0;
}

using kxtest::toneHz;

// Whether the WAV file's output has been closed: ALSA writes the lengths into its head only then.
bool wavClosed(const QString &path)
{
    QFile file(path);
    // An output closed before any sample was written counts as not closed, so callers first wait
    // for the file to grow.
    if (!file.open(QIODevice::ReadOnly) || file.size() <= kWavHead)
        return false;
    const QByteArray head = file.read(8);
    // Bytes 4 to 7 hold the little-endian length of everything after the first 8 bytes, copied as
    // they stand on a little-endian host. With 32000 bytes of samples the file has 32044 bytes and
    // the field must read 32036.
    quint32 riffBytes = 0;
    std::memcpy(&riffBytes, head.constData() + 4, 4);
    return head.startsWith("RIFF") && qint64(riffBytes) == file.size() - 8;
}

qint64 fileSize(const QString &path)
{
    // A file that does not exist yet has size 0, so a wait can poll before ALSA has created it.
    // The QFileInfo is new on each call and holds no earlier size.
    return QFileInfo(path).size();
}

// The grid's status as the shell writes it into the window-status file (one live view of the main window)
// and reads it back.
MainViewStatus throughStatusFile(const MainViewStatus &status)
{
    ViewStatus live;
    live.viewType = 1;
    live.mainViews = {status};
    WindowStatus main;
    main.isMainWindow = true;
    main.views = {live};
    QList<WindowStatus> written{main};
    Widget_Status::saveWidgetsStatus(written);
    const QList<WindowStatus> read = Widget_Status::readWidgetsStatus();
    // value(0) gives a default object when a list is empty, so a status lost on the way comes back
    // without streams and fails the caller's size check instead of reading past a list.
    return read.value(0).views.value(0).mainViews.value(0);
}

} // namespace

// Judges sound by files: a test logs in to devsim, points ALSA at a new WAV file, switches the
// sound on, and then watches the file grow, close and carry the right tone. useAlsa has to come
// before the action that opens the output, because an output already open goes on writing its
// earlier file. Talk works the same way in the other direction, from a raw file through the
// capture device into devsim's dump.
class CellSound : public GridTest
{
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // qgetenv returns an empty array both for an unset and for an empty variable, so TearDown
        // needs this flag to restore the right one of the two.
        m_alsaWasSet = qEnvironmentVariableIsSet("ALSA_CONFIG_PATH");
        m_alsaBefore = qgetenv("ALSA_CONFIG_PATH");
        m_group = addGroup(QStringLiteral("sound"));
        // The counter is static and shared by the cells of the whole process; tests compare
        // against this starting value, not against zero.
        m_openTalks = PreviewVideo::m_nOpenTalk;
    }
    void TearDown() override
    {
        // The simulated device goes before the base fixture is torn down; a test that has already
        // reset it leaves a null pointer, on which this does nothing.
        m_devsim.reset();
        if (m_alsaWasSet)
            qputenv("ALSA_CONFIG_PATH", m_alsaBefore);
        else
            qunsetenv("ALSA_CONFIG_PATH");
        GridTest::TearDown();
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    /** An entry logged in to a devsim of two channels sending audio (extra options added). */
    DeviceIteminfo *loggedInDevsim(std::vector<std::string> extra = {})
    {
        // Channel 1's tone is passed as "1=600"; extra options follow these.
        std::vector<std::string> args{"--channels", "2",         "--audio",
                                      "g711a",      "--tone-hz", "1=" + std::to_string(kOtherHz)};
        args.insert(args.end(), extra.begin(), extra.end());
        // Replaces a device left from an earlier call, which ends with it; each call also adds a
        // new entry.
        m_devsim = std::make_unique<kxdev_test::DevsimDevice>();
        if (!m_devsim->startDevsim(args))
            return nullptr;
        DeviceIteminfo *entry = addDevice(QStringLiteral("talker"));
        entry->CreateConnection();
        entry->m_strAddress = QStringLiteral("127.0.0.1");
        entry->m_nPort = quint16(m_devsim->port());
        entry->m_strUser = QStringLiteral("admin");
        entry->m_strPassword = m_devsim->password;
        entry->login(false);
        // The login completes while events are processed. All three conditions are waited for,
        // since the tests use the connection and the parameter wrapper as soon as they have the
        // entry. A timeout gives null, which callers must check.
        return eventually([entry] { return entry->m_bOnline && entry->m_pDev && entry->m_pParamWrap; })
                   ? entry
                   : nullptr;
    }

    /** From now on a new audio output writes the WAV file wav, and a new capture reads the raw PCM file
     *  mic (8000 Hz mono), or fails to open when mic is empty. ALSA reads its configuration again when
     *  the path changes. */
    void useAlsa(const QString &wav, const QString &mic = QString())
    {
        // Without a microphone the capture names a device that is not defined, so opening it
        // fails. With one, the file plugin reads its samples from mic, while what it would write
        // goes to /dev/null. The arg call belongs to the second branch alone.
        const QString capture =
            mic.isEmpty() ? QStringLiteral("capture.pcm \"kxnosuchdevice\"")
                          : QStringLiteral("capture.pcm { type file slave.pcm \"kxnull\" file \"/dev/null\" "
                                           "infile \"%1\" format \"raw\" }")
                                .arg(mic);
        // The counter gives each call a name of its own, asound-1.conf, asound-2.conf and so on;
        // reusing a name would leave the path as it was and ALSA with its old configuration.
        const QString conf = path(QStringLiteral("asound-%1.conf").arg(++m_alsaConfigs));
        QFile file(conf);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // asym sends playback and capture to different devices. Playback is copied into the WAV
        // file while the null device swallows it, so no sound hardware is needed. Both values go
        // into a single arg call, which does not search the inserted text for further place
        // markers.
        file.write(
            QStringLiteral("pcm.kxnull { type null }\n"
                           "pcm.!default {\n"
                           "    type asym\n"
                           "    playback.pcm { type file slave.pcm \"kxnull\" file \"%1\" format \"wav\" }\n"
                           "    %2\n"
                           "}\n")
                .arg(wav, capture)
                .toUtf8());
        // Closed before the variable names it, so ALSA cannot read a half-written configuration.
        file.close();
        qputenv("ALSA_CONFIG_PATH", conf.toLocal8Bit());
    }

    /** Raw PCM of a kMicHz tone for the talk's microphone. */
    QString micTone()
    {
        const QString raw = path(QStringLiteral("mic.raw"));
        // Blocks until the 20 seconds of tone are written. The -y lets a test that calls this in a
        // loop overwrite the file. On failure the result is empty, which useAlsa takes as a wish
        // for no microphone, so a test that needs one should check it first.
        const int code = QProcess::execute(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=%1:sample_rate=8000:duration=20").arg(kMicHz),
             QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("1"), raw});
        return code == 0 ? raw : QString();
    }

    /** A grid whose cells 0 and 1 preview channels 0 and 1 of entry. */
    std::unique_ptr<KXVideoScreen> gridOfTwo(DeviceIteminfo *entry)
    {
        auto grid = makeGrid();
        // The true starts the preview at once. Cell, channel and tone go together from here on:
        // cell 0 with 1000 Hz, cell 1 with 600 Hz.
        for (int ch = 0; ch < 2; ++ch)
            grid->cellAt(ch)->setChannel(addChannel(m_group, entry, ch), true);
        return grid;
    }

    // The pointer belongs to the grid's cell and dangles once the grid is reset.
    static PreviewVideo *video(const KXVideoScreen &grid, int cell) { return grid.cellAt(cell)->getVideo(); }

    std::unique_ptr<kxdev_test::DevsimDevice> m_devsim;
    kxGroupData *m_group = nullptr;
    int m_openTalks = 0;

private:
    // Removed with its files when the fixture is destroyed, which is after TearDown, so recordings
    // stay readable for the whole test.
    QTemporaryDir m_dir;
    bool m_alsaWasSet = false;
    QByteArray m_alsaBefore;
    int m_alsaConfigs = 0;
};

TEST_F(CellSound, OnlyTheSelectedCellIsHeard)
{
    DeviceIteminfo *entry = loggedInDevsim();
    ASSERT_NE(entry, nullptr);
    auto grid = gridOfTwo(entry);
    ASSERT_TRUE(video(*grid, 0)->isPreviewing());
    ASSERT_TRUE(video(*grid, 1)->isPreviewing());

    // Cell 0 selected and its sound switched on, as the page does for the selected cell.
    const QString first = path(QStringLiteral("first.wav"));
    useAlsa(first);
    grid->setSelectedVideo(grid->cellAt(0));
    grid->cellAt(0)->openOrCloseSound(true);
    EXPECT_TRUE(video(*grid, 0)->isSoundOn());
    EXPECT_TRUE(video(*grid, 0)->isSoundAudible());
    // The limit is 44 + 2 * 16000 = 32044 bytes, two seconds of sound and enough to measure the
    // tone.
    ASSERT_TRUE(eventually([&] { return fileSize(first) > kWavHead + 2 * kSecondOfPcm; }));

    // Selecting cell 1 silences cell 0: its output closes. Then cell 1 is heard, into a file of its own.
    const QString second = path(QStringLiteral("second.wav"));
    // Set before cell 1 opens its sound but while cell 0 is still playing: cell 0 stays with
    // first.wav, and the two recordings cannot mix.
    useAlsa(second);
    grid->setSelectedVideo(grid->cellAt(1));
    EXPECT_FALSE(video(*grid, 0)->isSoundOn());
    EXPECT_FALSE(video(*grid, 0)->isSoundAudible());
    // Decoding has to wait for this, since the lengths in the head are complete only after the
    // close.
    ASSERT_TRUE(eventually([&] { return wavClosed(first); }));
    grid->cellAt(1)->openOrCloseSound(true);
    ASSERT_TRUE(eventually([&] { return fileSize(second) > kWavHead + 2 * kSecondOfPcm; }));
    // Selecting no cell silences cell 1 too, which closes its file for the checks below.
    grid->setSelectedVideo(nullptr);
    EXPECT_FALSE(video(*grid, 1)->isSoundOn());
    ASSERT_TRUE(eventually([&] { return wavClosed(second); }));

    struct Heard
    {
        const char *why;
        QString wav;
        int hz;
        int otherHz;
    };
    // Each recording is checked for its own tone and against the other cell's, so swapped cells
    // fail as surely as mixed ones.
    const Heard heard[] = {{"cell 0 selected: channel 0 alone", first, kCellHz, kOtherHz},
                           {"cell 1 selected: channel 1 alone", second, kOtherHz, kCellHz}};
    for (const Heard &h : heard) {
        SCOPED_TRACE(h.why);
        const int found = toneHz({QStringLiteral("-i"), h.wav});
        EXPECT_NEAR(found, h.hz, 10);
        // toneHz finds the strongest tone, which a quiet second cell would not change; the shares
        // catch such a remainder.
        const std::vector<int16_t> samples = decodedSamples({QStringLiteral("-i"), h.wav});
        EXPECT_GT(toneShare(samples, h.hz), 0.3);
        EXPECT_LT(toneShare(samples, h.otherHz), 0.01) << "the other cell is not heard";
    }
}

TEST_F(CellSound, ThePagesSoundFollowsTheSelectedCellAtTheVolumeWidgetsVolume)
{
    DeviceIteminfo *entry = loggedInDevsim();
    ASSERT_NE(entry, nullptr);
    KXPreview page;
    page.resize(1280, 800);
    page.show();
    KXVideoScreen *grid = page.videoScreen();
    // openChannel names no cell and uses the selected one, so each cell is selected before its
    // channel is opened.
    for (int ch = 0; ch < 2; ++ch) {
        grid->setSelectedVideo(grid->cellAt(ch));
        grid->openChannel(addChannel(m_group, entry, ch));
    }
    ASSERT_TRUE(
        eventually([&] { return video(*grid, 0)->isPreviewing() && video(*grid, 1)->isPreviewing(); }));
    // The widgets are private to the page and found by object name; a renamed one comes back null
    // and stops the test at the assertion.
    auto *volumeButton = page.findChild<QToolButton *>(QStringLiteral("m_pBtnVolume"));
    auto *volumeWidget = page.findChild<QWidget *>(QStringLiteral("m_volWid"));
    ASSERT_TRUE(volumeButton && volumeWidget);
    auto *mute = volumeWidget->findChild<QToolButton *>(QStringLiteral("m_btnSound"));
    auto *slider = volumeWidget->findChild<QSlider *>(QStringLiteral("m_sldVolume"));
    ASSERT_TRUE(mute && slider);

    // The operator clicks cell 0, opens the volume widget, switches the sound on and sets the volume.
    const QString first = path(QStringLiteral("page-first.wav"));
    // Has to precede the click on the sound button, which opens cell 0's output.
    useAlsa(first);
    QTest::mouseClick(grid->cellAt(0), Qt::LeftButton, Qt::NoModifier, grid->cellAt(0)->rect().center());
    ASSERT_EQ(grid->selectedVideo(), grid->cellAt(0));
    QTest::mouseClick(volumeButton, Qt::LeftButton);
    ASSERT_TRUE(volumeWidget->isVisible());
    QTest::mouseClick(mute, Qt::LeftButton);
    // A value set on the slider, with no event sent to the cell, must reach the session through
    // the page's own connections.
    slider->setValue(60);
    EXPECT_TRUE(video(*grid, 0)->isSoundAudible());
    EXPECT_EQ(video(*grid, 0)->getRemoteVolume(), 60);
    ASSERT_TRUE(eventually([&] { return fileSize(first) > kWavHead + 2 * kSecondOfPcm; }));

    // Clicking the other playing cell moves the sound there, at the widget's volume; the first falls silent
    // (its output closes).
    const QString second = path(QStringLiteral("page-second.wav"));
    // Unlike the test on the bare grid, nothing switches cell 1's sound on here: the click alone
    // has to carry over both the sound and the volume of 60.
    useAlsa(second);
    QTest::mouseClick(grid->cellAt(1), Qt::LeftButton, Qt::NoModifier, grid->cellAt(1)->rect().center());
    ASSERT_EQ(grid->selectedVideo(), grid->cellAt(1));
    EXPECT_FALSE(video(*grid, 0)->isSoundOn());
    EXPECT_TRUE(video(*grid, 1)->isSoundOn());
    EXPECT_TRUE(video(*grid, 1)->isSoundAudible());
    EXPECT_EQ(video(*grid, 1)->getRemoteVolume(), 60);
    EXPECT_TRUE(volumeWidget->isVisible()) << "the opened widget stays for the next cell";
    ASSERT_TRUE(eventually([&] { return wavClosed(first); }));
    ASSERT_TRUE(eventually([&] { return fileSize(second) > kWavHead + 2 * kSecondOfPcm; }));
    grid->setSelectedVideo(nullptr);
    ASSERT_TRUE(eventually([&] { return wavClosed(second); }));

    struct Heard
    {
        const char *why;
        QString wav;
        int hz;
        int otherHz;
    };
    const Heard heard[] = {{"cell 0 selected: channel 0 alone", first, kCellHz, kOtherHz},
                           {"cell 1 selected: channel 1 alone", second, kOtherHz, kCellHz}};
    for (const Heard &h : heard) {
        SCOPED_TRACE(h.why);
        EXPECT_NEAR(toneHz({QStringLiteral("-i"), h.wav}), h.hz, 10);
        const std::vector<int16_t> samples = decodedSamples({QStringLiteral("-i"), h.wav});
        EXPECT_GT(toneShare(samples, h.hz), 0.3);
        EXPECT_LT(toneShare(samples, h.otherHz), 0.01) << "the other cell is not heard";
    }
}

TEST_F(CellSound, SoundStatesFollowTheCellTheDistributorAndTheStream)
{
    DeviceIteminfo *entry = loggedInDevsim();
    ASSERT_NE(entry, nullptr);
    auto grid = gridOfTwo(entry);
    // Keeps the outputs opened by the steps below in a file, away from the machine's sound device.
    useAlsa(path(QStringLiteral("states.wav")));
    PreviewVideo *cell = video(*grid, 0);
    PreviewVideoFrame *frame = grid->cellAt(0);
    DevMsgDistributor *distributor = DevMsgDistributor::getmsgDistributor();

    // on is the wish for sound kept by the cell, audible whether the session really plays. A mute
    // clears only audible, and audible without on does not occur in the table.
    struct Step
    {
        const char *what;
        std::function<void()> act;
        bool on;
        bool audible;
    };
    // The steps build on each other, each starting from the state the one before left, so they
    // cannot be reordered. openOrCloseSound without an argument turns the wish around: "sound off
    // while muted" finds it on, though nothing is heard, and ends with both off.
    const Step steps[] = {
        {"sound on", [&] { cell->openOrCloseSound(); }, true, true},
        {"a second open changes nothing", [&] { cell->openSound(); }, true, true},
        {"the distributor mutes it and the wish stays", [&] { distributor->closeSound(); }, true, false},
        {"audible again", [&] { frame->openSoundSwitchVideo(true); }, true, true},
        {"the other cell's mute does not touch it", [&] { video(*grid, 1)->closeSoundSwitchVideo(); }, true,
         true},
        {"muted through the frame", [&] { frame->openSoundSwitchVideo(false); }, true, false},
        {"sound off while muted", [&] { cell->openOrCloseSound(); }, false, false},
        {"no unmute without the wish", [&] { cell->openSoundSwitchVideo(); }, false, false},
        {"on through the frame", [&] { frame->openOrCloseSound(true); }, true, true},
        {"a pause ends the session's sound", [&] { cell->pausePlayer(); }, false, false},
        {"no sound without a preview", [&] { cell->openSound(); }, false, false},
        {"a restart comes without sound", [&] { cell->startPreview(); }, false, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(cell->isSoundOn(), step.on);
        EXPECT_EQ(cell->isSoundAudible(), step.audible);
    }
    ASSERT_TRUE(cell->isPreviewing());

    // A muted cell's output is closed, not merely quiet.
    const QString muted = path(QStringLiteral("muted.wav"));
    // The restart left the cell without sound, so openSound opens a new output, and that one goes
    // to muted.wav.
    useAlsa(muted);
    cell->openSound();
    // Half a second is enough, 44 + 8000 bytes; only the closing matters here, not the tone.
    ASSERT_TRUE(eventually([&] { return fileSize(muted) > kWavHead + kSecondOfPcm / 2; }));
    distributor->closeSound();
    EXPECT_TRUE(eventually([&] { return wavClosed(muted); }));

    // The volume is the session's, and a cell without a preview has none.
    cell->openSoundSwitchVideo();
    cell->setVolumeResp(60);
    EXPECT_EQ(cell->getRemoteVolume(), 60);
    frame->setVolume(35);
    EXPECT_EQ(cell->getRemoteVolume(), 35);
    // The session ends with the preview, and its volume of 35 and its sound go with it.
    frame->stopPreview();
    EXPECT_EQ(cell->getRemoteVolume(), 0);
    EXPECT_FALSE(cell->isSoundOn());
}

TEST_F(CellSound, TalkSendsTheMicrophoneToTheDeviceAndCountsItself)
{
    const QString dump = path(QStringLiteral("talk.alaw"));
    DeviceIteminfo *entry = loggedInDevsim({"--talk-dump", dump.toStdString()});
    ASSERT_NE(entry, nullptr);
    const QString mic = micTone();
    ASSERT_FALSE(mic.isEmpty());
    // Both directions are redirected before openTalk, as the capture is opened by the talk's
    // start.
    useAlsa(path(QStringLiteral("echo.wav")), mic);
    auto grid = makeGrid();
    // Talk needs a bound channel, not a preview.
    kxChannelData *channel = addChannel(m_group, entry, 0);
    // The false binds the channel without starting it.
    grid->cellAt(0)->setChannel(channel, false);
    PreviewVideo *cell = video(*grid, 0);
    ASSERT_FALSE(cell->isPreviewing());
    QSignalSpy changed(cell, &PreviewVideo::videoStatusChanged);

    cell->openTalk();
    EXPECT_TRUE(cell->isTalking());
    EXPECT_EQ(PreviewVideo::m_nOpenTalk, m_openTalks + 1);
    EXPECT_EQ(changed.size(), 1);
    // A-law takes one byte per sample, so 8000 bytes are one second at 8000 Hz.
    ASSERT_TRUE(eventually([&] { return fileSize(dump) > 8000; })) << "a second of the microphone";
    // A second openTalk ends the running talk, which brings the count back and emits the status
    // signal once more.
    cell->openTalk();
    EXPECT_FALSE(cell->isTalking());
    EXPECT_EQ(PreviewVideo::m_nOpenTalk, m_openTalks);
    EXPECT_EQ(changed.size(), 2);
    // The dump is bare A-law without a head, so ffmpeg has to be told the format and the rate.
    EXPECT_NEAR(toneHz({QStringLiteral("-f"), QStringLiteral("alaw"), QStringLiteral("-ar"),
                        QStringLiteral("8000"), QStringLiteral("-i"), dump}),
                kMicHz, 5);

    // A stop of the preview closes the talk too.
    grid->cellAt(0)->setChannel(channel, true);
    ASSERT_TRUE(cell->isPreviewing());
    cell->openTalk();
    ASSERT_TRUE(cell->isTalking());
    // No openTalk closes this one: stopping the preview has to end the talk and lower the count by
    // itself.
    grid->cellAt(0)->stopPreview();
    EXPECT_FALSE(cell->isTalking());
    EXPECT_EQ(PreviewVideo::m_nOpenTalk, m_openTalks);
}

TEST_F(CellSound, TalksTheDeviceOrTheMicrophoneRefuseEndWithText169)
{
    struct Case
    {
        const char *why;
        bool busy;         // devsim refuses every talk as busy
        bool microphone;   // the capture device opens
        bool opensAtFirst; // the start hands out a session
    };
    // A busy device refuses only after the session was handed out, so the cell talks for a moment
    // and then falls back. A capture that cannot open fails within the start, and the cell is
    // never seen talking. Both must end with the same text and count.
    const Case cases[] = {
        {"the device is busy", true, true, true},
        {"no microphone", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::string> extra;
        if (c.busy)
            extra.push_back("--talk-busy");
        DeviceIteminfo *entry = loggedInDevsim(extra);
        ASSERT_NE(entry, nullptr);
        useAlsa(path(QStringLiteral("refused.wav")), c.microphone ? micTone() : QString());
        auto grid = gridOfTwo(entry);
        PreviewVideo *cell = video(*grid, 0);
        // Both cases expect the same text, so a popup left from the first would let the second
        // pass without showing one. Deleting null is harmless when there was none.
        delete KXKitServices::getMsgHelper()->lastPopup();

        cell->openTalk();
        EXPECT_EQ(cell->isTalking(), c.opensAtFirst);
        ASSERT_TRUE(eventually([&] { return !cell->isTalking(); }));
        EXPECT_EQ(PreviewVideo::m_nOpenTalk, m_openTalks) << "the count is back where it was";
        EXPECT_EQ(lastPopupText(), QStringLiteral("The device is busy talking."));
        EXPECT_TRUE(cell->isPreviewing()) << "the preview goes on";
        // The cells go before their device, so the next turn starts with neither a preview nor a
        // talk from this one.
        grid.reset();
        m_devsim.reset();
    }
}

TEST_F(CellSound, ATalkWithoutPreviewEndsWithItsCellOrItsDevice)
{
    struct Case
    {
        const char *why;
        bool destroyCell; // else the device logs out
    };
    for (const Case &c : {Case{"the cell is destroyed", true}, Case{"the device logs out", false}}) {
        SCOPED_TRACE(c.why);
        DeviceIteminfo *entry = loggedInDevsim();
        ASSERT_NE(entry, nullptr);
        useAlsa(path(QStringLiteral("gone.wav")), micTone());
        auto grid = makeGrid();
        // Bound without a preview, so no preview's stop can end the talk; the cell's destructor or
        // the logout has to do it.
        grid->cellAt(0)->setChannel(addChannel(m_group, entry, 0), false);
        PreviewVideo *cell = video(*grid, 0);
        cell->openTalk();
        ASSERT_TRUE(cell->isTalking());

        if (c.destroyCell) {
            // cell dangles after this, which is why this branch looks at the static count alone.
            grid.reset();
        } else {
            entry->logout();
            EXPECT_FALSE(cell->isTalking());
        }
        EXPECT_EQ(PreviewVideo::m_nOpenTalk, m_openTalks);
        // The device ending its talks now would post their close to a freed cell, had the talk outlived it.
        m_devsim.reset();
        // Waiting for the entry to notice the lost device lets events still queued run now, where
        // a late one for the cell would show, instead of in the next turn.
        ASSERT_TRUE(eventually([entry] { return !entry->m_bOnline; }));
        // Matters for the logout case; in the other the grid is already gone and this does
        // nothing.
        grid.reset();
    }
}

TEST_F(CellSound, TheSavedStatusBringsBackTheSoundCell)
{
    DeviceIteminfo *entry = loggedInDevsim({"--kind", "ipc"});
    ASSERT_NE(entry, nullptr);
    // The restore opens channels the device reports online, as a camera's are while it is logged in.
    ASSERT_TRUE(eventually([entry] { return entry->getChState(0) == 2 && entry->getChState(1) == 2; }));
    const QString savedWav = path(QStringLiteral("saved.wav"));
    useAlsa(savedWav);
    auto grid = gridOfTwo(entry);
    // Cell 1 is selected, not cell 0, so a restore that merely falls back to the first cell is
    // noticed.
    grid->setSelectedVideo(grid->cellAt(1));
    grid->cellAt(1)->openOrCloseSound(true);
    ASSERT_TRUE(video(*grid, 1)->isSoundOn());
    ASSERT_TRUE(eventually([&] { return fileSize(savedWav) > kWavHead + kSecondOfPcm / 2; }));

    MainViewStatus status;
    grid->getLastStatus(status);
    ASSERT_EQ(status.streams.size(), 2);
    EXPECT_EQ(status.streams.at(0).isSoundOn, 0);
    EXPECT_EQ(status.streams.at(1).isSoundOn, 1);
    // The trip through the file also checks that the sound flag survives being written and read,
    // not just copied in memory.
    MainViewStatus back = throughStatusFile(status);
    ASSERT_EQ(back.streams.size(), 2);
    grid.reset();
    // Cell 1 is not silenced first: destroying the grid has to close the output, so whatever is
    // heard later comes from the restored one.
    ASSERT_TRUE(eventually([&] { return wavClosed(savedWav); })) << "the sound ends with the grid";

    const QString restoredWav = path(QStringLiteral("restored.wav"));
    useAlsa(restoredWav);
    auto restored = makeGrid();
    // Created before the restore begins, so a signal emitted within the call is counted too.
    QSignalSpy finished(restored.get(), &KXVideoScreen::restoreFinished);
    restored->restoreLayoutStatus(back);
    ASSERT_TRUE(eventually([&] { return finished.size() == 1; }));
    EXPECT_EQ(restored->cellNumber(restored->selectedVideo()), 1);
    EXPECT_FALSE(video(*restored, 0)->isSoundOn());
    EXPECT_TRUE(video(*restored, 1)->isSoundOn());
    EXPECT_TRUE(video(*restored, 1)->isSoundAudible());
    ASSERT_TRUE(eventually([&] { return fileSize(restoredWav) > kWavHead + 2 * kSecondOfPcm; }));
    // Switching the sound off closes the file, which has to be complete before its tone is
    // measured.
    restored->cellAt(1)->openOrCloseSound(false);
    ASSERT_TRUE(eventually([&] { return wavClosed(restoredWav); }));
    EXPECT_NEAR(toneHz({QStringLiteral("-i"), restoredWav}), kOtherHz, 10) << "channel 1 is heard again";
}
