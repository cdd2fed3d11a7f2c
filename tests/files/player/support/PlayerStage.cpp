/*
 * Puts the player page on the screen with the services it needs, works it through the X pointer,
 * and reads back what it shows. The constructor builds in order: files, settings, style sheet and
 * message helper, pop-up watch, page. The destructor takes the page down before what it depends
 * on. Waiting methods poll a condition for up to kWaitMs, so their false means the state was not
 * seen in time. When error() is not empty the page may not exist, so a test must check it before
 * calling anything else.
 */
#include "PlayerStage.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <algorithm>

#include "devicesdk/DeviceSdk.h"
#include "files/Widget_Menu_OpenVideo.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXSharedSettings.h"
#include "support/EventSink.h"
#include "support/Pictures.h"
#include "support/PopupWatch.h"
#include "support/XPointer.h"
#include "ui_Widget_Menu_OpenVideo.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXKitServices.h"
#include "widgets/KXStyleSheet.h"
#include "widgets/Model_MsgHelper.h"

namespace kxfiles_test {

namespace {

// QSlider::initStyleOption is protected, so the option is filled by hand from the slider's public
// properties. Only sliderPosition comes from the caller, which lets the style say where the handle
// would lie at a value the slider does not have yet.
QStyleOptionSlider sliderOption(const QSlider *slider, int position)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.upsideDown = slider->invertedAppearance();
    option.direction = slider->layoutDirection();
    option.sliderPosition = position;
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    return option;
}

// Global coordinates, as the X pointer works on the whole screen. Nothing on the slider changes,
// so it can be asked for any position.
QPoint handleCentre(const QSlider *slider, int position)
{
    const QStyleOptionSlider option = sliderOption(slider, position);
    const QRect handle =
        slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    return slider->mapToGlobal(handle.center());
}

} // namespace

PlayerStage::PlayerStage()
{
    m_files = std::make_unique<PlayerFiles>();
    // Leaves m_page null. pictureFolder() is used just below and needs m_files, so the files have
    // to come first.
    if (!m_files->error().isEmpty()) {
        m_error = m_files->error();
        return;
    }
    KXAppSettingItemBase::settings()->setValue(QStringLiteral("file/picture"), pictureFolder());
    m_styleSheet = std::make_unique<KXStyleSheet>();
    m_msg = std::make_unique<Model_MsgHelper>();
    KXKitServices::setWidgetStyleSheet(m_styleSheet.get());
    KXKitServices::setMsgHelper(m_msg.get());
    // Started before the page is made, so that a pop-up raised while it is being built is recorded
    // too.
    kxtest::popupWatch().start();

    m_page = std::make_unique<Widget_Menu_OpenVideo>(nullptr, nullptr);
    m_page->show();
    m_page->resize(m_page->minimumSizeHint());
    if (!QTest::qWaitForWindowExposed(m_page.get(), kWaitMs))
        m_error = QStringLiteral("the page was not shown");
}

PlayerStage::~PlayerStage()
{
    // The page goes first, while the style sheet and message helper it uses still exist. The
    // global pointers to them are then cleared before the objects are destroyed, so that
    // KXKitServices never holds a dangling one.
    m_page.reset();
    kxtest::popupWatch().stop();
    KXKitServices::setMsgHelper(nullptr);
    KXKitServices::setWidgetStyleSheet(nullptr);
    m_msg.reset();
    m_styleSheet.reset();
    // Objects given to deleteLater() wait for an event loop that may not run again in this test.
    // Sending their events now keeps them from living on into the next stage.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KXAppSettingItemBase::settings()->remove(QStringLiteral("file/picture"));
}

QString PlayerStage::error() const
{
    return m_error;
}

QString PlayerStage::pictureFolder() const
{
    return m_files->folder() + QStringLiteral("/pictures");
}

QStringList PlayerStage::messages() const
{
    return kxtest::popupWatch().texts();
}

void PlayerStage::clearMessages()
{
    kxtest::popupWatch().start();
}

// Looks through all texts recorded so far, so a message shown before the call also counts. Call
// clearMessages() before the action when the same text may have appeared earlier. Only the
// beginning has to match, which lets a message carry details after the fixed text.
bool PlayerStage::waitMessage(int textId)
{
    const QString text = LoadStringFromID(textId);
    return kxdev_test::waitFor(
        [&] {
            const QStringList shown = messages();
            return std::any_of(shown.begin(), shown.end(),
                               [&](const QString &m) { return m.startsWith(text); });
        },
        kWaitMs);
}

QDateTime PlayerStage::playedTime() const
{
    // Both a missing session and a player time of 0 come out as a null QDateTime, so callers test
    // isValid().
    const quint64 ms = m_page->playId() ? qt_get_current_time_millisecond(kVendorOwn, m_page->playId()) : 0;
    return ms ? QDateTime::fromMSecsSinceEpoch(qint64(ms)) : QDateTime();
}

