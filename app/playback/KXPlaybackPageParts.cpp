/*
 * Free helpers for a playback page: button faces, the volume slider, a modal waiting dialog, the
 * window grid and the channel tree. They keep no state of their own; what must last between calls,
 * such as the dialog holder, the saved layout or the remembered slider flag, belongs to the caller
 * and comes in by reference. The tree helpers rely on one proxy: showChannelTree puts it over the
 * group model, and selectChannelRow and channelOfRow translate indexes between the two.
 */
#include "KXPlaybackPageParts.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QPalette>
#include <QSortFilterProxyModel>

#include "devices/KxTreeView.h"
#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"
#include "settings/KXAppSettings.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXVideoScreenLayout.h"
#include "widgets/KxVolumeWidget.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "widgets/WaitingDialog.h"

namespace KXPlaybackPageParts {

namespace {

constexpr int kTextPlay = 193;
constexpr int kTextPause = 178;
constexpr int kTextMute = 256;
constexpr int kTextRecord = 207;

} // namespace

bool settingsFlag(int number)
{
    KXAppSettings *settings = Model_ServiceLocator::getSettings();
    return settings && settings->flag(number);
}

void fillBackground(QWidget *page)
{
    // A plain child widget does not paint its palette's Window brush without this flag, so the
    // colour set below would not show.
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    const QColor background =
        settingsFlag(KXAppSettings::customerDarkStyle) ? QColor(119, 119, 119) : QColor(245, 247, 248);
    pal.setBrush(QPalette::All, QPalette::Window, background);
    page->setPalette(pal);
}

void setStrip(SSToolButton *button, const char *image)
{
    button->setBorderImage(ResFun::GetPngResUrlByName(QString::fromLatin1(image), true), 3, 48, 6, 0);
}

void showPlayOrPause(SSToolButton *play, bool playing)
{
    play->setToolTip(LoadStringFromID(playing ? kTextPause : kTextPlay));
    setStrip(play, playing ? "playback/Pause" : "playback/Play");
}

void showSoundState(SSToolButton *sound, bool on)
{
    if (on) {
        setStrip(sound, "playback/Volume");
        return;
    }
    sound->setToolTip(LoadStringFromID(kTextMute));
    setStrip(sound, "playback/Mute");
}

void showRecordState(SSToolButton *record, bool recording)
{
    record->setToolTip(LoadStringFromID(kTextRecord));
    setStrip(record, recording ? "playback/Recording" : "playback/Record");
}

void muteSound(KxVolumeWidget *volume, SSToolButton *sound)
{
    volume->Reset();
    volume->hide();
    // Changes the picture alone; the tip stays as it is, unlike in showSoundState.
    setStrip(sound, "playback/Mute");
}

void execWaitingDialog(QPointer<WaitingDialog> &holder, QWidget *over)
{
    // exec() below runs a nested event loop, so a handler running in it may ask for the dialog
    // again while the first call is still waiting.
    if (holder)
        return;
    auto *dialog = new WaitingDialog(nullptr, 1);
    // Stored before exec(), because endWaitingDialog is called while exec() still blocks here and
    // finds the dialog through holder.
    holder = dialog;
    dialog->Start();
    // The dialog has no parent, so it moves in screen coordinates. With over at (100, 50) and 800
    // by 600 in size the centre is (500, 350), and a 200 by 100 dialog goes to (400, 300).
    const QPoint centre = over->mapToGlobal(QPoint(0, 0)) + QPoint(over->width() / 2, over->height() / 2);
    dialog->move(centre - QPoint(dialog->width() / 2, dialog->height() / 2));
    dialog->exec();
}

void endWaitingDialog(QPointer<WaitingDialog> &holder)
{
    WaitingDialog *dialog = holder.data();
    if (!dialog)
        return;
    // Cleared first, so a second call finds nothing to end and the holder is free for a new
    // dialog.
    holder.clear();
    dialog->Stop();
    dialog->done(QDialog::Accepted);
    // Not deleted directly, since the dialog's own exec() is still on the call stack at this
    // point.
    dialog->deleteLater();
}

int fillVideoGrid(QWidget *grid, QWidget *home, const QList<QWidget *> &windows, int layout, int first,
                  int margin)
{
    for (QWidget *window : windows)
        window->hide();
    if (QLayout *old = grid->layout()) {
        // takeAt passes ownership of the item to this loop, which deletes it; the window inside is
        // not owned by the item and survives.
        while (QLayoutItem *item = old->takeAt(0)) {
            // Windows outside the layout wait hidden on the page.
            if (QWidget *widget = item->widget(); widget && widget->parentWidget() != home)
                widget->setParent(home);
            delete item;
        }
        // QWidget::setLayout refuses a new layout while an old one is installed, so the old one
        // has to go first.
        delete old;
    }
    auto *cellsLayout = new QGridLayout;
    cellsLayout->setContentsMargins(margin, margin, margin, margin);
    cellsLayout->setSpacing(1);

    const KXVideoScreenLayout *cells = KXVideoScreenLayoutManager::instance()->getLayout(layout);
    int rows = 0;
    int cols = 0;
    cells->dimension(rows, cols);
    // first must not be negative. With first 4, six windows and a 2 by 2 layout of single cells,
    // windows 4 and 5 fill the top row and 2 is returned.
    int next = first;
    QList<QWidget *> placed;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            // A span of 0 means that no window starts at this position. If the cell at (0, 0)
            // spans 2, then (0, 1), (1, 0) and (1, 1) need 0, or windows would overlap.
            const int span = cells->cellSize(row, col);
            if (span == 0 || next >= windows.size())
                continue;
            QWidget *window = windows[next++];
            cellsLayout->addWidget(window, row, col, span, span);
            placed << window;
        }
    }
    // Equal stretch also holds the space of rows and columns left without a window, so the placed
    // ones keep their size.
    for (int row = 0; row < rows; ++row)
        cellsLayout->setRowStretch(row, 1);
    for (int col = 0; col < cols; ++col)
        cellsLayout->setColumnStretch(col, 1);
    grid->setLayout(cellsLayout);
    // Shown after setLayout has made grid their parent; the hide() at the start stays in force
    // until show() is called.
    for (QWidget *window : placed)
        window->show();
    return placed.size();
}

