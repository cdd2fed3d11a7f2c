// The file player page on a display of its own, playing this program's record files through devBase's
// local-play operations and the real player: the surface compared with ffmpeg's decode, the progress label
// and the player's clock read, the slider dragged and the buttons clicked with the X pointer, captures read
// back, refused files told by their message, the list of opened files kept as the operator edits it, files
// added through the file dialog, and the sound button of a file with sound.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <ostream>

#include "devices/devBase.h"
#include "files/KXFilesRegistration.h"
#include "files/Widget_Menu_OpenVideo.h"
#include "playback/Widget_Video.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXSharedSettings.h"
#include "shell/KXExtensionTable.h"
#include "support/ClientStyleSheet.h"
#include "support/EventSink.h"
#include "support/PageShot.h"
#include "support/Pictures.h"
#include "support/PlayerStage.h"
#include "support/ToneHz.h"
#include "ui_Widget_Menu_OpenVideo.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KxItemDelegate.h"

using namespace kxfiles_test;
using kxdev_test::waitFor;

// The stream operators for Qt types stand in the global namespace, where QString itself lives,
// because gtest prints failed values through argument-dependent lookup. Inside the unnamed
// namespace below they would not be found that way. The quotes make an empty text visible in a
// failure message.
inline std::ostream &operator<<(std::ostream &out, const QString &text)
{
    return out << '"' << text.toStdString() << '"';
}
// Joins the entries on one line, so a failed comparison of two path lists can be read side by
// side.
inline std::ostream &operator<<(std::ostream &out, const QStringList &texts)
{
    return out << texts.join(QStringLiteral(" | "));
}

namespace {

// These ids stand in for the messages themselves, so the expectations hold in whichever language
// is loaded. The first two are looked up with LoadStringFromID and compared with labels, the other
// three are handed to waitMessage.
constexpr int kTextSingleFrame = 247;
constexpr int kTextNoFile = 675;
constexpr int kTextAviFailed = 678;
constexpr int kTextPlayFailed = 679;
constexpr int kTextOpenFailed = 1230;

/** Which controls are enabled: play, pause, stop, then slow, fast, single step, capture, sound, slider. */
struct Controls
{
    // The six tool controls share one flag, as the page is expected to switch them together.
    bool play, pause, stop, tools;
};

// tools comes out true when the slow, fast, single step, capture and sound buttons and the slider
// are all enabled. A false value therefore says that at least one of the six is disabled, not that
// all of them are.
Controls controlsOf(const Ui::Widget_Menu_OpenVideo *form)
{
    const bool tools = form->slowBtn->isEnabled();
    return Controls{form->playBtn->isEnabled(), form->pauseBtn->isEnabled(), form->stopBtn->isEnabled(),
                    tools && form->fastBtn->isEnabled() && form->single_stepBtn->isEnabled() &&
                        form->captureBtn->isEnabled() && form->soundBtn->isEnabled() &&
                        form->videoSlider->isEnabled()};
}

// EXPECT_EQ on two Controls needs this comparison, and the printer below it to tell which of the
// four flags differs.
bool operator==(const Controls &a, const Controls &b)
{
    return a.play == b.play && a.pause == b.pause && a.stop == b.stop && a.tools == b.tools;
}

std::ostream &operator<<(std::ostream &out, const Controls &c)
{
    return out << "play " << c.play << " pause " << c.pause << " stop " << c.stop << " tools " << c.tools;
}

/** At start, and unchanged by a file that does not play. */
const Controls kInitial{false, false, false, false};
// Unlike the initial state, play is enabled here: a file that ended or was stopped still has its
// row in the list and can be started again.
const Controls kStopped{true, false, false, false};
// This is the state right after a start at normal speed, where play itself is disabled. After a
// speed step play is enabled as well, so the speed test writes that combination out in place.
const Controls kPlaying{false, true, true, true};

// Private leaves the switch by break and shares the final return, so the function returns a name
// for a value outside the enumeration too.
const char *formatName(RecordFormat format)
{
    switch (format) {
    case RecordFormat::Mp4:
        return "MP4";
    case RecordFormat::Avi:
        return "AVI";
    case RecordFormat::Private:
        break;
    }
    return "private";
}

/** Answers the next file dialog the page runs modally, as an operator does: notes what it offers once it has
 *  listed its folder, then types name into its file name field (picks the file when name is a path) and
 *  presses Open, or presses Cancel when name is empty. A dialog still open at the deadline is cancelled, so
 *  a failing test does not hang in it. */
class FileDialogHand
{
public:
    // Filled in a single poll, the first that finds rows in the dialog's list. If no dialog gets
    // that far, the defaults remain and shown stays false.
    struct Seen
    {
        bool shown = false;
        QStringList filters;
        QString filterShown;
        QString folder;
        QStringList listed;
        bool oneExistingFile = false;
        bool kitDelegate = false;
    };

