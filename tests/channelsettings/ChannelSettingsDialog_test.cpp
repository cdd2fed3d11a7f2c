// The image, on-screen-display and light settings dialog over a devsim IP camera, as the live view's cell
// opens it through the registered maker: values read from devsim's store, slider moves coalesced into one
// save per tick with the last key, the device's defaults, the OSD positions and names as devsim stores them,
// the light tab, the live picture, the answer time-out and the cell's right check.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "channelsettings/KXChannelSettingsRegistration.h"
#include "channelsettings/PreviewPicStream.h"
#include "channelsettings/PreviewVideoSetting.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXChannelRights.h"
#include "devices/KXDevParamWrap.h"
#include "devices/kxChannelData.h"
#include "logs/KXLogWriter.h"
#include "preview/PreviewVideo.h"
#include "preview/PreviewVideoFrame.h"
#include "settings/DataBaseWrap.h"
#include "settings/kxDataBase.h"
#include "support/CellFixture.h"
#include "support/ClientStyleSheet.h"
#include "support/EventSink.h"
#include "support/PageShot.h"
#include "support/Pictures.h"
#include "support/RunProgram.h"
#include "support/WithheldRights.h"
#include "support/Xdotool.h"
#include "views/KXViews.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"

using kxdev_test::waitFor;

