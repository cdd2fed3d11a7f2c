// Runs tests of this binary again inside a mount namespace of their own (where they may mount a tmpfs),
// with a marker variable set so that they know where they are. Header-only: suites that do not link the
// page-test library use it too.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

namespace kxtest {

/** Runs the tests that filter selects in a child in a new mount namespace, with marker set, and checks
 *  that all passedTests of them passed and none was skipped. */
inline void runInMountNamespace(const char *marker, const QString &filter, int passedTests)
{
    // A user and mount namespace needs no privilege; a root without user namespaces still has mount ones.
    QStringList unshare = {QStringLiteral("-rm")};
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
    ASSERT_TRUE(probe.waitForFinished(10000));
    if ((probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) && geteuid() == 0)
        unshare = QStringList{QStringLiteral("-m")};

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(marker), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"), unshare << QCoreApplication::applicationFilePath()
                                                   << QStringLiteral("--gtest_filter=") + filter);
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    const QString passed = passedTests == 1 ? QStringLiteral("[  PASSED  ] 1 test.")
                                            : QStringLiteral("[  PASSED  ] %1 tests.").arg(passedTests);
    EXPECT_TRUE(output.contains(passed)) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED"))) << output.toStdString();
}

} // namespace kxtest