    // Create the hand before clicking the button that opens the dialog. A modal dialog runs an
    // event loop of its own, and this timer keeps firing inside it, where the test's own code
    // would have to wait. The clock starts here too, so the deadline counts from construction and
    // not from the dialog's appearance.
    explicit FileDialogHand(const QString &name) : m_name(name)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_clock.start();
        m_timer.start(50);
    }
    const Seen &seen() const { return m_seen; }
    /** Whether Open or Cancel was pressed. */
    bool answered() const { return m_answered; }

private:
    // Hidden dialogs are passed over, so one that has been closed but not yet destroyed is not
    // taken for the open one.
    static QFileDialog *shownDialog()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
                return dialog;
        return nullptr;
    }
    // The button box is found by the object name that Qt's own dialog gives it. A native dialog
    // has no such child widgets, which is why the test switches native dialogs off before using
    // this class.
    static void press(QFileDialog *dialog, QDialogButtonBox::StandardButton which)
    {
        auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    }
    // One timer tick advances the dialog by at most one step: wait for the dialog, note its
    // contents and enter the name, put the suggestions away, press Open. Returning between the
    // steps lets the dialog's event loop react to the step before.
    void poll()
    {
        QFileDialog *dialog = shownDialog();
        if (!dialog)
            return;
        // Rejecting leaves m_answered false, so the test waiting on answered() fails instead of
        // taking the closed dialog for a choice. The timer is stopped first, so no later tick
        // handles the dialog again.
        if (m_clock.elapsed() > kWaitMs) {
            m_timer.stop();
            dialog->reject();
            return;
        }
        if (!m_seen.shown) {
            // Qt's file system model fills in the background, and its rows are counted below the
            // view's root index, which is the folder shown. An empty folder looks the same as one
            // still being listed, so a folder used with this class must hold at least one file
            // that passes the filter; otherwise the dialog runs into the deadline.
            const auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
            const int rows = view->model()->rowCount(view->rootIndex());
            if (rows == 0)
                return; // still listing its folder
            m_seen.shown = true;
            m_seen.filters = dialog->nameFilters();
            m_seen.filterShown =
                dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))->currentText();
            m_seen.folder = dialog->directory().absolutePath();
            for (int row = 0; row < rows; ++row)
                m_seen.listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
            // Sorted by name, so the comparison does not depend on the order in which the model
            // delivers its rows.
            m_seen.listed.sort();
            m_seen.oneExistingFile = dialog->fileMode() == QFileDialog::ExistingFile;
            m_seen.kitDelegate = qobject_cast<KxItemDelegate *>(dialog->itemDelegate()) != nullptr;
            // The timer is stopped and the answer recorded before the press, since the press
            // closes the dialog and so ends the loop that this poll runs in.
            if (m_name.isEmpty()) {
                m_timer.stop();
                m_answered = true;
                press(dialog, QDialogButtonBox::Cancel);
                return;
            }
            // A name is typed; a file of another folder is picked by its path, as browsing to it does.
            if (QDir::isAbsolutePath(m_name))
                dialog->selectFile(m_name);
            else
                QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")), m_name);
            // Open is left to a later tick, as the name field, its suggestions and the state of
            // the button first have to follow the entered text.
            return;
        }
        // The names the field suggests are put away, as they would take the click; Open is offered once the
        // typed name is an existing file.
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (edit->completer() && edit->completer()->popup()->isVisible()) {
            edit->completer()->popup()->hide();
            return;
        }
        auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        // A name that matches no file keeps Open disabled. The ticks then go on without pressing
        // anything until the deadline rejects the dialog.
        if (box->button(QDialogButtonBox::Open)->isEnabled()) {
            m_timer.stop();
            m_answered = true;
            press(dialog, QDialogButtonBox::Open);
        }
    }

    const QString m_name;
    QTimer m_timer;
    QElapsedTimer m_clock;
    Seen m_seen;
    bool m_answered = false;
};

// A test gets a player stage of its own, so the list of files, the speed and the collected
// messages start afresh. The helpers reach the page, its form and the record files through that
// stage and own none of them.
class FilePlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_stage = std::make_unique<PlayerStage>();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may use page() and
        // form() without asking for the stage's error again.
        ASSERT_TRUE(m_stage->error().isEmpty()) << m_stage->error();
    }
    void TearDown() override { m_stage.reset(); }

    Widget_Menu_OpenVideo *page() const { return m_stage->page(); }
    Ui::Widget_Menu_OpenVideo *form() const { return page()->form(); }
    PlayerFiles &files() { return m_stage->files(); }

    RecordFile minute(RecordFormat format)
    {
        // ASSERT macros need a function returning void, so this one records the failure with
        // EXPECT and hands the file back regardless. That is why the callers check isValid()
        // themselves before they use the path.
        const RecordFile file = files().minute(format);
        EXPECT_TRUE(file.isValid()) << files().error();
        return file;
    }
    /** Opens path as the shell does and waits for the first progress of its session. */
    void givenPlaying(const QString &path)
    {
        // playId() is read straight after the call without waiting, so setFileName must have
        // opened the file by the time it returns. The progress arrives later and is waited for. A
        // failed ASSERT returns from this helper, not from the test that called it.
        page()->setFileName(path);
        ASSERT_NE(page()->playId(), nullptr) << m_stage->messages();
        ASSERT_TRUE(m_stage->waitPlayedPast(PlayerFiles::begin()));
    }
    /** The player's clock advance over the next stepMs of record; the wall-clock milliseconds it took. */
    qint64 msToAdvance(qint64 stepMs)
    {
        // The target lies one millisecond short of the step, so a frame exactly stepMs later
        // counts as past it: for a step of 100 the wait is for a time past from + 99, which a
        // frame at from + 100 meets. A wait that runs out gives -1, which fails the lower bounds
        // the callers set.
        const QDateTime from = m_stage->playedTime();
        QElapsedTimer timer;
        timer.start();
        return m_stage->waitPlayedPast(from.addMSecs(stepMs - 1)) ? timer.elapsed() : -1;
    }

    std::unique_ptr<PlayerStage> m_stage;
};

} // namespace

// ---- playing, seeking, capturing and the end of a file
// -------------------------------------------------------

