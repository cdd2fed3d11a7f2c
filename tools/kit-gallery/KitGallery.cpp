/*
 * Builds a fixed set of named sample widgets and either saves each as a PNG or offers them in a
 * window with a button per sample. The constructor registers the style sheet and message helper
 * that the kit's widgets look up, then fills m_shots with pairs of a name and a maker. A maker
 * creates its widget only when called, already shown and owned by the caller. writeShots runs the
 * makers one after another and collects problems as text, while window() runs one per press. The
 * gallery has to outlive the widgets made from it, because its destructor withdraws both services.
 */
#include "KitGallery.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTextStream>

#include <QHeaderView>
#include <QLayout>
#include <QStandardItemModel>

#include "widgets/CXmlLanguage.h"
#include "devices/CheckBoxTableView.h"
#include "widgets/Dialog_Base.h"
#include "widgets/Dialog_TitleBar.h"
#include "widgets/KXCheckingMode.h"
#include "widgets/KXKitServices.h"
#include "widgets/KXStyleSheet.h"
#include "widgets/KXSwitchControl.h"
#include "shell/KXTab.h"
#include "preview/KXVideoScreen.h"
#include "widgets/KxCalendar.h"
#include "widgets/KxDateTimeEdit.h"
#include "widgets/KxFileComboBox.h"
#include "shell/KxPushButton.h"
#include "widgets/KxTableView.h"
#include "devices/KxTreeView.h"
#include "widgets/KxVolumeWidget.h"
#include "widgets/Model_MsgHelper.h"
#include "preview/KXFisheyeModeWidget.h"
#include "preview/PTZControlWidget.h"
#include "preview/PreviewRgbPanel.h"
#include "widgets/ResFun.h"
#include "widgets/SSPushButton.h"
#include "widgets/SSRadioButton.h"
#include "widgets/SSToolButton.h"
#include "preview/VideoControlBarManager.h"
#include "widgets/WaitingDialog.h"
#include "shell/Widget_About.h"
#include "widgets/Widget_ConfirmBox.h"
#include "widgets/Widget_Popup.h"
#include "widgets/Widget_SearchBox.h"
#include "preview/Widget_Video_Controlbar.h"
#include "preview/Widget_Video_Controlbar_Menu.h"
#include "devices/kxChannelData.h"
#include "devices/kxDevTableModelBase.h"

