// The compare pictures of a devsim device's face search page as the operator works them under the X server:
// a local picture file with an upper-case suffix, snapshots and group faces from the device's chooser, the
// choices given up on the way, Select All and Delete over the compare grid, and the compare, quick compare
// and manual compare searches (what the device receives, from devsim's face log).
#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "FacePageFixture.h"
#include "devices/DevMsgDistributor.h"
#include "devices/DeviceIteminfo.h"
#include "devices/KXDeviceList.h"
#include "devices/kxChannelData.h"
#include "devices/kxGroupData.h"
#include "devices/kxRealDevTreeModel.h"
#include "devices/kxTreeModel.h"
#include "face/AddOptionDialog.h"
#include "face/FaceOperateObj.h"
#include "face/KXComparePicWidget.h"
#include "face/KXFaceID.h"
#include "face/KXFaceImageWidget.h"
#include "face/KXSearchPicWidget.h"
#include "face/SelDevFacePicDialog.h"
#include "settings/DataBaseWrap.h"
#include "settings/KXAppSettings.h"
#include "shell/KXExtensionTable.h"
#include "shell/Model_ServiceLocator.h"
#include "support/ClientStyleSheet.h"
#include "support/DevsimDevice.h"
#include "support/PageShot.h"
#include "support/PopupWatch.h"
#include "support/XPointer.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/Dialog_TitleBar.h"
#include "widgets/Widget_Popup.h"

