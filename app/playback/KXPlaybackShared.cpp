/*
 * Helpers for playback windows and their grids: tables turn speed codes and menu entries into
 * texts and images, and small functions build names, read status events and resolve tree drops.
 * The menu functions share an array of actions held by the caller, indexed by GridEntry;
 * buildGridMenu has to fill it before the others run. showGridEntries combines the narrower
 * setters for a right click. switchGridFullscreen takes the present flag and returns the new one,
 * which the caller keeps for the next call.
 */
#include "KXPlaybackShared.h"

#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QSize>
#include <QStackedWidget>

#include "devices/KXChannelRights.h"
#include "devices/KxTreeView.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "settings/KXAppSettings.h"
#include "settings/QDevDataEvent.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXDragData.h"
#include "widgets/KXWidgetAction.h"
#include "widgets/ResFun.h"

namespace KXPlaybackShared {
namespace {

// Speed codes 1 to 9; index 0 is code 1.
constexpr PlaySpeed kSpeeds[] = {
    {">>1/16", "16 times slower"},
    {">>1/8", "8 times slower"},
    {">>1/4", "4 times slower"},
    {">>1/2", "2 times slower"},
    {"", "normal"},
    {">>2x", "2 times faster"},
    {">>4x", "4 times faster"},
    {">>8x", "8 times faster"},
    {">>16x", "16 times faster"},
};

// Names tried before a clip or snapshot gives up on a free one.
constexpr int kNameTries = 1000;

// The text is kept as a number and looked up by setLook when the look is applied.
struct MenuRow
{
    const char *icon;
    int textId;
};
// Indexed by GridEntry.
constexpr MenuRow kMenuRows[GridEntryCount] = {
    {"preview/action_play", 827},   {"preview/action_stop", 828},   {"preview/action_snap", 30},
    {"preview/action_record", 207}, {"preview/action_fisheye", 88}, {"preview/action_fullscreen", 99},
};
// These replace text 207 from kMenuRows as soon as showGridRecordState has run once.
constexpr int kRecordStartText = 263;
constexpr int kRecordStopText = 272;
constexpr int kFullScreenText = 99;
constexpr int kLeaveFullScreenText = 205;
const QSize kActionSize(240, 40);

void setLook(KXWidgetAction *action, const char *icon, int textId)
{
    action->setIcon(QIcon(ResFun::GetPngResUrlByName(QLatin1String(icon), true)));
    action->setText(LoadStringFromID(textId));
}

bool fisheyeFunctionOn()
{
    const KXAppSettings *settings = KXAppSettings::instance();
    return settings && settings->flag(KXAppSettings::fisheyeFunction);
}

} // namespace

const PlaySpeed *playSpeed(int code)
{
    // Code 1 reads the first row, 5 the normal row with its empty label and 9 the last; the range
    // test keeps 0 from reading index -1.
    return code >= 1 && code <= 9 ? &kSpeeds[code - 1] : nullptr;
}

QString playbackStatus(const QDevDataEvent *event)
{
    if (!event || !event->m_pData || event->m_nLen <= 0)
        return QString();
    // Built with the explicit length, so the event's data need not end in a zero byte.
    const QByteArray json(event->m_pData, event->m_nLen);
    // Broken JSON, a value that is no object and a status that is no string all end as an empty
    // text, since each Qt step yields an empty value instead of failing.
    return QJsonDocument::fromJson(json).object().value(QStringLiteral("status")).toString();
}

QString speedIndicatorImage(unsigned code)
{
    // Here the code is the index itself, unlike in kSpeeds, so slot 0 holds the normal image and
    // code 2 gives "playback/slower_8".
    static const char *const kImages[] = {
        "playback/faster_nor", "playback/slower_16",  "playback/slower_8", "playback/slower_4",
        "playback/slower_2",   "playback/faster_nor", "playback/faster_2", "playback/faster_4",
        "playback/faster_8",   "playback/faster_16",  "playback/Single",
    };
    return QString::fromLatin1(code < sizeof(kImages) / sizeof(kImages[0]) ? kImages[code] : kImages[0]);
}

QString selectionBorder(const char *objectName, bool selected)
{
    // The object name in the selector keeps the border off child frames. Both states are 1 pixel
    // wide, so the content does not shift when the selection changes.
    return QStringLiteral("QFrame#%1{border:1px solid %2;}")
        .arg(QLatin1String(objectName),
             selected ? QStringLiteral("rgb(255,153,0)") : QStringLiteral("rgb(0,0,0)"));
}

QString clipPictureName(const QString &recordFile)
{
    // The last dot counts, so "/rec/a.b.mp4" becomes "/rec/a.b.png".
    const int dot = recordFile.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? recordFile : recordFile.left(dot)) + QStringLiteral(".png");
}

QString freeName(const std::function<QString()> &make, const QString &taken)
{
    QString path = make();
    // make must give a different path on each call to get past a used one; the limit ends the
    // search if it keeps repeating itself. Comparing with taken catches a name whose file is not
    // on disk yet, which exists() would miss.
    for (int i = 0; i < kNameTries && !path.isEmpty() && (path == taken || QFile::exists(path)); ++i)
        path = make();
    return path;
}

