#include "KitGallery.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTextStream>

#include "CXmlLanguage.h"
#include "Dialog_Base.h"
#include "Dialog_TitleBar.h"
#include "KXCheckingMode.h"
#include "KXKitServices.h"
#include "KXStyleSheet.h"
#include "KXSwitchControl.h"
#include "KxFileComboBox.h"
#include "KxVolumeWidget.h"
#include "Model_MsgHelper.h"
#include "ResFun.h"
#include "SSPushButton.h"
#include "SSRadioButton.h"
#include "SSToolButton.h"
#include "Widget_ConfirmBox.h"
#include "Widget_Popup.h"

namespace {

using Maker = std::function<std::unique_ptr<QWidget>()>;

QString png(const char *name)
{
    return ResFun::GetPngResUrlByName(QLatin1String(name), true);
}

enum class ButtonState { Normal, Hover, Pressed, Disabled, Checked };

Maker toolButton(ButtonState state)
{
    return [state] {
        auto button = std::make_unique<SSToolButton>();
        button->setBorderImage(png("home/Header/max"), 3, 16, 7, 0);
        button->setFixedSize(32, 32);
        button->setCheckable(state == ButtonState::Checked);
        button->setChecked(state == ButtonState::Checked);
        button->setEnabled(state != ButtonState::Disabled);
        button->setDown(state == ButtonState::Pressed);
        button->setAttribute(Qt::WA_UnderMouse, state == ButtonState::Hover);
        button->show();
        return std::unique_ptr<QWidget>(std::move(button));
    };
}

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
        Widget_Popup *shown = Msg()->lastPopup();
        return std::unique_ptr<QWidget>(shown);
    };
}

} // namespace

KitGallery::KitGallery()
    : m_styleSheet(std::make_unique<KXStyleSheet>()), m_msg(std::make_unique<Model_MsgHelper>())
{
    KXKitServices::setWidgetStyleSheet(m_styleSheet.get());
    KXKitServices::setMsgHelper(m_msg.get());

    const QString picturePath = QDir::homePath() + QStringLiteral("/picture/cam 1/capture.jpg");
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
             auto dialog = std::make_unique<Dialog_Base>(new Widget_ConfirmBox(question), LoadStringFromID(108));
             dialog->show();
             return std::unique_ptr<QWidget>(std::move(dialog));
         }},
        {"popup_message", popup(LoadStringFromID(228), 0, true)},
        {"popup_failure", popup(LoadStringFromID(171), 0, false)},
        {"popup_picture", popup(picturePath, 1, true)},
        {"popup_record", popup(QDir::homePath() + QStringLiteral("/video/ch01.mp4"), 2, true)},
        {"popup_file", popup(QDir::homePath() + QStringLiteral("/report/devices.xlsx"), 3, true)},
    };
}

KitGallery::~KitGallery()
{
    KXKitServices::setMsgHelper(nullptr);
    KXKitServices::setWidgetStyleSheet(nullptr);
}

QStringList KitGallery::writeShots(const QString &dir)
{
    QStringList problems;
    if (!QDir().mkpath(dir))
        return {QStringLiteral("cannot make ") + dir};
    for (const Shot &shot : m_shots) {
        std::unique_ptr<QWidget> widget = shot.make();
        if (!widget) {
            problems << shot.name + QStringLiteral(": nothing shown");
            continue;
        }
        QCoreApplication::processEvents();
        const QImage image = widget->grab().toImage();
        const QString file = QDir(dir).filePath(shot.name + QStringLiteral(".png"));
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
            QWidget *shown = make().release();
            if (shown && !qobject_cast<Widget_Popup *>(shown))
                shown->setAttribute(Qt::WA_DeleteOnClose);
        });
        grid->addWidget(open, row, 1);
        ++row;
    }
    window->setWidget(page);
    window->setWindowTitle(QStringLiteral("kit-gallery"));
    window->resize(360, 600);
    return window;
}