namespace {

using kxdev_test::waitFor;

// One script run may take 90 seconds, counted from run(); after that the give-up handler closes
// whatever is still open.
constexpr int kScriptMs = 90000;

// Screen coordinates are needed because xdotool's mousemove takes a position on the screen, not
// one inside a window.
QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

/** Where a check box's indicator stands on the screen. */
QPoint indicatorOf(const QCheckBox *box)
{
    // The option takes the box's present size and state, from which the style works out the
    // indicator's rectangle. That rectangle is in the box's own coordinates, hence the mapping. A
    // wide box's centre can lie past its label, where a click does not toggle it, so tests aim
    // here.
    QStyleOptionButton option;
    option.initFrom(box);
    return box->mapToGlobal(
        box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
}

// Null when no modal window is open, which is how addThrough() knows that every window has closed.
// With windows stacked it is the topmost one.
QWidget *modal()
{
    return QApplication::activeModalWidget();
}

/** The modal frame that shows a T, when it is the one the operator works in. */
template <class T> T *activeIn()
{
    // findChild looks only below the top window, so a T that is itself the modal window is not
    // found; the file chooser steps therefore cast modal() instead. While another modal window
    // covers the one holding T the result is null, and a step waiting on it simply keeps waiting.
    QWidget *top = modal();
    T *inside = top ? top->findChild<T *>() : nullptr;
    return inside && inside->isVisible() ? inside : nullptr;
}

/** The operator's hand on modal windows: steps run in turn from the event loop of whatever window is open,
 *  each when its condition holds and the X tool is idle; an action starts xdotool without waiting, since
 *  a click may open a window whose loop returns only when that window closes. */
class Script
{
public:
    // The condition is polled and may run many times, while the action runs at most once in a run.
    // The label is kept as a bare pointer, so it has to outlive the script; string literals do.
    struct Step
    {
        const char *what;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    Script()
    {
        // A condition is looked at every 50 ms, as long as some event loop is running, including
        // the loop of a modal window.
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        // A window the script could not get past is closed, so that the test ends and says where.
        m_giveUp.setSingleShot(true);
        QObject::connect(&m_giveUp, &QTimer::timeout, [this] {
            // The name is taken before any window closes. As m_at moves on before an action runs,
            // this is the step whose condition never held, not the one that last acted; "end"
            // means that every step had been taken.
            m_stuck = QString::fromLatin1(m_at < m_steps.size() ? m_steps[m_at].what : "end");
            m_timer.stop();
            // Closing one modal window may uncover another, so the loop goes on until none is
            // left. If the same window is still on top after its events were processed, it refuses
            // to close, and the loop ends rather than spin forever.
            while (QWidget *w = modal()) {
                if (auto *dialog = qobject_cast<QDialog *>(w))
                    dialog->reject();
                else
                    w->close();
                QCoreApplication::processEvents();
                if (modal() == w)
                    break;
            }
        });
    }
    ~Script() { stop(); }

    // Returns at once: the steps advance only while an event loop runs. The former steps, position
    // and stuck name are dropped, so stuck() speaks of the latest run alone.
    void run(QList<Step> steps)
    {
        m_steps = std::move(steps);
        m_at = 0;
        m_stuck.clear();
        m_timer.start();
        m_giveUp.start(kScriptMs);
    }
    // Taking the last step is not enough, since its action may only have started xdotool; the
    // click has been made once that process has ended.
    bool done() const { return m_at >= m_steps.size() && m_x.state() == QProcess::NotRunning; }
    QString stuck() const { return m_stuck; }
    // The timers stop first so that no step starts a new xdotool while the running one is killed.
    // The wait, at most 5 seconds, leaves the process object idle for the next start.
    void stop()
    {
        m_timer.stop();
        m_giveUp.stop();
        if (m_x.state() != QProcess::NotRunning) {
            m_x.kill();
            m_x.waitForFinished(5000);
        }
    }

    /** Starts xdotool with arguments. */
    void x(const QStringList &arguments) { m_x.start(QStringLiteral("xdotool"), arguments); }
    // Move, pause and click are one xdotool command, so no other step can come between them. The
    // 0.2 second pause lets the window under the pointer notice it before the button goes down.
    void clickAt(QPoint at, int button = 1)
    {
        x({"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.2", "click",
           QString::number(button)});
    }
    void click(const QWidget *widget) { clickAt(centreOf(widget)); }

private:
    void tick()
    {
        // A condition or an action may itself process events, and then the timer fires again
        // inside this call; m_busy turns that nested tick away. A running xdotool also holds the
        // steps back, so each input is finished before the next condition is read.
        if (m_busy || m_x.state() != QProcess::NotRunning || m_at >= m_steps.size())
            return;
        m_busy = true;
        // A condition may start xdotool too, as the "file chooser closed" one does; while it stays
        // false the step is kept and asked again once the process has ended.
        if (m_steps[m_at].ready()) {
            // The position moves on before the action runs, so a step is never taken twice, and
            // the copy in at still finds the right entry.
            const int at = m_at++;
            m_steps[at].act();
        }
        m_busy = false;
        if (done()) {
            m_timer.stop();
            m_giveUp.stop();
        }
    }

    QList<Step> m_steps;
    int m_at = 0;
    bool m_busy = false;
    QTimer m_timer;
    QTimer m_giveUp;
    QProcess m_x;
    QString m_stuck;
};

// Drives the page in two ways: m_pointer clicks on the page itself, and script answers the modal
// windows that such a click opens. Every test gets its own desktop folder, so the file chooser
// lists only what that test put there.
class FaceComparePictures : public kxface_test::FacePageFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up returns only from that function; without this check
        // the set-up would go on with a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(FacePageFixture::SetUp());
        // The operator's desktop folder, where the file chooser starts.
        QDir().mkpath(desktop());
        QDir().mkpath(m_dir.filePath(QStringLiteral("config")));
        QFile dirs(m_dir.filePath(QStringLiteral("config/user-dirs.dirs")));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        // Qt reads the desktop location on Linux from user-dirs.dirs in the folder that
        // XDG_CONFIG_HOME names. The path is absolute and quoted as that format wants, and the
        // file is closed before use so that its text is on disk.
        dirs.write("XDG_DESKTOP_DIR=\"" + desktop().toUtf8() + "\"\n");
        dirs.close();
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
    }

    void TearDown() override
    {
        // The script stops before the base fixture is taken down, so that no step or give-up runs
        // against widgets that are going away.
        script.stop();
        FacePageFixture::TearDown();
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing, so testing for null restores either case as it was.
        if (m_oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }

    // Both buttons carry the same object name and are told apart only by their order among the
    // page's children: Add first, Delete second. A change of that order would swap them here
    // without a build error.
    QToolButton *addButton() const { return page->findChildren<QToolButton *>("compareOPBtn").value(0); }
    QToolButton *deleteButton() const { return page->findChildren<QToolButton *>("compareOPBtn").value(1); }
    KXComparePicWidget *compareGrid() const { return find<KXComparePicWidget>("m_pComparePic"); }
    QCheckBox *selectAll() const { return find<QCheckBox>("m_pChkAll"); }
    QString desktop() const { return m_dir.filePath(QStringLiteral("desktop")); }

    // Pictures travel as base64 text in the JSON records, so a dumped file is brought to that form
    // to be compared with them.
    QString dumpedBase64(const QString &name) const { return QString::fromLatin1(dumped(name).toBase64()); }
    /** Result tile i once the grid has laid its tiles out side by side. */
    KXFaceImageWidget *resultTile(int i) const
    {
        // Until the layout has run, tiles may still lie on top of each other, and a click at a
        // tile's position could hit another. Tile 1 standing to the right of tile 0 shows that the
        // places are real.
        waitFor([&] {
            const QList<KXFaceImageWidget *> tiles = grid()->tiles();
            return tiles.size() > i && tiles.at(1)->geometry().left() > tiles.at(0)->geometry().left();
        });
        return grid()->tiles().value(i);
    }

    /** Clicks Add, then lets script answer the windows that open; true once all have closed. */
    bool addThrough(QList<Script::Step> steps)
    {
        // The steps are set going before the click, because the click may open a window whose own
        // loop then has to run them.
        script.run(std::move(steps));
        if (!m_pointer.click(addButton()))
            return false;
        // The wait lasts 95 seconds against the script's 90, so on a stuck window the give-up
        // handler acts first and stuck() has its answer before the assertion prints it. The page
        // must also have finished waiting for the device.
        return waitFor([&] { return script.done() && !modal() && !page->isWaiting(); }, kScriptMs + 5000);
    }

    Script::Step chooseInOptionDialog(bool local)
    {
        return {"option dialog", [] { return activeIn<AddOptionDialog>() != nullptr; },
                [this, local] {
                    // The dialog is looked up again instead of being carried over from the
                    // condition, so no pointer is kept between the two calls.
                    AddOptionDialog *option = activeIn<AddOptionDialog>();
                    script.click(local ? option->localButton() : option->captureButton());
                }};
    }
    /** The file chooser's file names as it offers them (shown and enabled) in its folder. */
    static QStringList offeredFiles(QFileDialog *dialog)
    {
        QStringList out;
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        // An empty list here means "nothing offered yet", so a step that waits for a name just
        // asks again. The view is found by the object name that Qt's own file dialog gives it; a
        // platform's native chooser has no such child.
        if (!view || !view->model())
            return out;
        // The view's root is the folder on show; rows are counted below it, not from the top of
        // the file system model.
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
            const QModelIndex at = view->model()->index(row, 0, root);
            if (!view->isRowHidden(row) && (view->model()->flags(at) & Qt::ItemIsEnabled))
                out << at.data().toString();
        }
        return out;
    }
    /** Steps that pick the source row of the chooser, wait for its first tiles and check the first count. */
    QList<Script::Step> pickInChooser(int row, int count)
    {
        // The result holds count + 2 steps: the source, one for each tile, then OK. For example,
        // pickInChooser(-1, 3) gives five. OK must stay last, since a test swaps the last step for
        // Cancel.
        QList<Script::Step> steps;
        steps << Script::Step{
            "chooser source", [] { return activeIn<SelDevFacePicDialog>() != nullptr; },
            [this, row] {
                auto *sources = activeIn<SelDevFacePicDialog>()->findChild<QListWidget *>("m_pListGrp");
                // A negative row means the last source, the device's snapshots; the other rows are
                // face groups.
                QListWidgetItem *item = sources->item(row < 0 ? sources->count() - 1 : row);
                // The item's rectangle is relative to the list's viewport, so it is mapped from
                // there and not from the list with its frame.
                script.clickAt(sources->viewport()->mapToGlobal(sources->visualItemRect(item).center()));
            }};
        for (int i = 0; i < count; ++i)
            steps << Script::Step{"chooser tile",
                                  [row, i] {
                                      SelDevFacePicDialog *chooser = activeIn<SelDevFacePicDialog>();
                                      if (!chooser || modal() != chooser->window())
                                          return false;
                                      auto *sources = chooser->findChild<QListWidget *>("m_pListGrp");
                                      const bool snapped = sources->currentRow() == sources->count() - 1;
                                      const QList<KXFaceImageWidget *> tiles =
                                          chooser->findChild<KXSearchPicWidget *>("m_pSearchPic")->tiles();
                                      // The source click must have taken effect, or tiles of the
                                      // former source could be clicked. Only "last row or not" is
                                      // compared: row -1 needs the last row current, row 0 needs
                                      // another one. Tile i also waits for tile i - 1 to be
                                      // marked; for i = 2 there must be three tiles and the second
                                      // must be checked.
                                      return (row < 0) == snapped && tiles.size() > i &&
                                             tiles[i]->isVisible() && (i == 0 || tiles[i - 1]->isSel());
                                  },
                                  [this, i] {
                                      auto *grid =
                                          activeIn<SelDevFacePicDialog>()->findChild<KXSearchPicWidget *>(
                                              "m_pSearchPic");
                                      script.clickAt(indicatorOf(grid->tiles()[i]->findChild<QCheckBox *>()));
                                  }};
        steps << Script::Step{
            "chooser OK",
            [count] {
                SelDevFacePicDialog *chooser = activeIn<SelDevFacePicDialog>();
                QList<QJsonObject> checked;
                bool snapped = false;
                if (chooser)
                    chooser->getSelPic(checked, snapped);
                // OK is pressed only once the chooser itself reports the full number of checked
                // faces, so a mark still on its way is not lost. With no chooser open the list
                // stays empty and the step waits.
                return checked.size() == count;
            },
            [this] { script.click(activeIn<SelDevFacePicDialog>()->findChild<QPushButton *>("m_pBtnOK")); }};
        return steps;
    }

    /** Clicks the picture of compare tile i (which checks or clears it) and waits for the count. */
    bool pressCompareTile(int i, int count)
    {
        // The count is the total expected after the press, not the change: pressing a checked tile
        // passes one less. An index past the last tile gives false without a click.
        const QList<KXFaceImageWidget *> tiles = compareGrid()->tiles();
        return i < tiles.size() && m_pointer.click(tiles[i]->findChild<QWidget *>("m_pWidgetPic")) &&
               waitFor([&] { return page->selCompareCount() == count; });
    }

    Script script;

private:
    QByteArray m_oldConfig;
};

TEST_F(FaceComparePictures, AnUpperCaseLocalPictureIsOfferedSentShownAndComparedWith)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_NO_FATAL_FAILURE(givenPage());
    const QString picture = QDir(desktop()).filePath(QStringLiteral("IMG.JPG"));
    // A plain picture in #c82828, which is red 200, green 40, blue 40; the colour check on the
    // grid further down relies on these values.
    ASSERT_EQ(QProcess::execute("/usr/bin/convert", {"-size", "640x480", "xc:#c82828", picture}), 0);
    QFile notes(QDir(desktop()).filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();

    QString folder;
    QStringList offered;
    QString typesShown;
    int returns = 0;
    // The steps write into the locals above by reference, which holds because addThrough() does
    // not return before the script has ended or the wait has run out.
    ASSERT_TRUE(addThrough(
        {chooseInOptionDialog(true),
         {"file chooser lists the folder",
          [] {
              auto *dialog = qobject_cast<QFileDialog *>(modal());
              // Qt's file model reads a folder in the background, so the dialog can be visible
              // before it lists anything; the step waits for the name itself.
              return dialog && dialog->isVisible() && offeredFiles(dialog).contains("IMG.JPG");
          },
          [&] {
              auto *dialog = qobject_cast<QFileDialog *>(modal());
              folder = dialog->directory().absolutePath();
              offered = offeredFiles(dialog);
              auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
              typesShown = types ? types->currentText() : QString();
              dialog->activateWindow();
              const QPoint at = centreOf(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")));
              // The click puts the keyboard focus in the name field. The type command comes last
              // because xdotool takes all that follows it as text to type.
              script.x({"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.2",
                        "click", "1", "type", "--delay", "20", "IMG.JPG"});
          }},
         {"typed name",
          [] {
              auto *dialog = qobject_cast<QFileDialog *>(modal());
              auto *name = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
              // Return is held back until the whole name has arrived, since a shorter text would
              // name another file.
              return name && name->text() == "IMG.JPG";
          },
          [&] {
              script.x({"key", "Return"});
          }},
         // The first Return may only close the name field's completion list.
         {"file chooser closed",
          [&] {
              // The work is done in the condition, so the action is empty. While the chooser stays
              // open Return is sent up to three more times, and never two at once, as the script
              // asks again only when xdotool has ended.
              if (qobject_cast<QFileDialog *>(modal()) && returns++ < 3)
                  script.x({"key", "Return"});
              return !qobject_cast<QFileDialog *>(modal());
          },
          [] {}}}))
        << script.stuck().toStdString();
    EXPECT_EQ(folder, desktop());
    EXPECT_EQ(offered, QStringList{"IMG.JPG"}) << "the picture, not the text file";
    // The operator's filter names the upper-case suffixes too (a platform's own chooser may match by case).
    EXPECT_EQ(typesShown.split(' ', Qt::SkipEmptyParts),
              (QStringList{"*.jpg", "*.jpeg", "*.png", "*.JPG", "*.JPEG", "*.PNG"}));

    const QList<QJsonObject> adds = logOf("AI_addCompareFaces");
    ASSERT_EQ(adds.size(), 1);
    EXPECT_EQ(adds[0].value("MsgId").toString(), QStringLiteral("Add_ComparePic_VMS"));
    EXPECT_EQ(adds[0].value("Count").toInt(), 1);
    EXPECT_EQ(adds[0].value("WithImage").toInt(), 1);
    EXPECT_EQ(adds[0].value("WithFeature").toInt(), 1);
    const QJsonObject sent = adds[0].value("FaceInfo").toArray().at(0).toObject();
    // Pictures that are not library faces carry "Id" -1; faces taken from a group keep their own
    // id, as the group test checks.
    EXPECT_EQ(sent.value("Id").toInt(), -1);
    EXPECT_EQ(sent.value("GrpId").toInt(), 1);
    QFile bytes(m_dir.filePath(QStringLiteral("sent.bin")));
    ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
    bytes.write(QByteArray::fromBase64(sent.value("Image1").toString().toLatin1()));
    bytes.close();
    QProcess identify;
    // Reading the decoded bytes with a separate tool shows that the device got a whole JPEG at its
    // full 640 by 480, not a scaled copy.
    identify.start("/usr/bin/identify", {"-format", "%m %w %h", bytes.fileName()});
    ASSERT_TRUE(identify.waitForFinished(30000));
    EXPECT_EQ(QString::fromLatin1(identify.readAllStandardOutput()).trimmed(),
              QStringLiteral("JPEG 640 480"));

    // The device took it in: the grid shows it, in its colour.
    ASSERT_TRUE(waitFor([&] { return compareGrid()->tiles().size() == 1; }));
    EXPECT_EQ(service->m_comparePics, QList<QJsonObject>{sent});
    QWidget *shown = compareGrid()->tiles()[0]->findChild<QWidget *>("m_pWidgetPic");
    // The picture must be wider than the 8 by 8 patch sampled below, or the sample would take in
    // what lies around it.
    ASSERT_TRUE(waitFor([&] { return shown->isVisible() && shown->width() > 20; }));
    const kxtest::PageShot shot = kxtest::PageShot::take(page.get());
    EXPECT_EQ(shot.faults({"m_pComparePic", "m_pWidgetPic", "m_pChkAll", "compareOPBtn"}), QStringList());
    EXPECT_EQ(shot.legibilityFaults().join('\n').toStdString(), "");
    // The patch starts 4 pixels up and left of the centre, so its pixel (4, 4) is the centre
    // itself.
    const QColor seen = shot.region(QRect(centreOf(shown) - QPoint(4, 4), QSize(8, 8))).pixelColor(4, 4);
    // JPEG coding and scaling shift colours a little, so each channel may differ by 25.
    EXPECT_NEAR(seen.red(), 200, 25);
    EXPECT_NEAR(seen.green(), 40, 25);
    EXPECT_NEAR(seen.blue(), 40, 25);

    // Search now compares with it, and shows the device's matches with their similarity.
    ASSERT_TRUE(m_pointer.click(find<QPushButton>("m_pBtnSearch")));
    ASSERT_TRUE(waitFor([&] { return !page->isWaiting() && grid()->tiles().size() == 30; }, 30000));
    const QList<QJsonObject> searches = logOf("AI_searchSnapedFaces");
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches[0].value("Similarity").toInt(), 80);
    EXPECT_EQ(searches[0].value("count").toInt(), 1);
    EXPECT_EQ(searches[0].value("FaceInfo").toArray(), QJsonArray{sent});
    EXPECT_EQ(FaceOperateObj::s_SearchType, 1);
    // The ids are collected in tile order, so the comparison checks the order of the matches as
    // well as which ones are shown.
    QList<qint64> shownIds;
    for (KXFaceImageWidget *tile : grid()->tiles())
        shownIds << tile->m_id;
    QList<qint64> matches;
    for (qint64 id = 5000; id < 5030; ++id)
        matches << id;
    EXPECT_EQ(shownIds, matches);
    for (const QJsonObject &match : service->m_pagePics)
        EXPECT_TRUE(match.contains("Similarity")) << match.value("UUId").toDouble();
    EXPECT_EQ(compareGrid()->tiles().size(), 1);
}

TEST_F(FaceComparePictures, ChoicesGivenUpOnTheWaySendNothing)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_NO_FATAL_FAILURE(givenPage());