namespace {

using kxpreview_test::CellTest;

// Runs the settings dialog against a simulated device whose parameter store the tests write
// beforehand and read back afterwards. The byte builders lay out one element per channel, store()
// gathers them into JSON, and givenDevice writes that before the simulator starts. givenDialog
// then opens the dialog and waits until its queries are answered; tests move a control and poll
// stored() or saves() for the effect. Channel 0 is the one edited, while channel 1 holds different
// colours and another name so that a change reaching too far shows up. The doneClose signal,
// recorded by closeSpy, tells when work is pending and when it has ended.
constexpr int kChannels = 2;

// Writes v low byte first over the bytes at and at + 1: 300 is stored as 0x2C, 0x01. Both
// positions must already exist in the array.
void put16(QByteArray &e, int at, int v)
{
    e[at] = char(v & 0xFF);
    e[at + 1] = char((v >> 8) & 0xFF);
}

// The common head of an element: its size in bytes 0 and 1, and in byte 4 a mask with the
// channel's bit, so channel 1 gives 2. The rest starts as zero. One mask byte has room for
// channels 0 to 7.
QByteArray element(int size, int channel)
{
    QByteArray e(size, '\0');
    put16(e, 0, size);
    e[4] = char(1 << channel);
    return e;
}

// Colours of a channel: Chroma, Brightness, contrast, saturation.
QByteArray colours(int channel, int chroma, int brightness, int contrast, int saturation)
{
    QByteArray e = element(96, channel);
    e[8] = char(chroma);
    e[9] = char(brightness);
    e[10] = char(contrast);
    e[11] = char(saturation);
    e[13] = char(50);
    return e;
}

// The name overwrites as many bytes as it has, so the element keeps its size. It starts at byte 16
// and the flags begin at byte 56, which leaves 40 bytes for it.
QByteArray osd(int channel, const QByteArray &name)
{
    QByteArray e = element(1696, channel);
    // The name position (101, 57) is odd so that the halving to picture scale loses a unit. The
    // time position below, (200, 300), is even and comes back unchanged.
    put16(e, 8, 101);
    put16(e, 10, 57);
    put16(e, 12, 200);
    put16(e, 14, 300);
    e.replace(16, name.size(), name);
    e[56] = 1;    // ChnNameFlag
    e[57] = 1;    // PreviewTimeFlag
    e[58] = 0x10; // date format 1, time format 0
    e[63] = 1;
    e[1552] = char(255);
    return e;
}

QByteArray light(int channel)
{
    QByteArray e = element(64, channel);
    e[13] = 1;  // FloodLightMode
    e[14] = 60; // FloodLightValue
    // Nothing in the dialog tests edits this value; it is non-zero so that a save which failed to
    // send it back as read would be noticed.
    e[17] = 33; // LineOutVolume
    e[18] = 2;  // FlashFrequency
    return e;
}

// Packs the elements as hex strings, in channel order, into the form the simulator's store takes
// for one parameter type.
QJsonObject entry(const QList<QByteArray> &elements)
{
    QJsonArray hex;
    for (const QByteArray &e : elements)
        hex.append(QString::fromLatin1(e.toHex()));
    return {{"struct", "04000000"}, {"elements", hex}};
}

// Type 508 holds the colours, 573 the on-screen display and 715 the lights. Only the colours have
// defaults, and these differ from the stored values and between the channels, so a restored value
// tells where it came from.
std::string store()
{
    const QJsonObject params{{"508", entry({colours(0, 60, 90, 80, 70), colours(1, 61, 91, 81, 71)})},
                             {"573", entry({osd(0, "Gate"), osd(1, "Yard")})},
                             {"715", entry({light(0), light(1)})}};
    const QJsonObject defaults{{"508", entry({colours(0, 128, 50, 40, 30), colours(1, 128, 51, 41, 31)})}};
    return QJsonDocument(QJsonObject{{"params", params}, {"defaults", defaults}})
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// The client's own log writer over a copy of the shipped database, its operation log read by sqlite3.
class OperationLog
{
public:
    explicit OperationLog(const QString &folder)
        : m_file(QDir(folder).filePath(QStringLiteral("kxclient.db")))
    {
        QFile::copy(QStringLiteral(KX_DEFAULT_DB), m_file);
        // A copied file takes over the permissions of its source, and the log writer needs to
        // write to it even if the shipped database is read-only.
        QFile::setPermissions(m_file, QFile::ReadOwner | QFile::WriteOwner);
        // A database worker made before has no file yet.
        DataBaseWrap::releaseDbWrap();
        // The path has to be set before the writer is installed, so that what it logs goes to the
        // copy.
        kxDataBase::setDatabaseFile(m_file);
        KXLog::setInstance(&m_writer);
    }
    // The writer is withdrawn first, because m_writer is destroyed right after this body. The
    // database worker is let go before the path is cleared, so it doesn't outlive the file it was
    // made for.
    ~OperationLog()
    {
        KXLog::setInstance(nullptr);
        DataBaseWrap::releaseDbWrap();
        kxDataBase::setDatabaseFile(QString());
    }
    /** Every operation-log row, for a failure's message. */
    QString all() const
    {
        QByteArray out;
        kxtest::runProgram(
            QStringLiteral("sqlite3"),
            {m_file, QStringLiteral("SELECT LogType, Content, ChannelName FROM TOperationLog")}, &out);
        return QString::fromUtf8(out);
    }
    /** Rows of camera parameter settings (kind 7, manner 5) for the channel name. */
    int cameraRows(const QString &channel) const
    {
        QByteArray out;
        // The timeout command makes sqlite3 wait up to 5 seconds for a lock, since the client's
        // writer may be using the same file at that moment.
        kxtest::runProgram(
            QStringLiteral("sqlite3"),
            {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), m_file,
             QStringLiteral("SELECT count(*) FROM TOperationLog WHERE LogType = 7 AND Content = 5 "
                            "AND ChannelName = '%1'")
                 .arg(channel)},
            &out);
        // Output that is no number, as after a failed run, counts as 0; callers therefore poll
        // until the count they expect appears.
        return out.trimmed().toInt();
    }

private:
    QString m_file;
    KXLogWriter m_writer;
};

// Finds the first descendant of type T whose object name or accessible name matches, and returns
// null if there is none. The type takes part in the search, so a wrong T also gives null.
template <class T> T *named(QWidget *root, const char *name)
{
    for (T *w : root->findChildren<T *>()) {
        if (w->objectName() == QLatin1String(name) || w->accessibleName() == QLatin1String(name))
            return w;
    }
    return nullptr;
}

class ChannelSettings : public CellTest
{
protected:
    void SetUp() override
    {
        CellTest::SetUp();
        registerChannelSettings();
    }
    // The frame goes first, while the device and channel its dialog uses still exist. The time-out
    // and the maker are static settings, so both are put back for the tests that follow.
    void TearDown() override
    {
        frame.reset();
        PreviewVideoSetting::setAnswerTimeoutMs(15000);
        KXViews::setPreviewVideoSettingMaker({});
        CellTest::TearDown();
    }

