/*
 * Builds the alarm dock and installs the alarm pop-up. makeAlarmDock creates a dock with a status
 * bar as its title and the alarm list as its content, then wires the bar's buttons to the window,
 * the alarm model and the message distributor. The caller steers the bar through the functions in
 * the returned parts.
 */
#include "KXAlarmViews.h"

#include <QCoreApplication>

#include "devices/DevMsgDistributor.h"
#include "Dialog_Alarm.h"
#include "KXAlarmsHooks.h"
#include "KxDockWidget.h"
#include "shell/MainWindow.h"
#include "Model_AlarmPopup.h"
#include "shell/Model_ServiceLocator.h"
#include "Widget_StatusBar.h"
#include "alarm_tablemodel.h"
#include "alarm_widget.h"

KXAlarmDockParts makeAlarmDock(MainWindow *window)
{
    KXAlarmDockParts parts;
    auto *dock = new KxDockWidget(window);
    auto *bar = new Widget_StatusBar(false, true, dock);
    auto *list = new alarm_widget(dock);
    dock->setTitleBarWidget(bar);
    dock->setWidget(list);
    dock->resize(window->width(), MainWindow::kDockCollapsedHeight);

    QObject::connect(dock, &KxDockWidget::hide, bar, &Widget_StatusBar::setAutoHide);
    QObject::connect(bar, &Widget_StatusBar::HideClicked, window, &MainWindow::btnHideClicked);
    QObject::connect(bar, &Widget_StatusBar::MaxClicked, window, &MainWindow::btnMaxClicked);
    QObject::connect(bar, &Widget_StatusBar::RestoreClicked, window,
                     [window, dock] { window->closePage(dock); });
    // The list is the context object, so the connection ends with it. The column widths are set
    // again even when there is no model to clear.
    QObject::connect(bar, &Widget_StatusBar::ClearClicked, list, [list] {
        if (alarm_tablemodel *model = alarm_tablemodel::getATModel())
            model->clearList();
        list->setColumnWidth();
    });
    // The distributor is looked up at each click instead of being captured, so a click without one
    // does nothing.
    QObject::connect(bar, &Widget_StatusBar::AlarmSoundClicked, [](bool on) {
        if (DevMsgDistributor *distributor = Model_ServiceLocator::getMsgDistributor())
            distributor->alarmSoundControl(on);
    });
    QObject::connect(bar, &Widget_StatusBar::AlarmPopupClicked, [](bool on) {
        if (DevMsgDistributor *distributor = Model_ServiceLocator::getMsgDistributor())
            distributor->alarmPopupControl(on);
    });
    QObject::connect(window, &MainWindow::HideIoAlarm, list, &alarm_widget::SetHideIoAlarm);
    QObject::connect(window, &MainWindow::HidePirAlarm, list, &alarm_widget::SetHidePirAlarm);
    // The pop-up switch is offered under account login only; device login has no pop-up.
    bar->setPopVisiable(Model_ServiceLocator::kx_nLoginType == 0);

    parts.dock = dock;
    parts.statusBar = bar;
    parts.alarmList = list;
    parts.urgentDialog = makeUrgentAlarmDialog(window);
    // These functions capture the bar as a plain pointer. The bar is a child of the dock, so they
    // must not be called once the dock is gone.
    parts.setButtonVisiable = [bar](bool visible) { bar->setButtonVisiable(visible); };
    parts.isHide = [bar] { return bar->isHide(); };
    parts.setInTab = [bar](bool inTab) { bar->setMaximised(inTab); };
    return parts;
}

void installAlarmPopup()
{
    // Made with the application and ended with its event loop: the pop-up's widgets must not outlive it.
    auto *popup = new Model_AlarmPopup;
    KXAlarmPopup::setInstance(popup);
    // Needs an existing application object, as the pop-up is deleted only through this connection.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [popup] {
        // Unregistered before the delete, so that instance() gives null and not a pointer to a
        // destroyed pop-up.
        KXAlarmPopup::setInstance(nullptr);
        delete popup;
    });
}