TEST_F(FilePlayer, EachFormatPlaysSeeksCapturesAndStopsAtItsEnd)
{
    // With the view as large as the source picture, the later PSNR comparisons measure decoding
    // and not scaling.
    EXPECT_EQ(form()->widget->size(), QSize(kSourceWidth, kSourceHeight)) << "the view does not scale";
    EXPECT_EQ(form()->label->text(), LoadStringFromID(kTextNoFile));
    EXPECT_EQ(controlsOf(form()), kInitial);
    // One page plays the three formats in turn, so the second and third start from the stopped
    // state their predecessor left. Each adds a row, which the count after the loop relies on.
    for (RecordFormat format : {RecordFormat::Mp4, RecordFormat::Avi, RecordFormat::Private}) {
        SCOPED_TRACE(formatName(format));
        const RecordFile file = minute(format);
        ASSERT_TRUE(file.isValid());
        givenPlaying(file.path);
        EXPECT_EQ(page()->vendorType(), 0);
        EXPECT_TRUE(form()->widget->isRender());
        EXPECT_EQ(controlsOf(form()), kPlaying);

        // The label counts the seconds of the file from its first frame, out of its whole minute.
        ASSERT_TRUE(m_stage->waitProgress(2, kMinuteSeconds)) << form()->label->text();
        EXPECT_GE(form()->videoSlider->value(), 1) << "never 0 while playing";

        // Stepping holds the picture, so the seek's picture stays on the surface.
        ASSERT_TRUE(m_stage->click(form()->single_stepBtn));
        // A click made with the X pointer reaches the page as an event, so its effect is polled
        // for instead of read once.
        ASSERT_TRUE(waitFor([&] { return page()->isSingleFrame(); }));
        EXPECT_EQ(form()->Speed->text(), LoadStringFromID(kTextSingleFrame));
        ASSERT_TRUE(m_stage->settledTime().isValid());
        // The slider counts in percent of the file: 50 of a 60 second file is second 30, which the
        // picture, the clock and the label are then held to.
        ASSERT_TRUE(m_stage->dragSliderTo(50));
        double best = 0;
        EXPECT_TRUE(m_stage->waitShows(file, 30, &best)) << "best PSNR " << best;
        // This guards the match above it. If the pictures of neighbouring seconds were alike, a
        // seek landing a second off would pass as well; the shown picture must stay below 30 dB
        // against second 29.
        EXPECT_LT(kxdev_test::psnr(m_stage->shownPicture(),
                                   PlayerFiles::reference(file, 29, form()->widget->size())),
                  30)
            << "a second earlier is another picture";
        EXPECT_EQ(m_stage->settledTime(), PlayerFiles::begin().addSecs(30));
        ASSERT_TRUE(m_stage->waitProgress(30, kMinuteSeconds)) << form()->label->text();
        // The wait above compares numbers; this pins the written form, hours, minutes and seconds
        // with leading zeros on both sides of the slash.
        EXPECT_EQ(form()->label->text(), QStringLiteral("00:00:30/00:01:00"));
        EXPECT_EQ(form()->videoSlider->value(), 50);

        // The capture is the shown picture, named by its time in the day's "Manual Capture" folder.
        const QDateTime shown = PlayerFiles::begin().addSecs(30);
        // The day gives the folder and the full time the file name. A picture shown at 03:04:05 on
        // 2 January 2020 would be Manual Capture/20200102/20200102030405.png.
        const QString expected =
            QStringLiteral("%1/Manual Capture/%2/%3.png")
                .arg(m_stage->pictureFolder(), shown.toString(QStringLiteral("yyyyMMdd")),
                     shown.toString(QStringLiteral("yyyyMMddhhmmss")));
        // The messages are emptied first, so the path looked for below can come only from this
        // capture's own message.
        m_stage->clearMessages();
        ASSERT_TRUE(m_stage->click(form()->captureBtn));
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(expected); }, kWaitMs)) << expected;
        EXPECT_TRUE(waitFor([&] { return m_stage->messages().contains(expected); })) << m_stage->messages();
        const QImage captured(expected);
        ASSERT_FALSE(captured.isNull());
        const double capturedPsnr = kxdev_test::psnr(captured, PlayerFiles::reference(file, 30));
        EXPECT_GE(capturedPsnr, 30);

        // Near the end at normal speed: the player's "file play end" stops the page, and the list stays.
        ASSERT_TRUE(m_stage->dragSliderTo(97));
        // 97 percent of 60 seconds is 58.2, so second 58 is on the surface and about two seconds
        // are left to play. That keeps the wait for the end short while still reaching it by
        // normal playback.
        ASSERT_TRUE(m_stage->waitShows(file, 58, &best)) << "best PSNR " << best;
        ASSERT_TRUE(m_stage->click(form()->playBtn));
        ASSERT_TRUE(waitFor([&] { return page()->playId() == nullptr; }, kWaitMs)) << form()->label->text();
        EXPECT_EQ(form()->videoSlider->value(), 0);
        EXPECT_EQ(form()->label->text(), LoadStringFromID(kTextNoFile));
        // Stopped and not initial: the row stays current after the end, so play is offered again.
        EXPECT_EQ(controlsOf(form()), kStopped);
        // The button states these tests meet are 0 when play resumes at normal speed, 1 after the
        // end of a file, 2 when paused at normal speed, and 3 once a speed step has been taken,
        // also while paused after one.
        EXPECT_EQ(page()->buttonState(), 1u);
        EXPECT_EQ(page()->speedIndex(), Widget_Menu_OpenVideo::kNormalSpeed);
        EXPECT_FALSE(form()->widget->isRender());
        EXPECT_EQ(page()->playingRow(), -1);
    }
    EXPECT_EQ(form()->listWidget->count(), 3);
    // The wait is expected to run out, so a passing test spends these 1.5 seconds here. They give
    // a wrongly started next entry time to show itself.
    EXPECT_FALSE(waitFor([&] { return page()->playId() != nullptr; }, 1500))
        << "the next entry is not started";
}

// ---- the speed ladder
// -------------------------------------------------------------------------------------------