kxChannelData *droppedTreeChannel(const QDropEvent *event)
{
    const QMimeData *mime = event->mimeData();
    const QString format = QString::fromLatin1(KXDragData::kTreeFormat);
    // Qt gives a null source for a drag from another application, so the cast to a tree view fails
    // there as well.
    if (!mime || !mime->hasFormat(format) || !KXDragData::isOwnDrop(event) ||
        !qobject_cast<KxTreeView *>(event->source()))
        return nullptr;
    qint32 kind = 0;
    qint64 id = 0;
    if (!KXDragData::decodeTreeItem(mime->data(format), &kind, &id) || kind != kxItemData::Channel)
        return nullptr;
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    // The drag data carries an id and no pointer, so the channel is looked up in the group model
    // at the time of the drop.
    return model ? model->getChForID(quint64(id)) : nullptr;
}

QMenu *buildGridMenu(QWidget *owner, KXWidgetAction **actions)
{
    // actions must have room for GridEntryCount pointers. The actions are children of the menu and
    // the menu of owner, so the array is valid only as long as the menu lives.
    auto *menu = new QMenu(owner);
    for (int e = 0; e < GridEntryCount; ++e) {
        auto *action = new KXWidgetAction(menu);
        setLook(action, kMenuRows[e].icon, kMenuRows[e].textId);
        action->setActionSize(kActionSize);
        if (e == GridFullScreen)
            menu->addSeparator();
        menu->addAction(action);
        actions[e] = action;
    }
    // The entry is hidden, not left out, so every slot of actions is filled and the other
    // functions can index it without a null test.
    if (!fisheyeFunctionOn())
        actions[GridFisheye]->setVisible(false);
    return menu;
}

void setGridPlayStates(KXWidgetAction **actions, bool playing, bool fullscreen)
{
    actions[GridPlay]->setEnabled(!playing);
    actions[GridStop]->setEnabled(playing);
    actions[GridRecord]->setEnabled(playing);
    actions[GridSnapshot]->setEnabled(playing);
    actions[GridFisheye]->setEnabled(playing && !fullscreen);
}

void showGridRecordState(KXWidgetAction **actions, bool recording)
{
    if (recording)
        setLook(actions[GridRecord], "preview/action_record_rec", kRecordStopText);
    else
        setLook(actions[GridRecord], "preview/action_record", kRecordStartText);
}

void showGridFullscreenState(KXWidgetAction **actions, bool fullscreen)
{
    setLook(actions[GridFullScreen], "preview/action_fullscreen",
            fullscreen ? kLeaveFullScreenText : kFullScreenText);
}

void showGridEntries(KXWidgetAction **actions, const kxChannelData *channel, bool hasRecords, bool playing,
                     bool recording, bool fullscreen)
{
    if (channel && hasRecords) {
        setGridPlayStates(actions, playing, fullscreen);
        showGridRecordState(actions, recording);
        // Has to follow setGridPlayStates, which enables snapshot and record by play state alone;
        // calling that again afterwards would drop the rights check.
        actions[GridSnapshot]->setEnabled(playing &&
                                          KXChannelRights::allows(KXChannelRight::Capture, channel));
        actions[GridRecord]->setEnabled(playing && KXChannelRights::allows(KXChannelRight::Record, channel));
    } else {
        // Full screen is not in this list and stays usable for a window without channel or
        // records.
        for (GridEntry e : {GridPlay, GridStop, GridRecord, GridSnapshot, GridFisheye})
            actions[e]->setEnabled(false);
    }
    showGridFullscreenState(actions, fullscreen);
}

bool switchGridFullscreen(QWidget *grid, QStackedWidget **stacked, bool fullscreen)
{
    // The stack is remembered while grid is still inside it; once in full screen, grid has no
    // parent to find it from.
    if (!*stacked)
        *stacked = qobject_cast<QStackedWidget *>(grid->parentWidget());
    QStackedWidget *parent = *stacked;
    if (!parent)
        return fullscreen;
    if (fullscreen) {
        // Undoes the maximized state of the full-screen branch before grid becomes a child again.
        grid->showNormal();
        grid->setParent(parent);
        // Qt::Widget turns the top-level window back into an embedded widget.
        grid->setWindowFlags(Qt::Widget);
        // Appended at the end of the stack, so the page's index may differ from the one it had
        // before.
        parent->addWidget(grid);
        parent->window()->show();
        return false;
    }
    parent->removeWidget(grid);
    // removeWidget takes grid out of the stack but leaves it a child of it; clearing the parent
    // makes it a window of its own.
    grid->setParent(nullptr);
    // The hint asks the window system not to manage this window, so position, stacking and focus
    // are set by hand below. Changing the flags also hides a widget, hence the show calls.
    grid->setWindowFlags(Qt::BypassWindowManagerHint);
    parent->window()->hide();
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Falls back to 800 by 600 when no primary screen is reported.
    const QSize size = screen ? screen->geometry().size() : QSize(800, 600);
    grid->setGeometry(QRect(QPoint(0, 0), size));
    grid->move(0, 0);
    grid->showMaximized();
    grid->show();
    grid->activateWindow();
    grid->raise();
    grid->setFocus(Qt::OtherFocusReason);
    return true;
}

} // namespace KXPlaybackShared
