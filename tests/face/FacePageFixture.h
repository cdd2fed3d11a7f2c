// The face search page of a devsim device under the X server: the services the client makes for the face
// pages, devsim with four channels, 31 snapshots from 08:00 UTC today and their recordings, logged in and in
// the device trees, and the page at the screen's origin.
#pragma once
#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/DeviceIteminfo.h"
#include "face/KXFaceID.h"
#include "support/ClientStyleSheet.h"
#include "support/DevsimDevice.h"
#include "support/Pictures.h"
#include "support/XPointer.h"

class FaceOperateObj;
class KXAppSettings;
class KXSearchPicWidget;
class Model_ServiceLocator;
class kxGroupData;

namespace kxface_test {

/** The JSON objects of a file of one object per line. */
QList<QJsonObject> jsonLines(const QString &path);

using kxdev_test::jpeg;
/** A JPEG of one colour (jpeg()) as its text in JSON records. */
QString jpegBase64(const QSize &size, const QColor &colour);

/** A device entry for dev as the device list keeps one: id 5, the name, loopback, admin with devsim's
 *  password. */
std::unique_ptr<DeviceIteminfo> devsimEntry(const kxdev_test::DevsimDevice &dev, const QString &name);
/** Logs entry in; true once it is online with its face groups read (false when it is deleted first). */
bool logInWithFaceGroups(DeviceIteminfo *entry);

/** The face picture cache in the test's folder and, when given, the face feature switched, for the scope's
 *  life: the settings are the process's, and the next test must find them as they were. */
class FaceSettingsScope
{
public:
    explicit FaceSettingsScope(const QString &cache, std::optional<bool> faceFunction = std::nullopt);
    ~FaceSettingsScope();
    FaceSettingsScope(const FaceSettingsScope &) = delete;
    FaceSettingsScope &operator=(const FaceSettingsScope &) = delete;

private:
    KXAppSettings *m_settings;
    QString m_oldCache;
    std::optional<bool> m_oldFeature;
};

class FacePageFixture : public ::testing::Test
{
protected:
    static constexpr int kSnapshots = 31;

    void SetUp() override;
    void TearDown() override;

    /** Today at 08:00 UTC, where devsim's snapshots and recordings lie. */
    static QDateTime morning() { return QDateTime(QDate::currentDate(), QTime(8, 0), Qt::UTC); }
    /** devsim (with extra arguments) logged in and its four channels in the device trees. */
    bool givenDevice(std::vector<std::string> extra = {});
    /** The page of the device, shown at the screen's origin. */
    void givenPage();

    template <class T> T *find(const char *name) const { return page->findChild<T *>(QLatin1String(name)); }
    KXSearchPicWidget *grid() const;
    QString facelog() const { return m_dir.filePath(QStringLiteral("face.log")); }
    /** The "data" of the requests of that type in devsim's face log, in order. */
    QList<QJsonObject> logOf(const QString &type) const;
    /** A file devsim dumped of what it sent (its face pictures). */
    QByteArray dumped(const QString &name) const;
    static QStringList popups();

    kxdev_test::DevsimDevice dev;
    std::unique_ptr<DeviceIteminfo> entry;
    std::unique_ptr<KXFaceID> page;
    FaceOperateObj *service = nullptr;
    kxtest::XPointer m_pointer;
    QTemporaryDir m_dir;
    kxtest::ClientStyleSheet m_sheet;
    int m_doubleClick = 400;

private:
    std::unique_ptr<Model_ServiceLocator> m_registry;
    kxGroupData *m_root = nullptr;
    std::optional<FaceSettingsScope> m_faceSettings;
    int m_windows = 0;
};

} // namespace kxface_test