    // The option dialog closed by its title bar.
    ASSERT_TRUE(addThrough({{"option dialog", [] { return activeIn<AddOptionDialog>() != nullptr; },
                             [this] {
                                 // This title bar is a widget inside the frame, so its close
                                 // button can be found and clicked like any other child.
                                 auto *frame = qobject_cast<Dialog_Base *>(modal());
                                 script.click(
                                     frame->getDialogTitle()->findChild<QToolButton *>("toolbutton"));
                             }}}))
        << script.stuck().toStdString();
    EXPECT_TRUE(popups().isEmpty()) << popups().join('|').toStdString();

    // The file chooser cancelled: message 630.
    ASSERT_TRUE(addThrough({chooseInOptionDialog(true),
                            {"file chooser",
                             [] {
                                 auto *dialog = qobject_cast<QFileDialog *>(modal());
                                 return dialog && dialog->isVisible();
                             },
                             [this] {
                                 auto *box = modal()->findChild<QDialogButtonBox *>();
                                 script.click(box->button(QDialogButtonBox::Cancel));
                             }}}))
        << script.stuck().toStdString();
    ASSERT_TRUE(waitFor([] { return popups().contains(LoadStringFromID(630)); }));

    // The device chooser closed by Cancel after a face was checked.
    QList<Script::Step> steps{chooseInOptionDialog(false)};
    // Source row 0 and its first tile are picked as for a real choice; only the closing OK is
    // replaced, so the Cancel has a checked face to throw away.
    QList<Script::Step> picked = pickInChooser(0, 1);
    picked.last() = {
        "chooser Cancel", [] { return activeIn<SelDevFacePicDialog>() != nullptr; },
        [this] { script.click(activeIn<SelDevFacePicDialog>()->findChild<QPushButton *>("m_pBtnCancel")); }};
    ASSERT_TRUE(addThrough(steps + picked)) << script.stuck().toStdString();
    EXPECT_EQ(FaceOperateObj::s_EngineType, 0);