namespace {

using Maker = std::function<std::unique_ptr<QWidget>()>;

QString png(const char *name)
{
    return ResFun::GetPngResUrlByName(QLatin1String(name), true);
}

// The looks a button can be frozen in for a shot. toolButton compares against one value per
// property, so exactly one look is applied at a time.
enum class ButtonState
{
    Normal,
    Hover,
    Pressed,
    Disabled,
    Checked
};

// Returns a maker and not a button: the state is captured by value, and each call builds a fresh
// button in it.
Maker toolButton(ButtonState state)
{
    return [state] {
        auto button = std::make_unique<SSToolButton>();
        button->setBorderImage(png("home/Header/max"), 3, 16, 7, 0);
        button->setFixedSize(32, 32);
        // Checkable has to come first, because Qt ignores setChecked(true) on a button that is not
        // checkable.
        button->setCheckable(state == ButtonState::Checked);
        button->setChecked(state == ButtonState::Checked);
        button->setEnabled(state != ButtonState::Disabled);
        button->setDown(state == ButtonState::Pressed);
        // No pointer is over the button during a shot, so the hover look is forced through the
        // attribute Qt itself sets on entering.
        button->setAttribute(Qt::WA_UnderMouse, state == ButtonState::Hover);
        button->show();
        return std::unique_ptr<QWidget>(std::move(button));
    };
}

// The gallery calls this with 0 for frame_1cif and 1 for frame_4cif; the value goes straight to
// OnChangeDialogSize, before the dialog is first shown.
std::unique_ptr<QWidget> frame(int cif)
{
    auto *content = new Widget_DialogBase;
    content->setFixedSize(352, 288);
    auto dialog = std::make_unique<Dialog_Base>(content, LoadStringFromID(289));
    dialog->setMaxOrMinEnable(true);
    dialog->getDialogTitle()->setMoreBtnVisble(true);
    dialog->OnChangeDialogSize(cif);
    dialog->show();
    return dialog;
}

// A pop-up as the message helper makes it, without its time-out so that it stays for the shot.
Maker popup(const QString &text, int kind, bool success)
{
    return [text, kind, success] {
        Msg()->Popup(text, kind, success, false, 0, true);
        // The helper creates the pop-up itself, so it has to be fetched right after the call,
        // before another pop-up takes its place as the last one. The returned pointer makes the
        // caller its owner; a null here is what writeShots reports as "nothing shown".
        Widget_Popup *shown = Msg()->lastPopup();
        return std::unique_ptr<QWidget>(shown);
    };
}

// Takes the widget by its own type and hands it back as a QWidget, so makers can configure the
// concrete class and still fit Maker. Deleting through the base pointer works because QWidget's
// destructor is virtual.
template <class W> std::unique_ptr<QWidget> shown(std::unique_ptr<W> widget)
{
    widget->show();
    return std::unique_ptr<QWidget>(std::move(widget));
}

// A fixed day instead of today's keeps the calendar and date-time shots the same from one run to
// the next.
const QDate kShownDay(2024, 5, 15);

std::unique_ptr<QWidget> calendar()
{
    auto c = std::make_unique<KxCalendar>(kShownDay, false, true);
    c->resize(300, 250);
    c->layout()->activate(); // the cells need their places before a rectangle can pick them
    // A drag over the second week, as the pointer would select it.
    QList<KxCalendarButton *> cells = c->cells();
    // With seven cells to a row, index 8 is the second cell of the second row and index 12 the
    // sixth, so the rectangle covers five days. Both corners are mapped into the calendar's
    // coordinates and lie 2 pixels inside their cells, which keeps them off the borders.
    QRect week(cells[8]->mapTo(c.get(), QPoint(2, 2)), cells[12]->mapTo(c.get(), QPoint(2, 2)));
    c->itemsAt(week);
    // The flagged days lie in the month of kShownDay, otherwise the page shown would carry no
    // marks. 20 and 21 give two neighbours, 3 and 28 stand alone.
    for (int day : {3, 20, 21, 28})
        c->setRecordFlag(QDate(2024, 5, day));
    return shown(std::move(c));
}

std::unique_ptr<QWidget> tabShot(int status)
{
    auto tab =
        std::make_unique<KXTab>(QIcon(png("home/Header/AlarmTab")), QIcon(png("home/Header/AlarmTab_on")),
                                LoadStringFromID(1), nullptr, true, true);
    tab->resize(80, 56);
    // The disabled look comes from the widget's enabled flag, as in real use; the other values are
    // passed on as a status.
    if (status == KXTab::Disabled)
        tab->setEnabled(false);
    else
        tab->changeStatus(status);
    return shown(std::move(tab));
}

std::unique_ptr<QWidget> treeView()
{
    auto view = std::make_unique<KxTreeView>();
    // A Qt view does not take ownership in setModel, so the model is made a child of the view and
    // is deleted with it.
    auto *model = new QStandardItemModel(view.get());
    auto *group = new QStandardItem(QIcon(png("model/grp_online")), QStringLiteral("Lobby"));
    auto *device = new QStandardItem(QIcon(png("model/ch_online")), QStringLiteral("NVR 1"));
    for (int ch = 1; ch <= 3; ++ch)
        device->appendRow(
            new QStandardItem(QIcon(png("model/ch_online")), QStringLiteral("Channel %1").arg(ch)));
    group->appendRow(device);
    model->appendRow(group);
    model->appendRow(new QStandardItem(QIcon(png("model/grp_offline")), QStringLiteral("Parking")));
    view->setModel(model);
    // Expanding works on the items present at that moment, so it follows setModel. Lobby, NVR 1
    // and the three channels then all show; Parking has no children.
    view->expandAll();
    view->resize(220, 160);
    return shown(std::move(view));
}

// Rows that show the hovered row in their own background.
class GalleryHoverModel : public KxTableModel
{
public:
    using KxTableModel::KxTableModel;
    int rowCount(const QModelIndex & = {}) const override { return 4; }
    int columnCount(const QModelIndex & = {}) const override { return 3; }
    // The text is "row-column" counted from 0, so the first cell reads 0-0 and the last 3-2.
    // hoverRow is inherited, and the background is answered for every column of that row.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::BackgroundRole && index.row() == hoverRow)
            return QColor(0x8b, 0xbb, 0xdc);
        return role == Qt::DisplayRole
                   ? QVariant(QStringLiteral("%1-%2").arg(index.row()).arg(index.column()))
                   : QVariant();
    }
};