    // The extra options, such as a file that holds back answers, reach the simulator after those
    // that choose the kind of device.
    bool givenCamera(std::vector<std::string> extra = {})
    {
        return givenDevice({"--kind", "ipc", "--devinfo", "432=00000008"}, std::move(extra));
    }
    // A recorder whose first channel offers light settings (its ability bit 26).
    bool givenRecorder()
    {
        // The fourth field is the ability mask: 67108864 is 2 to the power 26, so only bit 26 is
        // set.
        if (!givenDevice({"--kind", "nvr", "--channel-caps", "0:2:0:67108864:0"}, {}))
            return false;
        // The channel records come with the device's status report after the login.
        DeviceIteminfo *recorder = entries.front().get();
        // The parameter wrapper may not be there yet when polling starts, hence the null check
        // before it is asked.
        return waitFor([recorder] {
            return recorder->m_pParamWrap && recorder->m_pParamWrap->isSupportLightSetting(0);
        });
    }
    bool givenDevice(std::vector<std::string> kind, std::vector<std::string> extra)
    {
        // The store is written before the simulator starts, so the dialog's first queries already
        // find these values.
        dev.writeStore(store());
        std::vector<std::string> options{"--channels", std::to_string(kChannels), "--dump-source",
                                         folder().toStdString()};
        options.insert(options.end(), kind.begin(), kind.end());
        options.insert(options.end(), extra.begin(), extra.end());
        if (!givenDevsimEntry(options))
            return false;
        channel = newChannel(entries.front().get(), 0);
        return channel != nullptr;
    }

    // The dialog made by the registered maker for the channel, in its frame, shown; waits for its queries.
    void givenDialog(bool waitForAnswers = true)
    {
        // Goes through the registered maker as the live view does, and then checks the concrete
        // type, because the tests need the dialog's own members.
        const KXViews::PreviewVideoSettingMaker &make = KXViews::previewVideoSettingMaker();
        ASSERT_TRUE(make);
        auto *content = make(entries.front()->m_pDev, channel);
        dialog = qobject_cast<PreviewVideoSetting *>(content);
        ASSERT_NE(dialog, nullptr);
        // Signals sent while the maker ran are not recorded, as the spy is attached only now. A
        // test that needs the very first doneClose has to build the dialog itself.
        closeSpy = std::make_unique<QSignalSpy>(dialog, &Widget_DialogBase::doneClose);
        frame = std::make_unique<Dialog_Base>(content, LoadStringFromID(311));
        frame->move(40, 40);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        if (waitForAnswers) {
            ASSERT_TRUE(waitFor([&] { return closable(); })) << "the queries were answered";
        }
    }

    // The latest doneClose decides, since the dialog withdraws and returns the permission around
    // each exchange. Before any signal the answer is false.
    bool closable() const { return closeSpy && !closeSpy->isEmpty() && closeSpy->last().at(0).toBool(); }
    QString status() const { return named<QLabel>(dialog, "mInfoLabel")->text(); }
    template <class T> T *w(const char *name) const { return named<T>(dialog, name); }

    // A value of devsim's store, as paramstore.py reads it.
    QString stored(int type, int ch, const char *key) const
    {
        // Each call reads the simulator's file afresh through the script. A failed run gives a
        // text no test expects, so polling continues instead of matching by accident.
        QByteArray out;
        if (!kxtest::runProgram(QStringLiteral("/usr/bin/python3"),
                                {QStringLiteral(KX_PARAMSTORE_SCRIPT), QStringLiteral("get"),
                                 dev.path("store.json"), QString::number(type), QString::number(ch),
                                 QLatin1String(key)},
                                &out))
            return QStringLiteral("<failed>");
        return QString::fromUtf8(out).trimmed();
    }
    // Counts requests, not stored changes: several slider steps sent together count as one.
    int saves(int type) const { return dev.requests(216, type).size(); }

    kxChannelData *channel = nullptr;
    // Points to the content of frame; use it only while the frame stands.
    PreviewVideoSetting *dialog = nullptr;
    std::unique_ptr<Dialog_Base> frame;
    std::unique_ptr<QSignalSpy> closeSpy;
};

} // namespace