TEST_F(FilePlayer, SpeedLadderFollowsItsTableAndReachesThePlayersClock)
{
    const RecordFile file = minute(RecordFormat::Mp4);
    ASSERT_TRUE(file.isValid());
    givenPlaying(file.path);
    // The rows build on one another: each clicks once from the index the row before it reached, so
    // they cannot be reordered or run singly.
    struct Case
    {
        const char *why;
        QWidget *button;
        int index;
        const char *label;
    };
    // Index 5 is normal speed and each index doubles the one below it, so the factor is 2 to the
    // power of index - 5. Index 8 gives 2 to the 3rd, x8; index 2 gives 2 to the -3rd, 1/8. The
    // ladder ends at 1 and 9, where a further click changes nothing.
    const Case cases[] = {
        {"faster from normal", form()->fastBtn, 6, "x2"},
        {"faster", form()->fastBtn, 7, "x4"},
        {"faster", form()->fastBtn, 8, "x8"},
        {"faster", form()->fastBtn, 9, "x16"},
        {"faster at x16 stays", form()->fastBtn, 9, "x16"},
        {"slower", form()->slowBtn, 8, "x8"},
        {"slower", form()->slowBtn, 7, "x4"},
        {"slower", form()->slowBtn, 6, "x2"},
        {"slower to normal", form()->slowBtn, 5, ""},
        {"slower", form()->slowBtn, 4, "1/2"},
        {"slower", form()->slowBtn, 3, "1/4"},
        {"slower", form()->slowBtn, 2, "1/8"},
        {"slower", form()->slowBtn, 1, "1/16"},
        {"slower at 1/16 stays", form()->slowBtn, 1, "1/16"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(m_stage->click(c.button));
        EXPECT_TRUE(waitFor([&] { return page()->speedIndex() == c.index; })) << page()->speedIndex();
        EXPECT_EQ(form()->Speed->text(), QLatin1String(c.label));
        // Coming back to normal speed by a step is not the same as having started there. At index
        // 5 the label is empty, yet the state is still 3 and play is still enabled, so the
        // expectation holds for the whole table.
        EXPECT_EQ(page()->buttonState(), 3u);
        EXPECT_EQ(controlsOf(form()), (Controls{true, true, true, true}));
    }

    // The player's clock: at 1/16 a tenth of a second of record takes over a second.
    ASSERT_TRUE(m_stage->waitPlayedPast(m_stage->playedTime()));
    // A step of 100 ms at 1/16 lasts 100 * 16 = 1600 ms, and the bound of 1000 leaves room for
    // frame spacing. The wait above lets a fresh frame arrive first, so the measurement starts at
    // a frame boundary.
    EXPECT_GE(msToAdvance(100), 1000) << "played at 1/16";
    // At x16 eight seconds of record pass in far less than eight seconds.
    for (int i = 0; i < 8; ++i)
        page()->fast();
    // Eight steps lead from index 1 to index 9. They are called on the page directly, so the index
    // can be read at once without polling.
    ASSERT_EQ(page()->speedIndex(), 9);
    ASSERT_TRUE(m_stage->waitPlayedPast(m_stage->playedTime()));
    const qint64 fastMs = msToAdvance(8000);
    // This bound catches the -1 of a wait that ran out, which the upper bound below would accept.
    // Eight seconds at x16 last 8000 / 16 = 500 ms, well under that upper bound.
    EXPECT_GT(fastMs, 0);
    EXPECT_LT(fastMs, 4000) << "played at x16";

    // Paused at x4, play resumes at x4; paused at normal speed, play resumes at normal speed.
    page()->slow();
    page()->slow();
    // Two steps down from 9, which is x4.
    ASSERT_EQ(page()->speedIndex(), 7);
    ASSERT_TRUE(m_stage->click(form()->pauseBtn));
    ASSERT_TRUE(waitFor([&] { return page()->isPaused(); }));
    EXPECT_EQ(page()->buttonState(), 3u) << "the state remembers the speed";
    EXPECT_EQ(controlsOf(form()), (Controls{true, false, true, false}));
    EXPECT_EQ(form()->Speed->text(), QStringLiteral("x4"));
    // The time at rest is kept as the mark that playback has to pass after it resumes.
    const QDateTime paused = m_stage->settledTime();
    ASSERT_TRUE(paused.isValid());
    ASSERT_TRUE(m_stage->click(form()->playBtn));
    ASSERT_TRUE(waitFor([&] { return !page()->isPaused(); }));
    EXPECT_EQ(page()->speedIndex(), 7);
    EXPECT_EQ(form()->Speed->text(), QStringLiteral("x4"));
    EXPECT_EQ(page()->buttonState(), 3u);
    EXPECT_TRUE(m_stage->waitPlayedPast(paused)) << "playing again";

    // State 3 outlasts a pause, so the normal speed case needs a newly opened file. Pausing that
    // one gives state 2, and play then returns it to 0 with an empty label.
    page()->stop();
    page()->setFileName(file.path);
    ASSERT_NE(page()->playId(), nullptr);
    page()->pause();
    ASSERT_TRUE(page()->isPaused());
    EXPECT_EQ(page()->buttonState(), 2u);
    page()->play();
    EXPECT_EQ(page()->speedIndex(), Widget_Menu_OpenVideo::kNormalSpeed);
    EXPECT_EQ(page()->buttonState(), 0u);
    EXPECT_EQ(form()->Speed->text(), QString());

    // Leaving single frames with a speed step returns to normal speed first.
    page()->single_step();
    ASSERT_TRUE(page()->isSingleFrame());
    // The step is used up by leaving single frames: the index becomes 5, not 6, while the state is
    // 3 as after any other speed step.
    page()->fast();
    EXPECT_FALSE(page()->isSingleFrame());
    EXPECT_EQ(page()->speedIndex(), Widget_Menu_OpenVideo::kNormalSpeed);
    EXPECT_EQ(page()->buttonState(), 3u);
}

// ---- files the player refuses
// --------------------------------------------------------------------------------

TEST_F(FilePlayer, RefusedFilesSayWhichAndWhyWithinBoundedTime)
{
    // The folder carries a record file's suffix, so it has to be refused for being a folder and
    // not for its name.
    ASSERT_TRUE(QDir().mkpath(files().folder() + QStringLiteral("/a folder.mp4")));
    struct Case
    {
        const char *why;
        QString path;
        int textId;
    };
    // The expected text tells how far the opening got. A folder and a path without a file cannot
    // be opened at all; the rest can be read but are refused by the player. Of those the AVI has a
    // text of its own, and its suffix is written in capitals to show that case does not matter.
    const Case cases[] = {
        {"a file of zeros", files().withHead(QStringLiteral("zeros.mp4"), QByteArray(), 65536),
         kTextPlayFailed},
        {"an AVI of zeros", files().withHead(QStringLiteral("zeros.AVI"), QByteArray(), 65536),
         kTextAviFailed},
        {"seven bytes", files().withHead(QStringLiteral("seven.rf"), "ALKXFil", 7), kTextPlayFailed},
        {"another maker's file", files().withHead(QStringLiteral("other.mp4"), "IMKH", 4096),
         kTextPlayFailed},
        {"a folder", files().folder() + QStringLiteral("/a folder.mp4"), kTextOpenFailed},
        {"a missing file", files().folder() + QStringLiteral("/missing.mp4"), kTextOpenFailed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_FALSE(c.path.isEmpty()) << files().error();
        // Several rows expect the same text id, so an earlier row's message must be gone before
        // this one is waited for.
        m_stage->clearMessages();
        QElapsedTimer timer;
        timer.start();
        // The opening runs inside this call, so the timer around it measures the whole attempt up
        // to the refusal.
        page()->setFileName(c.path);
        EXPECT_LT(timer.elapsed(), kWaitMs) << "nothing hangs";
        EXPECT_EQ(page()->playId(), nullptr);
        ASSERT_TRUE(m_stage->waitMessage(c.textId)) << m_stage->messages();
        EXPECT_TRUE(m_stage->messages().constLast().contains(QFileInfo(c.path).fileName()))
            << "the message names the file";
        // Play stays disabled, in contrast to a file that has ended: a refusal must leave the
        // controls as they were before anything played.
        EXPECT_EQ(controlsOf(form()), kInitial);
        EXPECT_FALSE(form()->widget->isRender());
        EXPECT_EQ(form()->label->text(), LoadStringFromID(kTextNoFile));
    }
    EXPECT_TRUE(form()->zoomBtn->isHidden()) << "another maker's layer has no zoom";
    // The folder and the path without a file were tried after the other maker's file, so these two
    // checks also show that a path which cannot be opened leaves the type and the hidden zoom
    // button alone.
    EXPECT_EQ(page()->vendorType(), 5);

    // A refused file leaves the player ready for the next.
    const RecordFile file = minute(RecordFormat::Mp4);
    ASSERT_TRUE(file.isValid());
    givenPlaying(file.path);
    // The zoom button comes back with a file of the player's own kind, so hiding it is tied to the
    // file and not lasting.
    EXPECT_FALSE(form()->zoomBtn->isHidden());
}

// Damaged or misnamed files that can still be played are told from the refused ones above: what a
// file holds decides, not its name or its completeness.
TEST_F(FilePlayer, CutAndRenamedFilesPlayWhatTheyHold)
{
    const RecordFile mp4 = minute(RecordFormat::Mp4);
    const RecordFile own = minute(RecordFormat::Private);
    ASSERT_TRUE(mp4.isValid() && own.isValid());

    // A private file under an MP4 name plays by its head.
    const QString renamed = files().copy(own.path, QStringLiteral("renamed.mp4"));
    ASSERT_FALSE(renamed.isEmpty());
    givenPlaying(renamed);
    // A total of the full 60 seconds shows that the renamed file was read through to its end as
    // what it really is.
    ASSERT_TRUE(m_stage->waitProgress(1, kMinuteSeconds)) << form()->label->text();
    page()->stop();

    // An MP4 cut in the middle plays up to its last whole frame, and ends there.
    const QString cut = files().cut(mp4.path, QStringLiteral("cut.mp4"), QFileInfo(mp4.path).size() / 2);
    ASSERT_FALSE(cut.isEmpty());
    m_stage->clearMessages();
    page()->setFileName(cut);
    ASSERT_NE(page()->playId(), nullptr) << m_stage->messages();
    // Both start at -1, so a total of zero or more means the label has given a real progress.
    // Until then the loop keeps asking.
    int elapsed = -1, total = -1;
    ASSERT_TRUE(waitFor([&] {
        m_stage->shownProgress(&elapsed, &total);
        return total >= 0;
    }));
    // Half the bytes are not exactly half the time, as compressed frames differ in size. The range
    // of 20 to 40 seconds around the expected 30 allows for that.
    EXPECT_GE(total, 20) << "about half the minute";
    EXPECT_LE(total, 40) << "about half the minute";
    ASSERT_TRUE(m_stage->waitPlayedPast(PlayerFiles::begin()));
    // Single frames hold the clock still, so the position set by the drag is not mixed up with
    // playback that is still running.
    page()->single_step();
    ASSERT_TRUE(page()->isSingleFrame());
    ASSERT_TRUE(m_stage->settledTime().isValid());
    ASSERT_TRUE(m_stage->dragSliderTo(90));
    page()->play();
    // The target follows the shortened total, not the original minute. With a total of 30 it is 30
    // * 90 / 100 = 27 seconds, leaving about three to play before the end.
    EXPECT_TRUE(m_stage->waitPlayedPast(PlayerFiles::begin().addSecs(total * 90 / 100)));
    ASSERT_TRUE(waitFor([&] { return page()->playId() == nullptr; }, kWaitMs)) << "the cut file ends";
    EXPECT_EQ(controlsOf(form()), kStopped);
}

// ---- the list of opened files
// -------------------------------------------------------------------------------

TEST_F(FilePlayer, TheListSelectsKnownFilesAndKeepsItsRowsInStepWithTheirPaths)
{
    const RecordFile mp4 = minute(RecordFormat::Mp4);
    const RecordFile avi = minute(RecordFormat::Avi);
    ASSERT_TRUE(mp4.isValid() && avi.isValid());
    const QString name = QFileInfo(mp4.path).fileName();
    // The copy has the same file name in another folder. The list shows names without folders, so
    // a lookup by the visible text would confuse the two.
    const QString sameName = files().copy(mp4.path, QStringLiteral("other/") + name);
    ASSERT_FALSE(sameName.isEmpty());

    // The button toggles the list with its delete and clear buttons. They have to be visible
    // before the pointer can click them, and the end of the test clicks it again to hide them.
    ASSERT_TRUE(m_stage->click(form()->showOrHideBtn));
    ASSERT_TRUE(waitFor([&] { return form()->listWidget->isVisible(); }));
    EXPECT_TRUE(form()->deleteRecFile->isVisible());
    EXPECT_TRUE(form()->ClearRecFiles->isVisible());

    struct Case
    {
        const char *why;
        QString path;
        int rows;
        int current;
    };
    // The rows add up: rows is the count after all paths so far, current the row of the path just
    // opened. A known path selects its old row, so the fourth case goes back to row 0 with the
    // count still 2.
    const Case cases[] = {
        {"a new file", mp4.path, 1, 0},
        {"the same path again", mp4.path, 1, 0},
        {"the same name in another folder", sameName, 2, 1},
        {"the first path again", mp4.path, 2, 0},
        {"another file", avi.path, 3, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        page()->setFileName(c.path);
        EXPECT_EQ(form()->listWidget->count(), c.rows);
        // Row i of the list must stand for entry i of paths(). The counts are compared on each
        // step here, and the contents once the table is done.
        EXPECT_EQ(page()->paths().size(), c.rows);
        EXPECT_EQ(form()->listWidget->currentRow(), c.current);
        EXPECT_EQ(page()->playingRow(), c.current);
        EXPECT_NE(page()->playId(), nullptr);
    }
    EXPECT_EQ(page()->paths(), (QStringList{mp4.path, sameName, avi.path}));

    // As the operator sees it under the client's style sheet: the playing picture, the list and the controls.
    {
        // The sheet lives in a block of its own, so it is gone before the clicks on the list that
        // follow.
        const kxtest::ClientStyleSheet sheet;
        ASSERT_TRUE(sheet.loaded());
        ASSERT_TRUE(m_stage->waitProgress(1, kMinuteSeconds)) << form()->label->text();
        const QString shots = QStringLiteral(KX_BINARY_DIR "/shots/files");
        QDir().mkpath(shots);
        // check() gives back a list of complaints, so the empty list below means that the named
        // widgets passed.
        const kxtest::PageShot shot = kxtest::PageShot::take(page());
        EXPECT_EQ(
            shot.check(shots, QStringLiteral("file_player"),
                       {QStringLiteral("widget"), QStringLiteral("listWidget"), QStringLiteral("videoSlider"),
                        QStringLiteral("label"), QStringLiteral("previewCtrBtn")},
                       kxtest::PageShot::Checks::ShownAndLegible),
            QStringList());
    }
    EXPECT_EQ(form()->listWidget->item(1)->text(), name);
    // Rows 0 and 1 carry the same text, so the full path in the tool tip is what tells the
    // operator which is which.
    EXPECT_EQ(form()->listWidget->item(1)->toolTip(), QFileInfo(sameName).absoluteFilePath());

    // Deleting another entry keeps the playing one, and the later rows still play their own files.
    form()->listWidget->setCurrentRow(1);
    // Delete works on the current row, here 1, while row 2 is playing. The two are kept apart on
    // purpose: a page mixing them up would stop the wrong file.
    ASSERT_TRUE(m_stage->click(form()->deleteRecFile));
    ASSERT_TRUE(waitFor([&] { return form()->listWidget->count() == 2; }));
    EXPECT_NE(page()->playId(), nullptr);
    // Removing row 1 shifts the playing file from 2 to 1. If the page kept the old number, it
    // would point past the end of a list of two.
    EXPECT_EQ(page()->playingRow(), 1) << "the AVI moved up a row";
    EXPECT_EQ(page()->paths(), (QStringList{mp4.path, avi.path}));
    form()->listWidget->setCurrentRow(0);
    // visualItemRect answers in coordinates of the viewport, so the viewport and not the list is
    // the widget to double-click.
    ASSERT_TRUE(
        m_stage->doubleClick(form()->listWidget->viewport(),
                             form()->listWidget->visualItemRect(form()->listWidget->item(0)).center()));
    ASSERT_TRUE(waitFor([&] { return page()->playingRow() == 0; }));
    EXPECT_NE(page()->playId(), nullptr);

    // Deleting the playing entry stops it.
    ASSERT_TRUE(m_stage->click(form()->deleteRecFile));
    ASSERT_TRUE(waitFor([&] { return form()->listWidget->count() == 1; }));
    // Row 0 was both current and playing, so playback has to end with it. The AVI left behind is
    // not started in its place.
    EXPECT_EQ(page()->playId(), nullptr);
    EXPECT_EQ(controlsOf(form()), kStopped);
    EXPECT_EQ(page()->paths(), QStringList{avi.path});

    // Clearing stops and empties; the frame's close does the same.
    form()->listWidget->setCurrentRow(0);
    // From the stopped state play() starts the file of the current row, which is why a row is
    // selected first.
    page()->play();
    ASSERT_NE(page()->playId(), nullptr);
    ASSERT_TRUE(m_stage->click(form()->ClearRecFiles));
    ASSERT_TRUE(waitFor([&] { return form()->listWidget->count() == 0; }));
    EXPECT_EQ(page()->playId(), nullptr);
    EXPECT_TRUE(page()->paths().isEmpty());
    // With the list empty there is no current row, and play() has to leave the player closed
    // instead of reaching into an empty list of paths.
    page()->play();
    EXPECT_EQ(page()->playId(), nullptr) << "no current row, nothing to play";

    ASSERT_TRUE(m_stage->click(form()->showOrHideBtn));
    EXPECT_TRUE(waitFor([&] { return !form()->listWidget->isVisible(); }));
}

// ---- the add button's file dialog
// ---------------------------------------------------------------------------

TEST_F(FilePlayer, TheAddButtonsDialogOffersRecordFilesAndStartsWhereTheLastChosenFileLay)
{
    // Qt's own dialog, as on the operators' desktops; a platform theme of the test machine would swap in its
    // own.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    const RecordFile mp4 = minute(RecordFormat::Mp4);
    ASSERT_TRUE(mp4.isValid());
    // Two folders are needed to see the start folder move. The first also gets a text file, which
    // the dialog's filter must keep out of the listing.
    const QString videos = files().folder() + QStringLiteral("/videos");
    const QString elsewhere = files().folder() + QStringLiteral("/elsewhere");
    const QString first = files().copy(mp4.path, QStringLiteral("elsewhere/first.mp4"));
    const QString second = files().copy(mp4.path, QStringLiteral("elsewhere/second.mp4"));
    ASSERT_FALSE(files().copy(mp4.path, QStringLiteral("videos/video.mp4")).isEmpty());
    ASSERT_FALSE(files().withHead(QStringLiteral("videos/notes.txt"), "notes", 5).isEmpty());
    ASSERT_FALSE(first.isEmpty() || second.isEmpty()) << files().error();
    // The page takes the dialog's first start folder from this setting, so it is written before
    // the first click.
    KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/video"), videos);
    struct Case
    {
        const char *why;
        QString typed; // empty: Cancel
        QString folder;
        QStringList listed;
        QStringList paths;
    };
    // Each row starts from what the one before it left. Cancelling keeps the start folder, so the
    // second dialog opens in videos again; choosing first.mp4 there by its path moves it, so the
    // third opens in elsewhere. The paths pile up in the same way.
    const Case cases[] = {
        {"cancelled in the video folder: nothing added",
         QString(),
         videos,
         {QStringLiteral("video.mp4")},
         {}},
        {"a cancelled dialog leaves the start folder; a file of another folder chosen by its path",
         first,
         videos,
         {QStringLiteral("video.mp4")},
         {first}},
        {"the folder of the file chosen before; a file chosen by its name",
         QStringLiteral("second.mp4"),
         elsewhere,
         {QStringLiteral("first.mp4"), QStringLiteral("second.mp4")},
         {first, second}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Made before the click, as it has to be polling when the dialog opens, and made anew for
        // each dialog because it answers one.
        const FileDialogHand hand(c.typed);
        ASSERT_TRUE(m_stage->click(form()->addRecFile));
        ASSERT_TRUE(waitFor([&] { return hand.answered(); }, kWaitMs));
        const FileDialogHand::Seen &seen = hand.seen();
        // The four patterns in the suffix list's order; the dialog drops the blank after the last.
        EXPECT_EQ(seen.filters, QStringList{QStringLiteral("*.rf *.mp4 *.avi *.lf")});
        // value(0) gives an empty text for an empty list, so a dialog without filters fails the
        // comparison instead of stopping the program.
        EXPECT_EQ(seen.filterShown, seen.filters.value(0));
        EXPECT_EQ(seen.folder, c.folder);
        EXPECT_EQ(seen.listed, c.listed) << "the filter shows record files alone";
        EXPECT_TRUE(seen.oneExistingFile);
        EXPECT_TRUE(seen.kitDelegate);
        // answered() turns true just before the button is pressed, while the page takes the chosen
        // file after its dialog has closed. Waiting for the dialog to go keeps the checks below
        // from reading the list too early.
        EXPECT_TRUE(waitFor([] { return !QApplication::activeModalWidget(); })) << "the dialog is gone";

        EXPECT_EQ(page()->paths(), c.paths);
        EXPECT_EQ(form()->listWidget->count(), c.paths.size());
        // Only the cancelled first dialog leaves the list empty. Nothing may have started then,
        // and the checks on the current item would have no item to read.
        if (c.paths.isEmpty()) {
            EXPECT_EQ(page()->playId(), nullptr);
            EXPECT_EQ(controlsOf(form()), kInitial);
            continue;
        }
        EXPECT_EQ(form()->listWidget->currentItem()->text(), QFileInfo(c.paths.constLast()).fileName());
        // A new file goes to the end of the list and starts at once, so the playing row is the
        // last one.
        EXPECT_EQ(page()->playingRow(), c.paths.size() - 1);
        ASSERT_NE(page()->playId(), nullptr) << m_stage->messages();
        EXPECT_TRUE(m_stage->waitPlayedPast(PlayerFiles::begin()));
        EXPECT_EQ(controlsOf(form()), kPlaying);
    }
    // Removed again, so the temporary folder's path does not stay behind in the settings.
    KXAppSettingItemBase::settings()->remove(QStringLiteral("file/video"));
}

// ---- sound
// --------------------------------------------------------------------------------------------------

TEST_F(FilePlayer, SoundFollowsItsButtonAndEndsWithThePlayback)
{
    // The button shows its state by a picture named in its style sheet, so that text is searched
    // for the file name.
    const auto shows = [this](const char *picture) {
        return form()->soundBtn->styleSheet().contains(QLatin1String(picture) + QLatin1String(".png"));
    };
    const QString file = files().toneFile(QStringLiteral("tone.mp4"), 40);
    ASSERT_FALSE(file.isEmpty()) << files().error();
    EXPECT_FALSE(form()->soundBtn->isEnabled()) << "nothing to hear before a file plays";
    // What the player plays goes into a WAV file of the test's own (no sound card).
    QTemporaryDir sink;
    ASSERT_TRUE(sink.isValid());
    const QString heard = sink.filePath(QStringLiteral("heard.wav"));
    const QString conf = sink.filePath(QStringLiteral("asound.conf"));
    {
        // The inner block closes the file and so writes out its buffer before ALSA is pointed at
        // it.
        QFile out(conf);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The default device is split by direction. Playback passes through ALSA's file plugin,
        // which writes the samples as WAV to the path put in for %1 and hands them on to a null
        // device; capture reads from the null device. The player needs no setting of its own for
        // this.
        out.write(
            QStringLiteral("pcm.kxnull { type null }\n"
                           "pcm.!default {\n"
                           "    type asym\n"
                           "    playback.pcm { type file slave.pcm \"kxnull\" file \"%1\" format \"wav\" }\n"
                           "    capture.pcm \"kxnull\"\n"
                           "}\n")
                .arg(heard)
                .toUtf8());
    }
    const QByteArray alsaBefore = qgetenv("ALSA_CONFIG_PATH");
    // qgetenv gives an empty array both for an unset variable and for one set to nothing, so
    // whether it was set is kept apart.
    const bool alsaWasSet = qEnvironmentVariableIsSet("ALSA_CONFIG_PATH");
    qputenv("ALSA_CONFIG_PATH", conf.toLocal8Bit());
    // A destructor does the restoring because a failed ASSERT returns from the middle of the test.
    // Declared after the temporary folder, it runs before that folder is removed, so the variable
    // does not outlive the file it names.
    struct RestoreAlsa
    {
        QByteArray before;
        bool wasSet;
        ~RestoreAlsa()
        {
            wasSet ? void(qputenv("ALSA_CONFIG_PATH", before)) : void(qunsetenv("ALSA_CONFIG_PATH"));
        }
    } restoreAlsa{alsaBefore, alsaWasSet};
    constexpr qint64 kWavHead = 44;
    // 8000 samples of 2 bytes each make 16000 bytes a second. Together with the 44 bytes of
    // header, the file must grow beyond 16044 bytes before a full second has been heard.
    constexpr qint64 kSecondOfPcm = 16000; // 8000 Hz, 16-bit mono

    page()->setFileName(file);
    ASSERT_NE(page()->playId(), nullptr) << m_stage->messages();
    ASSERT_TRUE(waitFor([&] { return m_stage->playedTime().isValid(); }, kWaitMs));
    EXPECT_FALSE(page()->isSoundOn()) << "playback starts without sound";
    EXPECT_TRUE(shows("playback/Controlbar_mute"));
    EXPECT_TRUE(form()->soundBtn->isEnabled());

    struct Case
    {
        const char *why;
        bool on;
        const char *picture;
        const char *notPicture;
    };
    // Off stands between the two on rows, so the button is seen to work in both directions and
    // more than once. The opposite picture is checked too, as a style sheet naming both would pass
    // the first check.
    const Case cases[] = {
        {"on", true, "playback/Controlbar_volume", "playback/Controlbar_mute"},
        {"off", false, "playback/Controlbar_mute", "playback/Controlbar_volume"},
        {"on again", true, "playback/Controlbar_volume", "playback/Controlbar_mute"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        m_stage->clearMessages();
        ASSERT_TRUE(m_stage->click(form()->soundBtn));
        ASSERT_TRUE(waitFor([&] { return page()->isSoundOn() == c.on; }));
        EXPECT_TRUE(shows(c.picture));
        EXPECT_FALSE(shows(c.notPicture));
        EXPECT_TRUE(m_stage->messages().isEmpty()) << "the player took it: " << m_stage->messages();
        EXPECT_NE(page()->playId(), nullptr) << "the file plays on";
        // The recording is examined in the first row alone, while it holds sound from one unbroken
        // stretch. The later rows check the button and the state.
        if (c.on && QString::fromLatin1(c.why) == QLatin1String("on")) {
            // The file's tone is heard: a second of it, at its own pitch.
            EXPECT_TRUE(waitFor([&] { return QFileInfo(heard).size() > kWavHead + kSecondOfPcm; }, kWaitMs))
                << QFileInfo(heard).size() << " bytes heard";
            // The file is still being written, so the sizes in its header cannot be relied on yet.
            // It is read as raw 16-bit samples from byte 44 onwards, with rate and channels given
            // by hand.
            EXPECT_EQ(kxtest::toneHz({QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ar"),
                                      QStringLiteral("8000"), QStringLiteral("-ac"), QStringLiteral("1"),
                                      QStringLiteral("-skip_initial_bytes"), QString::number(kWavHead),
                                      QStringLiteral("-i"), heard}),
                      kToneHz);
        }
    }

    // Stopping the file turns its sound off too, and the next file starts without it.
    ASSERT_TRUE(m_stage->click(form()->stopBtn));
    ASSERT_TRUE(waitFor([&] { return page()->playId() == nullptr; }));
    EXPECT_FALSE(page()->isSoundOn());
    EXPECT_TRUE(shows("playback/Controlbar_mute"));
    EXPECT_EQ(controlsOf(form()), kStopped);
    // Play opens the same file again. Sound was last switched on by hand, so finding it off now
    // shows that the choice is not carried over to a new playback.
    ASSERT_TRUE(m_stage->click(form()->playBtn));
    ASSERT_TRUE(waitFor([&] { return page()->playId() != nullptr; }));
    EXPECT_FALSE(page()->isSoundOn());
    EXPECT_TRUE(shows("playback/Controlbar_mute"));
}

// ---- registration
// -------------------------------------------------------------------------------------------

TEST_F(FilePlayer, TheShellsPlayerIsThisPage)
{
    KXExtensionTable &table = KXExtensionTable::instance();
    // The table is one object for the whole program. It is emptied before and after use, so
    // entries from elsewhere cannot satisfy the checks and these do not reach other tests.
    table.clear();
    registerFiles(table);
    // The local record subsystem registering its hooks afterwards keeps the player.
    KXLocalRecordHooks recordHooks;
    // Only the record folder hook is filled in. Registering it must add to the table without
    // overwriting the player with the empty one in this struct.
    recordHooks.recordFolder.recordDir = [] { return QString(); };
    table.registerLocalRecordHooks(recordHooks);
    ASSERT_TRUE(table.localRecordHooks().recordFolder.recordDir);
    // Taken as a copy, since the table is cleared on the next line and the maker is still needed
    // afterwards.
    const KXLocalPlayerMaker maker = table.localRecordHooks().localPlayer;
    table.clear();
    ASSERT_TRUE(maker.make && maker.setFileName && maker.closeRsp);
    // This is a second page, apart from the one on the stage, and the test owns it. The maker's
    // functions take a plain QWidget, so the caller can open and close files without knowing the
    // page's class.
    std::unique_ptr<QWidget> content(maker.make());
    auto *player = qobject_cast<Widget_Menu_OpenVideo *>(content.get());
    ASSERT_NE(player, nullptr);
    const RecordFile file = minute(RecordFormat::Mp4);
    ASSERT_TRUE(file.isValid());
    maker.setFileName(content.get(), file.path);
    EXPECT_NE(player->playId(), nullptr);
    EXPECT_EQ(player->paths(), QStringList{file.path});
    maker.closeRsp(content.get());
    // Closing must both stop the playback and empty the list, in the paths as well as in the
    // visible rows.
    EXPECT_EQ(player->playId(), nullptr);
    EXPECT_TRUE(player->paths().isEmpty());
    EXPECT_EQ(player->form()->listWidget->count(), 0);
}