std::unique_ptr<QWidget> hoverTable()
{
    auto view = std::make_unique<KxTableView>();
    auto *model = new GalleryHoverModel(view.get());
    view->setModel(model);
    // Comes after setModel, so that row 1 exists in the view when it is named.
    view->updateRow(1);
    view->resize(320, 160);
    return shown(std::move(view));
}

// Channel rows with a check column 7, checked rows counted into the header's state.
class GalleryChannelModel : public kxDevTableModelBase
{
public:
    explicit GalleryChannelModel(QObject *parent) : kxDevTableModelBase(parent)
    {
        for (int i = 0; i < 3; ++i) {
            auto *channel = new kxChannelData(this);
            channel->setID(quint64(i + 1));
            channel->setTreeItemName(QStringLiteral("Channel %1").arg(i + 1));
            m_channels << channel;
        }
        // One entry per channel, in the same order as m_channels: the two lists are read with the
        // same row number and must stay equally long. Two checked out of three make headerState()
        // return PartiallyChecked, so the header shows its third look.
        m_checks = {Qt::Checked, Qt::Unchecked, Qt::Checked};
    }
    int rowCount(const QModelIndex & = {}) const override { return m_channels.size(); }
    int columnCount(const QModelIndex & = {}) const override { return 8; }
    // Check states are answered in column 7, names in column 0 and a number from 1 in column 1.
    // The other columns give no text, only the hover background.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::CheckStateRole && index.column() == 7)
            return m_checks[index.row()];
        if (role == Qt::BackgroundRole && index.row() == hoverRow)
            return QColor(0x8b, 0xbb, 0xdc);
        if (role == Qt::DisplayRole && index.column() == 0)
            return m_channels[index.row()]->itemName();
        if (role == Qt::DisplayRole && index.column() == 1)
            return index.row() + 1;
        return {};
    }
    // Refuses other roles and invalid indexes without touching a row. After a change the header
    // state is counted anew over all rows: from the starting states, unchecking row 0 leaves one
    // checked and sends PartiallyChecked, and unchecking row 2 as well sends Unchecked.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::CheckStateRole || !index.isValid())
            return false;
        m_checks[index.row()] = Qt::CheckState(value.toInt());
        emit dataChangeToheader(headerState());
        return true;
    }
    // Puts every row into one state. The model reset makes attached views read all rows again, and
    // no dataChangeToheader is sent from here, unlike in setData.
    void checkStateChange(Qt::CheckState state) override
    {
        beginResetModel();
        for (Qt::CheckState &c : m_checks)
            c = state;
        endResetModel();
    }
    // Expects an index of this model, not of the sorting proxy, whose row numbers can differ.
    // value() returns null for a row beyond the list, where operator[] would read outside it.
    kxChannelData *objectPointFromIndex(const QModelIndex &index) const override
    {
        return index.isValid() ? m_channels.value(index.row()) : nullptr;
    }
    Qt::CheckState headerState() const
    {
        const int checked = int(m_checks.count(Qt::Checked));
        // Zero is tested first, so an empty list counts as Unchecked; tested the other way round,
        // 0 of 0 would read as Checked.
        return checked == 0 ? Qt::Unchecked : checked == m_checks.size() ? Qt::Checked : Qt::PartiallyChecked;
    }

private:
    QList<kxChannelData *> m_channels;
    QList<Qt::CheckState> m_checks;
};

std::unique_ptr<QWidget> checkBoxTable()
{
    auto view = std::make_unique<CheckBoxTableView>();
    auto *model = new GalleryChannelModel(view.get());
    auto *proxy = new TableViewSortProxy(view.get());
    proxy->setSourceModel(model);
    // The view is told kCheckColumn while the model answers check states only in its column 7, so
    // the two have to name the same column for the boxes to appear.
    view->setModelAndDelegate(proxy, CheckBoxTableView::kCheckColumn, true, -1);
    for (int c = 0; c < 8; ++c)
        view->setColumnWidth(c, 60);
    // The model reports its header state only from setData, which has not run yet, so the starting
    // state is handed over directly.
    view->headerCheckBoxChange(model->headerState());
    view->resize(540, 160);
    return shown(std::move(view));
}