TEST_F(ChannelSettings, SlidersShowTheStoredColoursAndMovesLeaveAsOneSave)
{
    ASSERT_TRUE(givenCamera());
    // Must exist before the dialog saves anything, or the rows would not be in the database that
    // cameraRows reads.
    OperationLog operations(folder());
    givenDialog();
    QSlider *brightness = w<QSlider>("mBrightnessSlider");
    EXPECT_EQ(brightness->maximum(), 255) << "an IP camera";
    EXPECT_EQ(brightness->value(), 90);
    EXPECT_EQ(w<QSlider>("mContrastSlider")->value(), 80);
    EXPECT_EQ(w<QSlider>("mSaturationSlider")->value(), 70);
    EXPECT_EQ(w<QSlider>("mColorSlider")->value(), 60);
    EXPECT_TRUE(w<QWidget>("groupBox_rgb")->isEnabled());
    EXPECT_EQ(status(), QString());

    // Five steps within one turn of the event loop: one save, the last value, brightness's key.
    dialog->findChild<QTabWidget *>()->setCurrentWidget(w<QWidget>("tab_2"));
    // The colour page has to be the current tab first, since a widget on a hidden page can't take
    // the focus.
    brightness->setFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(brightness, Qt::Key_Right);
    // Checked before anything runs the event loop again, while the change still waits to be sent.
    EXPECT_FALSE(closeSpy->last().at(0).toBool()) << "close is held while a change is pending";
    ASSERT_TRUE(waitFor([&] { return stored(508, 0, "Brightness") == QStringLiteral("95"); }));
    // Five steps took the slider from 90 to 95, yet only one request left, carrying the final
    // value.
    EXPECT_EQ(saves(508), 1);
    EXPECT_EQ(stored(508, 0, "contrast"), QStringLiteral("80")) << "the other colours as they were";
    ASSERT_TRUE(waitFor([&] { return status() == LoadStringFromID(18); }));
    EXPECT_TRUE(closable());
    EXPECT_TRUE(waitFor([&] { return operations.cameraRows(channel->itemName()) == 1; }))
        << operations.all().toStdString() << channel->itemName().toStdString();

    // The X pointer's click jumps the slider; again one save.
    const QPoint middle = brightness->mapToGlobal(QPoint(brightness->width() / 2, brightness->height() / 2));
    ASSERT_TRUE(kxtest::clickAt(middle));
    // A click in the middle should give about half of 255, near 127. The tolerance of 2 below
    // allows for the pixel the pointer really hits.
    const int jumped = brightness->maximum() * (brightness->width() / 2) / brightness->width();
    // The X click arrives later, so the value is compared only after it has left 95.
    ASSERT_TRUE(waitFor([&] { return brightness->value() != 95; }));
    EXPECT_NEAR(brightness->value(), jumped, 2);
    ASSERT_TRUE(
        waitFor([&] { return stored(508, 0, "Brightness") == QString::number(brightness->value()); }));
    // The log is cumulative: the first save left one row and this one adds the second.
    EXPECT_TRUE(waitFor([&] { return operations.cameraRows(channel->itemName()) == 2; }));
    EXPECT_EQ(saves(508), 2);
}

TEST_F(ChannelSettings, DefaultRestoresTheDevicesColours)
{
    ASSERT_TRUE(givenCamera());
    givenDialog();
    dialog->findChild<QTabWidget *>()->setCurrentWidget(w<QWidget>("tab_2"));
    QPushButton *fallback = w<QPushButton>("m_pBtnDefault");
    ASSERT_TRUE(kxtest::clickOn(fallback));
    // The sliders start at 90, 80 and 70; the defaults for channel 0 are 50, 40 and 30.
    ASSERT_TRUE(waitFor([&] { return w<QSlider>("mBrightnessSlider")->value() == 50; }));
    EXPECT_EQ(w<QSlider>("mContrastSlider")->value(), 40);
    EXPECT_EQ(w<QSlider>("mSaturationSlider")->value(), 30);
    EXPECT_EQ(stored(508, 0, "Brightness"), QStringLiteral("50"));
    // Channel 1 has a default of 51, so a reset reaching both channels would show here as 51
    // instead of 91.
    EXPECT_EQ(stored(508, 1, "Brightness"), QStringLiteral("91")) << "only the dialog's channel";
    EXPECT_TRUE(waitFor([&] { return fallback->isEnabled(); }));
    EXPECT_EQ(stored(508, 0, "RestoreDefaults"), QStringLiteral("0"));
}