bool PlayerStage::waitPlayedPast(const QDateTime &at)
{
    return kxdev_test::waitFor(
        [&] {
            const QDateTime now = playedTime();
            return now.isValid() && now > at;
        },
        kWaitMs);
}

// Counts readings equal to the one before: same starts at 0 on a new time and must reach 20, so 21
// equal readings in a row are needed. A null time resets the count. On timeout the last reading is
// returned, though it may be null or still moving.
QDateTime PlayerStage::settledTime()
{
    QDateTime last;
    int same = 0;
    kxdev_test::waitFor(
        [&] {
            const QDateTime now = playedTime();
            same = now.isValid() && now == last ? same + 1 : 0;
            last = now;
            return same >= 20;
        },
        kWaitMs);
    return last;
}

// "00:00:12/00:01:00" gives 12 and 60. The pattern is anchored at both ends, so a label with any
// other text leaves both at -1.
void PlayerStage::shownProgress(int *elapsed, int *total) const
{
    static const QRegularExpression progress(
        QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)/(\\d\\d):(\\d\\d):(\\d\\d)$"));
    const QRegularExpressionMatch match = progress.match(m_page->form()->label->text());
    *elapsed = *total = -1;
    if (!match.hasMatch())
        return;
    // first is the group holding the hours; minutes and seconds are the two groups after it, hence
    // 1 for the elapsed part and 4 for the total.
    const auto seconds = [&](int first) {
        return match.captured(first).toInt() * 3600 + match.captured(first + 1).toInt() * 60 +
               match.captured(first + 2).toInt();
    };
    *elapsed = seconds(1);
    *total = seconds(4);
}

bool PlayerStage::waitProgress(int elapsed, int total)
{
    return kxdev_test::waitFor(
        [&] {
            int e = 0, t = 0;
            shownProgress(&e, &t);
            // Elapsed is a lower bound because the label can step past the exact second between
            // two polls.
            return e >= elapsed && (total < 0 || t == total);
        },
        kWaitMs);
}

bool PlayerStage::dragSliderTo(int value)
{
    QSlider *slider = m_page->form()->videoSlider;
    int moved = -1;
    // sliderMoved is emitted only while the handle is held down, so progress ticks that set the
    // value do not touch moved. It stays -1 until the drag has really moved the handle.
    const QMetaObject::Connection watch =
        QObject::connect(slider, &QSlider::sliderMoved, slider, [&](int position) { moved = position; });
    // The press takes the handle where it is; the move is measured from there, so a progress tick between
    // finding the handle and pressing it does not shift the value the release seeks to. A press that missed
    // the handle (a tick moved it away) is let go and made again.
    kxtest::XPointer pointer;
    bool released = false;
    for (int attempt = 0; attempt < 3 && !released; ++attempt) {
        const QPoint from = handleCentre(slider, slider->sliderPosition());
        const bool pressed = pointer.pointTo(from, {QStringLiteral("mousedown"), QStringLiteral("1")}) &&
                             kxdev_test::waitFor([&] { return slider->isSliderDown(); }, 5000);
        if (!pressed) {
            // Lets the button go before the next attempt, which would otherwise start with it
            // still held.
            pointer.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
            continue;
        }
        // Keeps the pointer's offset within the handle. If the press was at x 300, a tick has put
        // the handle's centre at 310 and value lies at 500, the pointer goes to 300 + 500 - 310 =
        // 490, which brings the centre to 500.
        const QPoint to = from + handleCentre(slider, value) - handleCentre(slider, slider->sliderPosition());
        released = pointer.pointTo(to, {QStringLiteral("mouseup"), QStringLiteral("1")}) &&
                   kxdev_test::waitFor([&] { return !slider->isSliderDown() && moved >= 0; });
    }
    // The lambda refers to the local moved while the slider outlives this call, so the connection
    // must end here.
    QObject::disconnect(watch);
    // The last position has to be exactly value. Where the slider has more values than pixels, the
    // pointer may land on a neighbour, and that counts as failure.
    return released && moved == value;
}

bool PlayerStage::click(QWidget *control)
{
    kxtest::XPointer pointer;
    return pointer.click(control);
}

bool PlayerStage::doubleClick(QWidget *widget, const QPoint &local)
{
    kxtest::XPointer pointer;
    return pointer.pointTo(widget->mapToGlobal(local),
                           {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                            QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
}

QImage PlayerStage::shownPicture() const
{
    return kxdev_test::grabWindow(m_page->form()->widget);
}

bool PlayerStage::waitShows(const RecordFile &file, double seconds, double *best)
{
    // Made once before the wait, at the surface's present size, because ffmpeg is too slow to run
    // for each poll and the two pictures must match in size.
    const QImage reference = PlayerFiles::reference(file, seconds, m_page->form()->widget->size());
    *best = 0;
    if (reference.isNull())
        return false;
    return kxdev_test::waitFor(
        [&] {
            *best = std::max(*best, kxdev_test::psnr(shownPicture(), reference));
            return *best >= 30;
        },
        kWaitMs);
}

} // namespace kxfiles_test