int keptSelectionLimit(int layout)
{
    // Layout 1 keeps positions 0 to 3 and layout 4 positions 0 to 8; elsewhere only position 0
    // keeps its selection.
    return layout == 1 ? 3 : layout == 4 ? 8 : 0;
}

kxTreeModelProxy *showChannelTree(KxTreeView *view, QObject *proxyParent)
{
    auto *proxy = new kxTreeModelProxy(true, proxyParent);
    proxy->setRexType(kxTreeModelProxy::RexChannelsByName);
    // Without a group model the view still gets the proxy and simply shows no rows.
    if (kxTreeModel *groups = Model_ServiceLocator::getGroupModel())
        proxy->setSourceModel(groups);
    proxy->setDynamicSortFilter(true);
    view->setModel(proxy);
    view->setProxyModel(proxy);
    view->setChannelDragEnabled(true);
    return proxy;
}

void selectChannelRow(KxTreeView *view, QSortFilterProxyModel *proxy, kxChannelData *channel)
{
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    if (!view || !proxy || !channel || !groups)
        return;
    // A row that the filter holds back maps to an invalid index, and the present selection then
    // stays.
    const QModelIndex index = proxy->mapFromSource(groups->indexFromObject(channel));
    if (!index.isValid())
        return;
    view->clearSelection();
    view->setCurrentIndex(index);
    view->scrollTo(index);
}

kxChannelData *channelOfRow(QSortFilterProxyModel *proxy, const QModelIndex &index)
{
    kxTreeModel *groups = Model_ServiceLocator::getGroupModel();
    if (!groups || !proxy)
        return nullptr;
    const QModelIndex source = proxy->mapToSource(index);
    // The row's type number must be 3, and the cast below still gives null if the stored object is
    // of another class.
    if (groups->objectTypeFromIndex(source) != 3)
        return nullptr;
    return qobject_cast<kxChannelData *>(groups->objectPointFromIndex(source));
}

void showMenuLeftOf(QWidget *menu, QAbstractButton *button, int raise)
{
    const QPoint at = button->mapToGlobal(QPoint(0, 0));
    // The width is read before show(), so menu must already have its final size. For a button at
    // (900, 700), a menu 200 wide and raise 100, it lands at (700, 600).
    menu->move(at - QPoint(menu->width(), raise));
    menu->show();
}

void showPopupBelow(QWidget *popup, QAbstractButton *button)
{
    popup->move(button->mapToGlobal(QPoint(0, 0)) + QPoint(0, button->height() + 5));
    popup->show();
}

int layoutAfterDoubleClick(int current, int &saved)
{
    // From layout 4 this saves 4 and returns 0; the next call with 0 returns 4. A saved value of 0
    // stands for none.
    if (current != 0) {
        saved = current;
        return 0;
    }
    return saved != 0 ? saved : 1;
}

void toggleVolume(KxVolumeWidget *volume, bool windowPlaying, bool &remembered)
{
    // isHidden() looks at the slider's own hidden flag, so a slider on a page that is itself out
    // of sight still counts as shown.
    if (volume->isHidden()) {
        // Leaves remembered untouched, so a click on a stopped window does not change what the
        // next play shows.
        if (!windowPlaying)
            return;
        volume->show();
        remembered = true;
    } else {
        volume->hide();
        remembered = false;
    }
}

} // namespace KXPlaybackPageParts