TEST_F(ChannelSettings, OsdPositionsRoundTripAndDraggedNameIsSavedConverted)
{
    ASSERT_TRUE(givenCamera());
    givenDialog();
    auto *picture = w<PreviewPicStream>("PictureStream");
    // The stored (101, 57) is shown at half scale and cut to whole numbers: 50.5 to 50 and 28.5 to
    // 28.
    EXPECT_EQ(picture->namePos, QPoint(50, 28));
    EXPECT_EQ(w<QLineEdit>("lineEdit_name")->text(), QStringLiteral("Gate"));
    EXPECT_EQ(w<QComboBox>("combox_dateFormat")->currentIndex(), 1);

    // Applied without a drag: the device's loss, nothing else.
    ASSERT_TRUE(kxtest::clickOn(w<QPushButton>("m_pBtnApply")));
    // Waits for the request and for its answer, as closing is allowed again only once the save is
    // done; the values read next are then the saved ones.
    ASSERT_TRUE(waitFor([&] { return saves(573) == 1 && closable(); }));
    EXPECT_EQ(stored(573, 0, "ChnNamePos_X"), QStringLiteral("100"));
    EXPECT_EQ(stored(573, 0, "ChnNamePos_Y"), QStringLiteral("56"));
    // 200 and 300 halve to 100 and 150 without a remainder, so the time label's position survives
    // unchanged.
    EXPECT_EQ(stored(573, 0, "DateTimePos_X"), QStringLiteral("200"));
    EXPECT_EQ(stored(573, 0, "DateTimePos_Y"), QStringLiteral("300"));
    EXPECT_EQ(stored(573, 1, "ChnName"), QStringLiteral("Yard")) << "the other channel sent back as read";

    // Drag the name label by (40, 30) with the X pointer.
    const QPoint grip = picture->mapToGlobal(picture->nameLabelWidget()->geometry().center());
    auto at = [](QPoint p) {
        return QStringList{"mousemove", QString::number(p.x()), QString::number(p.y())};
    };
    ASSERT_TRUE(kxtest::xdotool(at(grip)));
    // The pointer must have reached the label before the button goes down, or the press would hit
    // whatever lay under its old place.
    ASSERT_TRUE(waitFor([&] { return QCursor::pos() == grip; }, 5000));
    ASSERT_TRUE(kxtest::xdotool({"mousedown", "1"}));
    // Moves in four steps, across by 10, 20, 30, 40 and down by 7, 15, 22, 30, so the label sees a
    // continuing drag that ends exactly at (40, 30).
    for (int i = 1; i <= 4; ++i) {
        const QPoint p = grip + QPoint(10 * i, 30 * i / 4);
        ASSERT_TRUE(kxtest::xdotool(at(p)));
        ASSERT_TRUE(waitFor([&] { return QCursor::pos() == p; }, 5000));
        // Lets the event loop deliver this step before the next one is sent.
        QTest::qWait(20);
    }
    ASSERT_TRUE(kxtest::xdotool({"mouseup", "1"}));
    // (50, 28) plus the drag of (40, 30); doubled for the device this becomes the (180, 116)
    // expected after the save.
    ASSERT_TRUE(waitFor([&] { return picture->namePos == QPoint(90, 58); }, 5000));

    // A 45-byte name whose three-byte character spans the 39th byte.
    const QString name =
        QString(37, QLatin1Char('n')) + QString::fromUtf8("\xE2\x82\xAC") + QStringLiteral("tail1");
    ASSERT_EQ(name.toUtf8().size(), 45);
    w<QLineEdit>("lineEdit_name")->setText(name);
    ASSERT_TRUE(kxtest::clickOn(w<QPushButton>("m_pBtnApply")));
    ASSERT_TRUE(waitFor([&] { return saves(573) == 2 && closable(); }));
    EXPECT_EQ(stored(573, 0, "ChnNamePos_X"), QStringLiteral("180"));
    EXPECT_EQ(stored(573, 0, "ChnNamePos_Y"), QStringLiteral("116"));
    // The three-byte character would fill bytes 38 to 40, so the 39-byte limit drops it whole and
    // leaves the 37 letters.
    EXPECT_EQ(stored(573, 0, "ChnName"), QString(37, QLatin1Char('n')));
    EXPECT_EQ(status(), LoadStringFromID(18));
}

