// The cruise plan tests' set-up: the live models (registry, group tree) over a copy of the shipped
// database, the plan service as the client registers it, and helpers that answer the modal frames the
// pages open and read the database back with the sqlite3 tool.
#pragma once

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/LiveModels.h"

class Dialog_Base;
class KXCruisePlans;
class QWidget;

namespace kxviews_test {

/** Runs the event loop until done() or the deadline; the last answer of done(). */
bool eventually(const std::function<bool()> &done, int deadlineMs = 30000);

/** Runs trigger, which opens a modal Dialog_Base at once or through the event loop (an xdotool click);
 *  answer gets the frame once it shows and must end it. Returns how many frames came up (0 or 1) once
 *  the frame has ended, or after waitMs without one. */
int answerModal(const std::function<void()> &trigger, const std::function<void(Dialog_Base *)> &answer,
                int waitMs = 3000);

class CruiseTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Registers the views subsystem as the client does and lets the registry make its plan service. */
    KXCruisePlans *startPlans();
    /** A group under the root with count channels of a new device entry (own vendor). */
    QList<kxChannelData *> addChannels(const QString &group, int count);
    /** The sqlite3 tool's answer to text, once the database thread has written what was queued. */
    QString sql(const QString &text) const;
    /** The text of the last message pop-up, empty when none came. */
    static QString lastPopupText();

    std::unique_ptr<kxpreview_test::LiveModels> m_models;
    QTemporaryDir m_dbDir;
    QString m_dbFile;
    int m_devices = 0;
};

} // namespace kxviews_test