// The live grid's control bar at a width, as its manager builds it over a cell that allows every button.
std::unique_ptr<QWidget> controlBar(int width)
{
    auto host = std::make_unique<QWidget>();
    host->setFixedSize(width, Widget_Video_Controlbar::kHeight);
    auto *manager = new VideoControlBarManager(host.get());
    Widget_Video_Controlbar *bar = manager->controlBar();
    // As over a channel with talk: the row's overflow keeps zoom and talk, so a narrow bar has its menu
    // button.
    QObject::connect(bar, &Widget_Video_Controlbar::updateBtnStatus, host.get(), [manager] {
        manager->zoomButton()->show();
        manager->talkButton()->show();
    });
    // Sizing and showing come after the connection, so that an updateBtnStatus sent during either
    // already reaches the handler.
    bar->setFixedWidth(width);
    bar->show();
    return shown(std::move(host));
}

// The pop-up of a narrow bar: what its row had no room for.
std::unique_ptr<QWidget> controlBarMenu()
{
    QList<SSToolButton *> buttons;
    for (const char *picture : {"preview/CtrBar_zoom", "preview/CtrBar_talk", "preview/CtrBar_fisheye"}) {
        auto *button = new SSToolButton;
        button->setBorderImage(png(picture), 3, 32, 7, 0);
        button->setFixedWidth(Widget_Video_Controlbar::kButtonWidth);
        buttons << button;
    }
    // The buttons have no parent until here. Showing them before the menu is built would open each
    // one as a window of its own.
    auto menu = std::make_unique<Widget_Video_Controlbar_Menu>(nullptr, buttons, QList<SSToolButton *>());
    for (SSToolButton *button : qAsConst(buttons))
        button->show(); // the bar's owner shows what the cell allows
    return shown(std::move(menu));
}

// The grid's right-click menu over an empty cell. The menu becomes the owner of its grid for the shot.
std::unique_ptr<QWidget> gridMenu()
{
    auto *grid = new KXVideoScreen;
    grid->updateContextMenu();
    QMenu *menu = grid->contextMenu();
    // The menu must leave the grid before the grid becomes its child, or each would be the other's
    // parent. The window flags are passed along because setParent without them resets them, and
    // the menu would no longer be a pop-up.
    menu->setParent(nullptr, menu->windowFlags());
    grid->setParent(menu);
    // Hidden explicitly, since Qt shows a child together with its parent unless it was hidden by
    // hand.
    grid->hide();
    // popup() returns at once, whereas exec() would wait here for a choice and hold up the run.
    menu->popup(QPoint(40, 40));
    return std::unique_ptr<QWidget>(menu);
}

} // namespace