TEST_F(ChannelSettings, LightSliderDrivesTheSwitchAndTheStore)
{
    ASSERT_TRUE(givenCamera());
    givenDialog();
    auto *tabs = dialog->findChild<QTabWidget *>();
    ASSERT_EQ(tabs->count(), 3);
    tabs->setCurrentWidget(w<QWidget>("tab_3"));
    QSlider *level = w<QSlider>("m_pSetLightValue");
    ASSERT_TRUE(level->isVisible()) << "an IP camera has the sliders";
    EXPECT_FALSE(w<QWidget>("combox_Lightlevel")->isVisible());
    EXPECT_EQ(level->value(), 60);
    EXPECT_FALSE(w<QWidget>("m_pLightLevelFrame")->isVisible()) << "the device answers no siren level";

    // Level 0 also turns the control to its first entry, at once and before the device has
    // answered.
    level->setValue(0);
    EXPECT_EQ(w<QComboBox>("m_pLightControl")->currentIndex(), 0);
    ASSERT_TRUE(waitFor([&] { return stored(715, 0, "FloodLightValue") == QStringLiteral("0"); }));
    // Mode and level travel in the same element, so once the level has arrived the mode can be
    // read without another wait.
    EXPECT_EQ(stored(715, 0, "FloodLightMode"), QStringLiteral("0"));
    // The element also names the control that was used: 2 after the light slider, 1 after the
    // siren control further down.
    EXPECT_EQ(stored(715, 0, "OperBtn"), QStringLiteral("2"));
    EXPECT_EQ(stored(715, 0, "LineOutVolume"), QStringLiteral("33")) << "sent back as read";
    // A level above 0 switches the light on again: the mode returns to 1 and the control follows.
    level->setValue(30);
    ASSERT_TRUE(waitFor([&] { return stored(715, 0, "FloodLightValue") == QStringLiteral("30"); }));
    EXPECT_EQ(stored(715, 0, "FloodLightMode"), QStringLiteral("1"));
    EXPECT_EQ(w<QComboBox>("m_pLightControl")->currentIndex(), 1);

    w<QComboBox>("m_pSirenControl")->setCurrentIndex(1);
    ASSERT_TRUE(waitFor([&] { return stored(715, 0, "AudioAlarmSwitch") == QStringLiteral("1"); }));
    EXPECT_EQ(stored(715, 0, "OperBtn"), QStringLiteral("1"));
}

TEST_F(ChannelSettings, ShowsTheLivePicture)
{
    ASSERT_TRUE(givenCamera());
    givenDialog();
    auto *picture = w<PreviewPicStream>("PictureStream");
    // The simulator writes the stream it sends into this folder because givenDevice passes the
    // folder as --dump-source.
    const QString path = QDir(folder()).filePath(QStringLiteral("ch0_sub.h264"));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(path); }));
    const QImage source =
        kxdev_test::decodedPicture(path, kxpreview_test::kSubWidth, kxpreview_test::kSubHeight);
    ASSERT_FALSE(source.isNull());
    const int rows = kxpreview_test::stillBarRows(kxpreview_test::kSubHeight, 4);
    auto shown = [&] {
        // Brought to the source's size and pixel format, since the comparison works on matching
        // pixels.
        return picture->picture().scaled(source.size()).convertToFormat(QImage::Format_RGB888);
    };
    // A null picture means that no frame has arrived yet. Decoding and scaling alter pixels
    // slightly, so a PSNR of at least 30 counts as the same picture instead of equality.
    EXPECT_TRUE(waitFor([&] {
        return !picture->picture().isNull() && kxpreview_test::psnrOfRows(shown(), source, rows) >= 30;
    })) << "PSNR "
        << kxpreview_test::psnrOfRows(shown(), source, rows);
    // The time label runs with the pictures.
    const QString before = picture->timeLabelWidget()->text();
    EXPECT_TRUE(waitFor([&] { return picture->timeLabelWidget()->text() != before; }, 5000));
}

