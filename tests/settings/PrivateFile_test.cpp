// The settings file, the database and their copies are the owner's only whatever the umask, and a copy
// that fails leaves the target as it was and nothing beside it.
#include "settings/KXPrivateFile.h"
#include "settings/KXSharedSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The mask 07777 drops the file type and keeps the permission, set-id and sticky bits, so a plain
// file of mode 0600 has to compare equal to 0600 exactly. A path that can't be read gives 0, which
// none of the modes expected below matches.
mode_t modeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// WriteOnly empties an existing file first. A short write counts as failure, and the file is
// closed when the function returns, so the caller may copy or chmod it straight away.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An unreadable file and an empty one both give empty bytes, so the tests compare with contents
// known not to be empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The umask belongs to the whole process. Restoring it in the destructor also covers a test left
// early by a failed ASSERT, which would otherwise hand its mask to the tests after it.
class ScopedUmask
{
public:
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

} // namespace

TEST(PrivateFile, WhatIsMadeIsTheOwnersOnlyWhateverTheUmask)
{
    // Under either mask an ordinary new file is readable by others: 0666 stays 0666 with mask 0
    // and becomes 0644 with 022. A result of 0600 therefore can't come from the umask.
    for (const mode_t mask : {mode_t(0), mode_t(022)}) {
        SCOPED_TRACE(mask);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const ScopedUmask umask(mask);
        const QString source = dir.filePath(QStringLiteral("source.db"));
        ASSERT_TRUE(writeFile(source, QByteArray(100000, 'x')));
        QString error;
        ASSERT_TRUE(KXPrivateFile::copy(source, dir.filePath(QStringLiteral("copy.db")), &error)) << qPrintable(error);
        EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("copy.db"))), mode_t(0600));
        EXPECT_EQ(readFile(dir.filePath(QStringLiteral("copy.db"))), readFile(source));
        ASSERT_TRUE(KXPrivateFile::create(dir.filePath(QStringLiteral("made.ini")), &error));
        EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("made.ini"))), mode_t(0600));
        {
            // Qt's own writer would make a new file readable by all.
            KXSharedSettings settings(dir.filePath(QStringLiteral("sub/settings.ini")));
            // The folder "sub" does not exist yet, so saving has to make it as well as the file.
            settings.setValue(QStringLiteral("gen/autologin"), true);
            settings.sync();
            EXPECT_EQ(settings.status(), QSettings::NoError);
        }
        // The settings object is gone by now, so the mode is checked after its last chance to
        // write.
        EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("sub/settings.ini"))), mode_t(0600));
        EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("sub/settings.ini"))).contains("autologin=true"));
    }
}

TEST(PrivateFile, RestrictTakesGroupAndOtherAccessAway)
{
    struct Case
    {
        const char *why;
        mode_t before;
        mode_t after;
    };
    // Each expected mode is the earlier one with the group and other bits removed: 0640 gives
    // 0600, and 0400 stays 0400 because the owner's missing write bit is not added.
    const Case cases[] = {
        {"copied under umask 022", 0644, 0600},
        {"made under umask 000", 0666, 0600},
        {"group readable", 0640, 0600},
        {"already the owner's", 0600, 0600},
        {"kept read-only by its owner", 0400, 0400},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("kxclient.db"));
    ASSERT_TRUE(writeFile(path, "x"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // chmod ignores the umask, so the file really starts each round with the mode of its row,
        // whatever the round before left.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.before), 0);
        QString error;
        EXPECT_TRUE(KXPrivateFile::restrict(path, &error)) << qPrintable(error);
        EXPECT_EQ(modeOf(path), c.after);
    }
    QString error;
    // A file that isn't there has nothing to restrict, and that counts as success.
    EXPECT_TRUE(KXPrivateFile::restrict(dir.filePath(QStringLiteral("missing.db")), &error));
}

TEST(PrivateFile, AFailedCopyLeavesTheTargetAsItWasAndNothingBesideIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("kxclient.db"));
    ASSERT_TRUE(writeFile(target, "the user's data"));
    struct Case
    {
        const char *why;
        QString from;
        QString to;
    };
    // The last row uses the target as its source, so the content check in the loop then shows that
    // a failed copy leaves the source alone too.
    const Case cases[] = {
        {"no source", dir.filePath(QStringLiteral("kxclientEx.db")), target},
        {"a folder as the source", dir.path(), target},
        {"no folder for the target", target, dir.filePath(QStringLiteral("gone/kxclient.db"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        QString error;
        EXPECT_FALSE(KXPrivateFile::copy(c.from, c.to, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(readFile(target), QByteArray("the user's data"));
        // Hidden files are listed as well, so a leftover temporary file with a leading dot would
        // also be found.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kxclient.db")});
    }
}
