// The save-path pages' fixture: a folder of the test's own, a fake volume for "/", pop-ups watched, and the
// stored folders, policy and recorder answers dropped afterwards; and the same with a real tmpfs mounted at
// its folder "other", for the cases that run inside a mount namespace of their own.
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <sys/mount.h>

#include "FakeDiskSpace.h"
#include "localrecord/KXLocalRecorderState.h"
#include "localrecord/kxLocalRecDiskModel.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "support/PopupWatch.h"
#include "widgets/KXKitServices.h"
#include "widgets/Model_MsgHelper.h"

namespace kxlocalrecord_test {

class SavePathFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_NE(KXAppSettings::instance(), nullptr);
        m_space.set(QStringLiteral("/"), 100000, 50000, 1);
        m_msg = std::make_unique<Model_MsgHelper>();
        KXKitServices::setMsgHelper(m_msg.get());
        kxtest::popupWatch().start();
    }
    void TearDown() override
    {
        kxtest::popupWatch().stop();
        KXKitServices::setMsgHelper(nullptr);
        m_msg.reset();
        settings()->remove(QLatin1String(kxLocalRecDiskModel::kArray));
        settings()->remove(QStringLiteral("localRecord/overwriteIndex"));
        KXLocalRecorderState::instance() = KXLocalRecorderState();
    }
    static KXSharedSettings *settings() { return KXAppSettingItemBase::settings(); }
    /** A new folder of that name in the test's folder. */
    QString folder(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    QTemporaryDir m_dir;
    FakeDiskSpace m_space;
    std::unique_ptr<Model_MsgHelper> m_msg;
};

/** Runs only where the environment variable marker is set (inside the mount namespace that its runner
 *  makes with kxtest::runInMountNamespace); m_mount is then a tmpfs of its own. The folders of the cases:
 *  a, b and c on the test's volume, a removed folder below a, and a folder on the tmpfs. */
class OtherVolumeFixture : public SavePathFixture
{
protected:
    explicit OtherVolumeFixture(const char *marker) : m_marker(marker) {}
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(m_marker))
            GTEST_SKIP() << "runs inside the mount namespace that its runner makes (" << m_marker << ")";
        SavePathFixture::SetUp();
        m_mount = folder(QStringLiteral("other"));
        ASSERT_EQ(
            mount("tmpfs", QFile::encodeName(m_mount).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m"),
            0);
        m_mounted = true;
        a = folder(QStringLiteral("a"));
        b = folder(QStringLiteral("b"));
        c = folder(QStringLiteral("c"));
        removed = a + QStringLiteral("/gone/deeper");
        elsewhere = m_mount + QStringLiteral("/x");
        ASSERT_TRUE(QDir().mkpath(elsewhere));
    }
    void TearDown() override
    {
        if (m_mounted)
            umount2(QFile::encodeName(m_mount).constData(), MNT_DETACH);
        if (qEnvironmentVariableIsSet(m_marker))
            SavePathFixture::TearDown();
    }

    const char *m_marker;
    QString m_mount;
    bool m_mounted = false;
    QString a, b, c, removed, elsewhere;
};

} // namespace kxlocalrecord_test
