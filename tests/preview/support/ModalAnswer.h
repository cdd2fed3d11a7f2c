// Answers the modal dialog frame that a call opens, as the operator would, from inside its event loop.
#pragma once

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include "widgets/Dialog_Base.h"

namespace kxpreview_test {

/** Runs call, which may open a modal Dialog_Base; answer gets the frame once it shows and must end it (a
 *  frame left open fails the test and is closed). Returns how many frames came up (0 or 1). */
inline int answerModal(const std::function<void()> &call, const std::function<void(Dialog_Base *)> &answer)
{
    int shown = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
        if (shown || !frame || !frame->isVisible())
            return;
        ++shown;
        answer(frame);
        if (frame->isVisible()) {
            ADD_FAILURE() << "the answer left the frame open";
            frame->closeDialog(-1);
        }
    });
    poll.start(10);
    call();
    return shown;
}

} // namespace kxpreview_test