    EXPECT_TRUE(logOf("AI_addCompareFaces").isEmpty());
    EXPECT_TRUE(service->m_comparePics.isEmpty());
    EXPECT_TRUE(compareGrid()->tiles().isEmpty());
    // The whole list is compared, so closing the option dialog and cancelling the device chooser
    // must have added no message of their own.
    EXPECT_EQ(popups(), QStringList{LoadStringFromID(630)});
}

TEST_F(FaceComparePictures, DeviceSnapshotsAreSentTogetherGroupFacesAreNotAndSelectAllFollowsTheMarks)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_NO_FATAL_FAILURE(givenPage());

    // Three snapshots: one request for the three.
    ASSERT_TRUE(addThrough(QList<Script::Step>{chooseInOptionDialog(false)} + pickInChooser(-1, 3)))
        << script.stuck().toStdString();
    ASSERT_TRUE(waitFor([&] { return compareGrid()->tiles().size() == 3; }));
    const QList<QJsonObject> adds = logOf("AI_addCompareFaces");
    ASSERT_EQ(adds.size(), 1);
    EXPECT_EQ(adds[0].value("MsgId").toString(), QStringLiteral("Add_ComparePic_VMS"));
    EXPECT_EQ(adds[0].value("Count").toInt(), 3);
    const QJsonArray snapshots = adds[0].value("FaceInfo").toArray();
    ASSERT_EQ(snapshots.size(), 3);
    // The snapshots are looked up among all the device's pictures, numbered from 5000, so the test
    // does not depend on which three the chooser lists first.
    QStringList devicePictures;
    for (int i = 0; i < kSnapshots; ++i)
        devicePictures << dumpedBase64(QStringLiteral("snap_%1.jpg").arg(5000 + i));
    for (const QJsonValue &value : snapshots) {
        const QJsonObject snapshot = value.toObject();
        EXPECT_EQ(snapshot.value("Id").toInt(), -1);
        EXPECT_EQ(snapshot.value("GrpId").toInt(), 1);
        EXPECT_TRUE(devicePictures.contains(snapshot.value("Image1").toString()));
        EXPECT_FALSE(snapshot.value("Feature").toString().isEmpty());
    }
    EXPECT_EQ(FaceOperateObj::s_EngineType, 0);
    EXPECT_EQ(selectAll()->checkState(), Qt::Unchecked);

    // Select All shows the marks: two of three partly, three fully; the box itself clears and sets all.
    ASSERT_TRUE(pressCompareTile(0, 1));
    // Tiles 0 and 2 are pressed before tile 1, so the box is first seen with a gap between the
    // marks.
    ASSERT_TRUE(pressCompareTile(2, 2));
    EXPECT_EQ(selectAll()->checkState(), Qt::PartiallyChecked);
    ASSERT_TRUE(pressCompareTile(1, 3));
    EXPECT_EQ(selectAll()->checkState(), Qt::Checked);
    // From fully checked, one click clears all three; the next one, from unchecked, sets them
    // again.
    ASSERT_TRUE(m_pointer.clickAt(indicatorOf(selectAll())));
    ASSERT_TRUE(waitFor([&] { return page->selCompareCount() == 0; }));
    EXPECT_EQ(selectAll()->checkState(), Qt::Unchecked);
    ASSERT_TRUE(m_pointer.clickAt(indicatorOf(selectAll())));
    ASSERT_TRUE(waitFor([&] { return page->selCompareCount() == 3; }));
    EXPECT_EQ(selectAll()->checkState(), Qt::Checked);
    ASSERT_TRUE(pressCompareTile(1, 2));
    EXPECT_EQ(selectAll()->checkState(), Qt::PartiallyChecked);

    // Delete takes the two checked out; the one left stays in the compare list, though all share "Id" -1.
    const QJsonObject kept = service->m_comparePics.value(1);
    ASSERT_TRUE(m_pointer.click(deleteButton()));
    ASSERT_TRUE(waitFor([&] { return compareGrid()->tiles().size() == 1; }));
    EXPECT_EQ(page->selCompareCount(), 0);
    EXPECT_EQ(selectAll()->checkState(), Qt::Unchecked);
    EXPECT_EQ(service->m_comparePics, QList<QJsonObject>{kept});
    EXPECT_EQ(logOf("AI_addCompareFaces").size(), 1) << "the device is not told";

    // Two faces of a group go straight into the compare list, beside the one left.
    ASSERT_TRUE(addThrough(QList<Script::Step>{chooseInOptionDialog(false)} + pickInChooser(0, 2)))
        << script.stuck().toStdString();
    // One picture was left and two are added, so three tiles mark the end of the insertion.
    ASSERT_TRUE(waitFor([&] { return compareGrid()->tiles().size() == 3; }));
    EXPECT_EQ(logOf("AI_addCompareFaces").size(), 1);
    ASSERT_EQ(service->m_comparePics.size(), 3);
    EXPECT_EQ(service->m_comparePics[0], kept);
    // Entry 0 is the picture kept from before, so the new faces start at 1. Each one's id names
    // its dumped file, which ties the picture to the right face.
    for (int i = 1; i < 3; ++i) {
        const QJsonObject face = service->m_comparePics[i];
        EXPECT_EQ(face.value("GrpId").toInt(), 1);
        const qint64 id = qint64(face.value("Id").toDouble());
        EXPECT_GE(id, 101);
        EXPECT_EQ(face.value("Image1").toString(), dumpedBase64(QStringLiteral("face_%1.jpg").arg(id)));
        EXPECT_FALSE(face.value("Feature").toString().isEmpty());
    }
    EXPECT_EQ(page->selCompareCount(), 0);
    EXPECT_EQ(selectAll()->checkState(), Qt::Unchecked);
}