TEST_F(ChannelSettings, HeldQueriesTimeOutAndCloseComesBack)
{
    const QString hold = QDir(folder()).filePath(QStringLiteral("release-queries"));
    ASSERT_TRUE(givenCamera({"--query-hold", hold.toStdString()}));
    // Has to be set before the dialog sends its queries; 1.5 seconds keeps the test short.
    PreviewVideoSetting::setAnswerTimeoutMs(1500);
    // Built by hand, not through givenDialog, so that the spy is attached before setChannel sends
    // the queries and records the first doneClose, which must be false.
    dialog = new PreviewVideoSetting;
    closeSpy = std::make_unique<QSignalSpy>(dialog, &Widget_DialogBase::doneClose);
    frame = std::make_unique<Dialog_Base>(dialog, LoadStringFromID(311));
    dialog->setChannel(entries.front()->m_pDev, channel);
    frame->show();
    ASSERT_FALSE(closeSpy->isEmpty());
    EXPECT_FALSE(closeSpy->first().at(0).toBool()) << "close is held while the queries are out";
    // No answer has come at this point, so only the time-out can have allowed closing again.
    ASSERT_TRUE(waitFor([&] { return closable(); }));
    EXPECT_EQ(status(), LoadStringFromID(51));
    // Without colours read from the device the group stays disabled, so made-up values can't be
    // saved.
    EXPECT_FALSE(w<QWidget>("groupBox_rgb")->isEnabled());
    QFile release(hold);
    // Opening for writing creates the file that the simulator was told to wait for.
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
}

TEST_F(ChannelSettings, CellOffersTheDialogOnlyWithTheChannelsRight)
{
    ASSERT_TRUE(givenCamera());
    givenFrames(1, kxpreview_test::kSubWidth, kxpreview_test::kSubHeight);
    frames[0]->setChannel(channel, true);
    int made = 0;
    // Replaces the maker registered in SetUp with one that counts its calls and returns a plain
    // widget, so the test sees whether the cell got as far as making a dialog.
    KXViews::setPreviewVideoSettingMaker([&made](devBase *, kxChannelData *) -> QWidget * {
        ++made;
        return new QWidget;
    });
    kxtest::Withheld withheld;
    withheld.denied.insert({int(KXChannelRight::Liveview), channel->getID()});
    // The source captures withheld by reference, so it must be cleared again before this function
    // returns, as is done after the second opening.
    KXChannelRights::setRightsSource([&withheld]() -> const KXUserRights * { return &withheld; });
    cell(0)->openLightAndRGBSetting();
    EXPECT_EQ(made, 0) << "refused without the right";

    withheld.denied.clear();
    QString title;
    // Queued before the call because opening runs its own event loop until the dialog is closed.
    // The timer fires inside that loop, notes the title and closes the frame; otherwise the call
    // would not return.
    QTimer::singleShot(0, [&title] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *shown = qobject_cast<Dialog_Base *>(top); shown && shown->isVisible()) {
                title = shown->windowTitle();
                shown->close();
            }
        }
    });
    cell(0)->openLightAndRGBSetting();
    KXChannelRights::setRightsSource({});
    EXPECT_EQ(made, 1);
    EXPECT_EQ(title, LoadStringFromID(311));
}

// The name and time labels stand over the live picture in the device's overlay red, as the device draws
// them into its video; whatever the picture shows behind them is the camera's, not the form's.
QStringList withoutOverlays(QStringList faults)
{
    faults.erase(std::remove_if(faults.begin(), faults.end(),
                                [](const QString &f) {
                                    // Matches on the text of the fault, so each fault that
                                    // mentions one of the two labels is dropped, whatever its
                                    // kind.
                                    return f.contains(QLatin1String("nameLabel")) ||
                                           f.contains(QLatin1String("timeLabel"));
                                }),
                 faults.end());
    return faults;
}