KitGallery::KitGallery()
    : m_styleSheet(std::make_unique<KXStyleSheet>()), m_msg(std::make_unique<Model_MsgHelper>())
{
    // Both services receive plain pointers while the gallery keeps ownership. A second gallery
    // would replace them, and whichever is destroyed first clears them for both.
    KXKitServices::setWidgetStyleSheet(m_styleSheet.get());
    KXKitServices::setMsgHelper(m_msg.get());

    const QString picturePath = QDir::homePath() + QStringLiteral("/picture/cam 1/capture.jpg");
    // A name is both the label in the window and the PNG's file name, so a repeated name would
    // overwrite the earlier picture. Texts passed to popup() are loaded now, once; those inside a
    // lambda are loaded each time the maker runs.
    m_shots = {
        {"tool_button_normal", toolButton(ButtonState::Normal)},
        {"tool_button_hover", toolButton(ButtonState::Hover)},
        {"tool_button_pressed", toolButton(ButtonState::Pressed)},
        {"tool_button_disabled", toolButton(ButtonState::Disabled)},
        {"tool_button_checked", toolButton(ButtonState::Checked)},
        {"push_button",
         [] {
             auto button = std::make_unique<SSPushButton>();
             button->setBorderImage(png("home/Header/close"), 3, 16, 6, 0);
             button->setFixedSize(32, 32);
             button->show();
             return std::unique_ptr<QWidget>(std::move(button));
         }},
        {"radio_button",
         [] {
             auto radio = std::make_unique<SSRadioButton>();
             radio->setImage(png("common/switch_off"), QString(), png("common/switch_on"), QString(), 0);
             radio->setChecked(true);
             radio->show();
             return std::unique_ptr<QWidget>(std::move(radio));
         }},
        {"switch_off",
         [] {
             auto sw = std::make_unique<KXSwitchControl>();
             sw->setImage(png("common/switch_off"), png("common/switch_on"));
             sw->show();
             return std::unique_ptr<QWidget>(std::move(sw));
         }},
        {"switch_on",
         [] {
             auto sw = std::make_unique<KXSwitchControl>();
             sw->setImage(png("common/switch_off"), png("common/switch_on"));
             sw->setChecked(true, false);
             sw->show();
             return std::unique_ptr<QWidget>(std::move(sw));
         }},
        {"volume",
         [] {
             auto volume = std::make_unique<KxVolumeWidget>();
             volume->show();
             return std::unique_ptr<QWidget>(std::move(volume));
         }},
        {"ptz_panel",
         [] {
             auto panel = std::make_unique<PTZControlWidget>();
             panel->presetEditSuccess(); // the first preset named, as after a set
             panel->resize(220, 560);
             return shown(std::move(panel));
         }},
        {"fisheye_panel", [] { return shown(std::make_unique<KXFisheyeModeWidget>()); }},
        {"fisheye_panel_wall",
         [] {
             auto panel = std::make_unique<KXFisheyeModeWidget>();
             // Real clicks run the panel's own handlers, the mount first and then one of its
             // layouts. Index 7 is the eighth button, so the Wall mount needs at least eight
             // layouts.
             panel->mountButtons().at(KXFisheyeModeWidget::Wall)->click();
             panel->layoutButtons(KXFisheyeModeWidget::Wall).at(7)->click();
             return shown(std::move(panel));
         }},
        {"file_combo",
         [] {
             auto combo = std::make_unique<KxFileComboBox>();
             combo->addItem(QDir::homePath() + QStringLiteral("/video"));
             combo->setFixedWidth(240);
             combo->show();
             return std::unique_ptr<QWidget>(std::move(combo));
         }},
        {"frame_1cif", [] { return frame(0); }},
        {"frame_4cif", [] { return frame(1); }},
        {"confirm_box",
         [] {
             QString question = LoadStringFromID(206);
             auto dialog =
                 std::make_unique<Dialog_Base>(new Widget_ConfirmBox(question), LoadStringFromID(108));
             dialog->show();
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"popup_message", popup(LoadStringFromID(228), 0, true)},
        {"popup_failure", popup(LoadStringFromID(171), 0, false)},
        {"popup_picture", popup(picturePath, 1, true)},
        {"popup_record", popup(QDir::homePath() + QStringLiteral("/video/ch01.mp4"), 2, true)},
        {"popup_file", popup(QDir::homePath() + QStringLiteral("/report/devices.xlsx"), 3, true)},
        {"calendar", calendar},
        {"date_time_popup",
         [] {
             auto popup = std::make_unique<KxDateTimeEditPopup>();
             popup->setCurrentDateTime(QDateTime(kShownDay, QTime(8, 30)));
             return shown(std::move(popup));
         }},
        {"tree_view", treeView},
        {"hover_table", hoverTable},
        {"check_box_table", checkBoxTable},
        {"search_box", [] { return shown(std::make_unique<Widget_SearchBox>()); }},
        {"waiting_dialog", [] { return shown(std::make_unique<WaitingDialog>(nullptr, 0)); }},
        {"tab_normal", [] { return tabShot(KXTab::Normal); }},
        {"tab_hover", [] { return tabShot(KXTab::Hover); }},
        {"tab_selected", [] { return tabShot(KXTab::Selected); }},
        {"tab_disabled", [] { return tabShot(KXTab::Disabled); }},
        {"strip_push_button",
         [] {
             auto button = std::make_unique<KxPushButton>();
             button->setResName(png("home/Header/tab_dropdown"), QSize(24, 56), QString());
             return shown(std::move(button));
         }},
        {"control_bar", [] { return controlBar(200); }},
        {"control_bar_narrow", [] { return controlBar(120); }},
        {"control_bar_menu", controlBarMenu},
        {"colour_panel",
         [] {
             // The control bar's manager gives its panel this size.
             auto panel = std::make_unique<PreviewRgbPanel>();
             panel->setFixedSize(230, 170);
             panel->setRgbValue(128, 96, 140, 110, 120, 0);
             return shown(std::move(panel));
         }},
        {"grid_context_menu", gridMenu},
        {"about_box",
         [] {
             auto dialog = std::make_unique<Dialog_Base>(new Widget_About, LoadStringFromID(325));
             return shown(std::move(dialog));
         }},
    };
}

KitGallery::~KitGallery()
{
    // Cleared in the body, before the members are destroyed, so the services do not keep pointers
    // to deleted objects.
    KXKitServices::setMsgHelper(nullptr);
    KXKitServices::setWidgetStyleSheet(nullptr);
}

// An empty result means that every shot was written at its expected size and the checking mode had
// nothing to report. Only a directory that cannot be made ends the run early; other failures are
// noted and the loop goes on.
QStringList KitGallery::writeShots(const QString &dir)
{
    QStringList problems;
    if (!QDir().mkpath(dir))
        return {QStringLiteral("cannot make ") + dir};
    for (const Shot &shot : m_shots) {
        // Owned for one turn of the loop, so each widget is gone before the next one is made.
        std::unique_ptr<QWidget> widget = shot.make();
        if (!widget) {
            problems << shot.name + QStringLiteral(": nothing shown");
            continue;
        }
        // Lets pending show, layout and paint events run, so that the grab sees the widget in its
        // settled size.
        QCoreApplication::processEvents();
        const QImage image = widget->grab().toImage();
        const QString file = QDir(dir).filePath(shot.name + QStringLiteral(".png"));
        // grab() works in device pixels while size() is in logical ones. On a screen with scale
        // factor 2 a 32x32 button gives "64x64 instead of 32x32"; the image is still saved.
        if (image.size() != widget->size())
            problems << QStringLiteral("%1: %2x%3 instead of %4x%5")
                            .arg(shot.name)
                            .arg(image.width())
                            .arg(image.height())
                            .arg(widget->width())
                            .arg(widget->height());
        if (!image.save(file))
            problems << QStringLiteral("cannot write ") + file;
    }
    // Read after the loop, so that entries added while the shots were made are included. The file
    // holds these lines alone, while the returned list puts the problems found above in front of
    // them.
    const QStringList report = KXCheckingMode::report();
    QFile reportFile(QDir(dir).filePath(QStringLiteral("report.txt")));
    if (reportFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QTextStream out(&reportFile);
        for (const QString &line : report)
            out << line << '\n';
    } else {
        problems << QStringLiteral("cannot write ") + reportFile.fileName();
    }
    return problems + report;
}

// Lays out one row per shot, with the name on the left and a button on the right. Nothing is made
// until its button is pressed, and pressing again opens another copy.
std::unique_ptr<QWidget> KitGallery::window()
{
    auto window = std::make_unique<QScrollArea>();
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    int row = 0;
    for (const Shot &shot : m_shots) {
        grid->addWidget(new QLabel(shot.name), row, 0);
        auto *open = new QPushButton(QStringLiteral("Show"));
        // Each press makes the widget anew as a window of its own; it goes when it is closed.
        QObject::connect(open, &QPushButton::clicked, page, [make = shot.make] {
            // release() gives up ownership, so from here Qt has to delete the widget, which the
            // attribute below arranges on closing. Pop-ups are exempt, as they come from the
            // message helper and not from the maker itself.
            QWidget *shown = make().release();
            if (shown && !qobject_cast<Widget_Popup *>(shown))
                shown->setAttribute(Qt::WA_DeleteOnClose);
        });
        grid->addWidget(open, row, 1);
        ++row;
    }
    // Handed over only once the grid is filled, because QScrollArea expects the page's layout to
    // be in place. The scroll area then owns the page, and the connections end with it.
    window->setWidget(page);
    window->setWindowTitle(QStringLiteral("kit-gallery"));
    window->resize(360, 600);
    return window;
}