TEST_F(FaceComparePictures, QuickAndManualCompareSearchWithTheirResults)
{
    ASSERT_TRUE(givenDevice());
    ASSERT_NO_FATAL_FAILURE(givenPage());
    auto *manual = find<QPushButton>("m_pBtnMCompare");
    ASSERT_TRUE(manual != nullptr);
    // This first search runs with an empty compare list and is entry 0 in the search log, which is
    // why the quick compare is looked for at entry 1.
    ASSERT_TRUE(m_pointer.click(find<QPushButton>("m_pBtnSearch")));
    ASSERT_TRUE(waitFor([&] { return !page->isWaiting() && grid()->tiles().size() == 30; }, 30000));
    // Then one compare picture: a face of the device's library.
    const QJsonObject libraryFace{{"Id", 101}, {"GrpId", 1}, {"Image1", dumpedBase64("face_101.jpg")}};
    service->AddComparePicInfo({libraryFace});
    // There is no wait here, so the grid has to follow the service within the call itself.
    ASSERT_EQ(compareGrid()->tiles().size(), 1);
    EXPECT_FALSE(manual->isEnabled());

    // Quick compare on the third result: one picture, "Id" 0, the result's own face and feature.
    KXFaceImageWidget *third = resultTile(2);
    // The tile holds only an id; the picture and feature that should be sent are read from the
    // service's record for it.
    const QJsonObject result = service->getJsonObjForID(third->m_id);
    ASSERT_FALSE(result.value("FaceImage").toString().isEmpty());
    QMenu *menu = grid()->quickCompareMenu();
    // Button 3, the right one, opens the menu of the tile under the pointer.
    ASSERT_TRUE(m_pointer.pointTo(centreOf(third->findChild<QWidget *>("m_pWidgetPic")), {"click", "3"}));
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }));
    ASSERT_TRUE(m_pointer.clickAt(menu->mapToGlobal(menu->actionGeometry(menu->actions().at(0)).center())));
    ASSERT_TRUE(
        waitFor([&] { return logOf("AI_searchSnapedFaces").size() == 2 && !page->isWaiting(); }, 30000));
    const QJsonObject quick = logOf("AI_searchSnapedFaces").at(1);
    EXPECT_EQ(quick.value("count").toInt(), 1);
    // The record has exactly three fields: the result's "FaceImage" is sent under the name
    // "Image1", and there is no "GrpId". A further field would make the comparison fail.
    EXPECT_EQ(quick.value("FaceInfo").toArray(),
              (QJsonArray{QJsonObject{
                  {"Id", 0}, {"Image1", result.value("FaceImage")}, {"Feature", result.value("Feature")}}}));
    ASSERT_TRUE(waitFor([&] { return grid()->tiles().size() == 30; }, 30000));
    EXPECT_EQ(compareGrid()->tiles().size(), 1) << "the compare grid keeps its picture";
    EXPECT_EQ(service->m_comparePics, QList<QJsonObject>{libraryFace});

    // Manual compare with the one checked result cleared again sends nothing.
    const auto checkResult = [&](int i, bool on) {
        KXFaceImageWidget *tile = resultTile(i);
        return m_pointer.clickAt(indicatorOf(tile->findChild<QCheckBox *>())) &&
               waitFor([&] { return tile->isSel() == on; });
    };
    ASSERT_TRUE(checkResult(0, true));
    ASSERT_TRUE(checkResult(0, false));
    // The button stays enabled after the mark is cleared, so the press really reaches the page,
    // which has to deal with an empty selection.
    EXPECT_TRUE(manual->isEnabled());
    // The spy proves that the click arrived; without it, finding nothing sent could just mean that
    // the button had not been pressed yet.
    QSignalSpy pressed(manual, &QPushButton::clicked);
    ASSERT_TRUE(m_pointer.click(manual));
    ASSERT_TRUE(waitFor([&] { return pressed.count() == 1; }));
    EXPECT_FALSE(page->isWaiting());
    EXPECT_TRUE(logOf("AI_addCompareFaces").isEmpty());

    // With the fifth and second checked: both sent in grid order, then a compare search with every picture.
    ASSERT_TRUE(checkResult(4, true));
    ASSERT_TRUE(checkResult(1, true));
    QList<QJsonObject> expected;
    // The tiles were checked as 4, then 1, but the records are expected as 1, then 4, so the order
    // must come from the grid and not from the clicks.
    for (int i : {1, 4}) {
        const QJsonObject record = service->getJsonObjForID(grid()->tiles().at(i)->m_id);
        expected << QJsonObject{{"Id", -1},
                                {"GrpId", 1},
                                {"Image1", record.value("FaceImage")},
                                {"Feature", record.value("Feature")}};
    }
    // The count is read now so that only a search begun by the next press ends the wait.
    const int searchesBefore = logOf("AI_searchSnapedFaces").size();
    ASSERT_TRUE(m_pointer.click(manual));
    ASSERT_TRUE(waitFor(
        [&] { return logOf("AI_searchSnapedFaces").size() == searchesBefore + 1 && !page->isWaiting(); },
        30000));
    const QList<QJsonObject> adds = logOf("AI_addCompareFaces");
    ASSERT_EQ(adds.size(), 1);
    EXPECT_EQ(adds[0].value("MsgId").toString(), QStringLiteral("Manual_Compare_VMS"));
    EXPECT_EQ(adds[0].value("Count").toInt(), 2);
    EXPECT_EQ(adds[0].value("FaceInfo").toArray(), (QJsonArray{expected[0], expected[1]}));
    // The library face plus the two results that were sent make three.
    EXPECT_EQ(compareGrid()->tiles().size(), 3);
    const QJsonObject search = logOf("AI_searchSnapedFaces").last();
    EXPECT_EQ(search.value("count").toInt(), 3);
    QList<QJsonObject> searched;
    for (const QJsonValue &value : search.value("FaceInfo").toArray())
        searched << value.toObject();
    // Both lists are sorted by picture text before they are compared, so the order of the compare
    // pictures within the search does not matter, only that the three are there unchanged.
    std::sort(searched.begin(), searched.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value("Image1").toString() < b.value("Image1").toString();
    });
    QList<QJsonObject> all = {libraryFace, expected[0], expected[1]};
    std::sort(all.begin(), all.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value("Image1").toString() < b.value("Image1").toString();
    });
    EXPECT_EQ(searched, all);
    EXPECT_FALSE(manual->isEnabled()) << "the wait's end disables it until a result is checked again";
}

} // namespace