TEST_F(ChannelSettings, EachTabShowsLegiblyUnderTheClientsStyleSheet)
{
    // Applied before the dialog is made and kept until the test ends, so each page is drawn with
    // the client's look.
    const kxtest::ClientStyleSheet sheet;
    ASSERT_TRUE(sheet.loaded());
    ASSERT_TRUE(givenCamera());
    givenDialog();
    struct Tab
    {
        const char *page;
        const char *shot;
        QStringList expected;
    };
    // Each row names the page, its picture file and the widgets that have to be found on it.
    const Tab tabs[] = {
        {"tab",
         "channel-settings-osd",
         {"lineEdit_name", "combox_dateFormat", "m_pChkShowName", "PictureStream"}},
        {"tab_2",
         "channel-settings-colour",
         {"mBrightnessSlider", "mColorSpinBox", "tablebtn", "toolbutton"}},
        {"tab_3", "channel-settings-light", {"m_pLightControl", "m_pSetLightValue", "m_pSirenControl"}},
    };
    auto *tabWidget = dialog->findChild<QTabWidget *>();
    for (const Tab &t : tabs) {
        SCOPED_TRACE(t.shot);
        tabWidget->setCurrentWidget(w<QWidget>(t.page));
        // The labels over the picture show on the first tab only.
        EXPECT_EQ(w<PreviewPicStream>("PictureStream")->nameLabelWidget()->isVisible(),
                  tabWidget->currentIndex() == 0);
        // Taken after the page change and of the whole frame, so the title is judged along with
        // the page.
        const kxtest::PageShot shot = kxtest::PageShot::take(frame.get());
        // Joining the faults and comparing with an empty text makes a failure print the complete
        // list.
        EXPECT_EQ(withoutOverlays(shot.check(QStringLiteral(KX_BINARY_DIR "/shots/channelsettings"),
                                             QLatin1String(t.shot), t.expected,
                                             kxtest::PageShot::Checks::ShownAndLegible))
                      .join(QLatin1Char('\n'))
                      .toStdString(),
                  "");
        EXPECT_EQ(withoutOverlays(shot.illegibleTexts(frame.get())).join(QLatin1Char('\n')).toStdString(),
                  "");
    }
}

TEST_F(ChannelSettings, HeldSaveTimesOutAsAFailedSave)
{
    const QString hold = QDir(folder()).filePath(QStringLiteral("release-sets"));
    // Only saves are held back; the queries are still answered, so givenDialog can finish as
    // usual.
    ASSERT_TRUE(givenCamera({"--set-hold", hold.toStdString()}));
    PreviewVideoSetting::setAnswerTimeoutMs(1500);
    givenDialog();
    // Closing is already allowed at this point, so the wait below also asks for a newer signal;
    // without it the wait would end before the save had started.
    const int before = closeSpy->count();
    w<QSlider>("mContrastSlider")->setValue(12);
    ASSERT_TRUE(waitFor([&] { return closeSpy->count() > before && closable(); }));
    // A time-out shows text 17, where a completed save shows text 18.
    EXPECT_EQ(status(), LoadStringFromID(17));
    // The device stores the held save once it lets it go.
    QFile release(hold);
    ASSERT_TRUE(release.open(QIODevice::WriteOnly));
    // The failure shown is the dialog's view only: the request was sent, and the value 12 still
    // reaches the store once released.
    EXPECT_TRUE(waitFor([&] { return stored(508, 0, "contrast") == QStringLiteral("12"); }));
}

TEST_F(ChannelSettings, RecorderLightListsCarryTheDevicesStrobeFrequency)
{
    ASSERT_TRUE(givenRecorder());
    givenDialog();
    auto *tabs = dialog->findChild<QTabWidget *>();
    ASSERT_EQ(tabs->count(), 3) << "the channel offers light settings";
    tabs->setCurrentWidget(w<QWidget>("tab_3"));
    auto *level = w<QComboBox>("combox_Lightlevel");
    auto *strobe = w<QComboBox>("combox_StrobeFrequency");
    ASSERT_TRUE(level->isVisible());
    EXPECT_FALSE(w<QWidget>("m_pSetLightValue")->isVisible()) << "a recorder has lists";
    // The stored 60 lies between 34 and 66 and so selects the second row.
    EXPECT_EQ(level->currentIndex(), 1) << "FloodLightValue 60";
    EXPECT_EQ(strobe->currentIndex(), 2) << "the device's FlashFrequency";

    strobe->setCurrentIndex(0);
    ASSERT_TRUE(waitFor([&] { return stored(715, 0, "FlashFrequency") == QStringLiteral("0"); }));
    level->setCurrentIndex(2);
    // The third row is sent as 90, a fixed value for that row.
    ASSERT_TRUE(waitFor([&] { return stored(715, 0, "FloodLightValue") == QStringLiteral("90"); }));
    // The second save must carry the strobe value chosen just before, not the 2 that was first
    // read from the device.
    EXPECT_EQ(stored(715, 0, "FlashFrequency"), QStringLiteral("0"));
    EXPECT_EQ(stored(715, 1, "FloodLightValue"), QStringLiteral("60")) << "only the dialog's channel";
}
