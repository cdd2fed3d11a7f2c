/*
 * Lets the user add e-maps or change one, and keeps the pictures as files in the E-Map folder
 * beside the settings file. Without a map the confirm button runs addEmap, which makes one new map
 * per chosen file; with a map it runs modifyEmap, which writes to that object directly. Both bring
 * a chosen picture in through copyIntoFolder, which checks the name and will not overwrite a
 * picture another map shows. Results leave by doneRequest: a changed map travels in the signal,
 * while new ones wait in m_newMaps until takeNewMaps hands them over. A step that fails returns
 * without the signal, so the user can correct the input and confirm again.
 */
#include "KXAddEmapWidget.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "KXEMapsModel.h"
#include "KXEmap.h"
#include "settings/KXAppSettings.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KxItemDelegate.h"
#include "widgets/Model_MsgHelper.h"

namespace {

constexpr int kMapNameText = 1193;
constexpr int kMapFileText = 1194;
constexpr int kNoNameText = 1195;
constexpr int kNoPathText = 1196;
constexpr int kNameUsedText = 1197;
constexpr int kNoFolderText = 1198;
constexpr int kCopyFailedText = 1199;
constexpr int kNoFileText = 1200;
constexpr int kYesText = 315;
constexpr int kCancelText = 28;
// Owner read-write, everyone else read (0644).
constexpr QFileDevice::Permissions kPictureMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther;

KXEMapsModel *maps()
{
    // Callers test the result for null and then go on without the duplicate checks.
    return Model_ServiceLocator::service<KXEMapsModel>();
}

// The name becomes a file name in the e-map folder: it may not lead out of it.
bool isFileName(const QString &name)
{
    // Two dots are refused anywhere, so a harmless "a..b" is turned down as well. The zero
    // character is refused because it would end the name early in the system's file calls.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String("..")) && name != QLatin1String(".") && !name.contains(QChar(0));
}

bool isPictureSuffix(const QString &suffix)
{
    // Case does not matter: "PNG" passes, "gif" does not.
    const QString lower = suffix.toLower();
    return lower == QLatin1String("jpg") || lower == QLatin1String("jpeg") || lower == QLatin1String("png");
}

// Whether path names a file directly inside folder (both absolute, the folder existing).
bool directlyInside(const QString &path, const QString &folder)
{
    // cleanPath folds "..": "/maps/../x.png" has the parent "/", not "/maps". The two folders are
    // then compared with their links resolved, so a folder reached through a link still matches.
    // canonicalFilePath is empty for a missing folder, which is why copyIntoFolder creates the
    // folder before asking.
    const QString parent = QFileInfo(QDir::cleanPath(path)).absolutePath();
    return !folder.isEmpty() &&
           QFileInfo(parent).canonicalFilePath() == QFileInfo(folder).canonicalFilePath();
}

bool samePath(const QString &a, const QString &b)
{
    // Compares the written paths and resolves no links, so it also works for files that do not
    // exist yet. "/maps/a/../h.png" and "/maps/h.png" count as the same.
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

} // namespace

// A null map means adding. The map is not owned: the destructor leaves it alone, and it has to
// outlive the dialog, whose slots read and write it.
KXAddEmapWidget::KXAddEmapWidget(QWidget *parent, KXEmap *map) : Widget_DialogBase(parent), m_map(map)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("KXAddEmapWidget"));
    resize(771, 183);
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->addItem(new QSpacerItem(20, 31, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *middle = new QHBoxLayout;
    middle->setObjectName(QStringLiteral("horizontalLayout_2"));
    middle->addItem(new QSpacerItem(40, 20, QSizePolicy::Preferred, QSizePolicy::Minimum));
    auto *form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    // The English texts given here are placeholders that Init replaces with the ones of the
    // current language.
    m_pLabMapName = new QLabel(QStringLiteral("Map Name:"), this);
    m_pLabMapName->setObjectName(QStringLiteral("m_pLabMapName"));
    m_pEditMapName = new QLineEdit(this);
    m_pEditMapName->setObjectName(QStringLiteral("m_pEditMapName"));
    form->addRow(m_pLabMapName, m_pEditMapName);
    m_pLabPath = new QLabel(QStringLiteral("Path :"), this);
    m_pLabPath->setObjectName(QStringLiteral("m_pLabPath"));
    auto *pathRow = new QHBoxLayout;
    pathRow->setObjectName(QStringLiteral("horizontalLayout"));
    m_pEmapPath = new QLineEdit(this);
    m_pEmapPath->setObjectName(QStringLiteral("m_pEmapPath"));
    // Cannot be typed into: the text comes from Init or chooseFiles, so it is a map's stored path
    // or a file picked in the chooser.
    m_pEmapPath->setReadOnly(true);
    m_pEmapPath->setMinimumWidth(420);
    m_pBtnSel = new QToolButton(this);
    m_pBtnSel->setObjectName(QStringLiteral("m_pBtnSel"));
    m_pBtnSel->setText(QStringLiteral("..."));
    m_pBtnSel->setToolButtonStyle(Qt::ToolButtonTextOnly);
    pathRow->addWidget(m_pEmapPath);
    pathRow->addWidget(m_pBtnSel);
    form->addRow(m_pLabPath, pathRow);
    middle->addLayout(form);
    middle->addItem(new QSpacerItem(40, 20, QSizePolicy::Preferred, QSizePolicy::Minimum));
    column->addLayout(middle);
    column->addItem(new QSpacerItem(20, 31, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_3"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pAddEmap = new QPushButton(QStringLiteral("Yes"), this);
    m_pAddEmap->setObjectName(QStringLiteral("m_pAddEmap"));
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setObjectName(QStringLiteral("m_pCancel"));
    for (QPushButton *button : {m_pAddEmap, m_pCancel}) {
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        button->setMinimumSize(75, 25);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    // Init and CreateConnect use the widgets built above, so they have to come last.
    Init();
    CreateConnect();
}

KXAddEmapWidget::~KXAddEmapWidget()
{
    // Frees the maps nobody fetched. Those handed out by takeNewMaps are no longer in the list.
    qDeleteAll(m_newMaps);
}

QString KXAddEmapWidget::emapFolder()
{
    const KXAppSettings *settings = KXAppSettings::instance();
    if (!settings)
        return QString();
    // Swaps the file name for the folder: "/cfg/app.ini" gives "/cfg/E-Map/". The slash at the end
    // matters, since copyIntoFolder appends the file name directly. Without settings the result is
    // empty, which copyIntoFolder and directlyInside both refuse.
    const QString file = settings->fileName();
    return file.left(file.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("/E-Map/");
}

void KXAddEmapWidget::Init()
{
    m_pLabMapName->setText(LoadStringFromID(kMapNameText));
    m_pLabPath->setText(LoadStringFromID(kMapFileText));
    m_pAddEmap->setText(LoadStringFromID(kYesText));
    m_pCancel->setText(LoadStringFromID(kCancelText));
    // These replace the object names set in the constructor, so a lookup by "m_pBtnSel",
    // "m_pAddEmap" or "m_pCancel" finds nothing afterwards, and the two buttons share one name.
    m_pBtnSel->setObjectName(QStringLiteral("toolbutton"));
    m_pAddEmap->setObjectName(QStringLiteral("tablebtn"));
    m_pCancel->setObjectName(QStringLiteral("tablebtn"));
    // m_files stays empty here, which is why modifyEmap works from the path field and not from the
    // file list.
    if (m_map) {
        m_pEditMapName->setText(m_map->Name);
        m_pEmapPath->setText(m_map->Path);
    }
}

void KXAddEmapWidget::CreateConnect()
{
    // Chosen once for the dialog's life. modifyEmap uses m_map without a null test and relies on
    // being connected only when there is a map.
    if (m_map)
        connect(m_pAddEmap, &QPushButton::clicked, this, &KXAddEmapWidget::modifyEmap);
    else
        connect(m_pAddEmap, &QPushButton::clicked, this, &KXAddEmapWidget::addEmap);
    connect(m_pBtnSel, &QToolButton::clicked, this, &KXAddEmapWidget::choosePictures);
    connect(m_pCancel, &QPushButton::clicked, this, [this] { emit doneRequest(ResultClosed, nullptr); });
}

void KXAddEmapWidget::choosePictures()
{
    QFileDialog chooser(nullptr, QString(), QString(), QString());
    chooser.setObjectName(QStringLiteral("emapPictureChooser"));
    // The item delegate set below draws the rows of Qt's own dialog; a native one has no such
    // views.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    // Several files may be picked. addEmap makes a map of each, while modifyEmap takes only the
    // first, through the path field.
    chooser.setFileMode(QFileDialog::ExistingFiles);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    // File name patterns are case-sensitive here: pictures named in capitals are offered too.
    chooser.setNameFilter(QStringLiteral("*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG"));
    auto *delegate = new KxItemDelegate;
    // setItemDelegate does not take ownership, so the chooser is made the parent and deletes the
    // delegate when it goes out of scope.
    delegate->setParent(&chooser);
    chooser.setItemDelegate(delegate);
    if (chooser.exec() == QDialog::Accepted)
        chooseFiles(chooser.selectedFiles());
}

void KXAddEmapWidget::chooseFiles(const QStringList &files)
{
    // Replaces the earlier choice instead of adding to it. The field shows the first file,
    // standing for the whole list.
    m_files = files;
    if (!files.isEmpty())
        m_pEmapPath->setText(files.first());
}

QList<KXEmap *> KXAddEmapWidget::takeNewMaps()
{
    QList<KXEmap *> maps;
    // The swap leaves the member empty, so the caller now owns the maps and the destructor will
    // not delete them. A second call returns an empty list.
    maps.swap(m_newMaps);
    return maps;
}

void KXAddEmapWidget::tipAt(QWidget *widget, int textId)
{
    widget->setFocus();
    // Shown at the widget's top left corner, with the focus already moved there so that the user
    // can correct the input at once.
    QToolTip::showText(widget->mapToGlobal(QPoint(0, 0)), LoadStringFromID(textId), widget);
}

bool KXAddEmapWidget::nameUsedByOther(const QString &name) const
{
    if (KXEMapsModel *model = maps()) {
        for (const KXEmap *map : model->toList()) {
            // The map being changed is told apart by its id, not its address, so its own entry in
            // the model does not count as a clash. When adding, m_map is null and all maps of the
            // model count.
            if (!(m_map && map->ID == m_map->ID) && map->Name == name)
                return true;
        }
    }
    return false;
}

bool KXAddEmapWidget::pathUsedByOther(const QString &path) const
{
    if (KXEMapsModel *model = maps()) {
        for (const KXEmap *map : model->toList()) {
            // Maps without a picture are passed over, since an empty path names no file that could
            // be shared.
            if (!(m_map && map->ID == m_map->ID) && !map->Path.isEmpty() && samePath(map->Path, path))
                return true;
        }
    }
    return false;
}

// Brings source into the e-map folder under the map's name and returns the new path, or shows a
// message and returns an empty string. previous is the current picture of the map being changed,
// the one existing file that may be replaced in that case; it is empty when adding.
QString KXAddEmapWidget::copyIntoFolder(const QString &source, const QString &name, const QString &previous)
{
    const QString folder = emapFolder();
    // Just the part after the last dot, with its case kept: "plan.v2.PNG" under the name "Hall"
    // becomes "Hall.PNG".
    const QString suffix = QFileInfo(source).suffix();
    if (folder.isEmpty() || !isFileName(name) || !isPictureSuffix(suffix)) {
        Msg() << LoadStringFromID(kCopyFailedText);
        return QString();
    }
    // mkpath also creates missing parent folders.
    if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
        Msg() << LoadStringFromID(kNoFolderText);
        return QString();
    }
    const QString destination = folder + name + QLatin1Char('.') + suffix;
    // A second check after isFileName, made on the finished path, so that the file really lands in
    // the folder itself and not below or beside it.
    if (!directlyInside(destination, folder)) {
        Msg() << LoadStringFromID(kCopyFailedText);
        return QString();
    }
    const QFileInfo target(destination);
    const bool isPrevious = !previous.isEmpty() && samePath(previous, destination);
    // exists() follows links and is false for a dangling one, so links are asked about separately;
    // otherwise such a link would be taken for a free name.
    if (target.exists() || target.isSymLink()) {
        // A picture a deleted map left is taken over; one that another map shows, or (when changing a
        // map) any file other than the map's own picture, is kept.
        if (pathUsedByOther(destination) || (m_map && !isPrevious) || target.isDir()) {
            Msg() << LoadStringFromID(kCopyFailedText);
            return QString();
        }
        // The chosen file already is the destination, directly or through a link, so there is
        // nothing to copy.
        if (target.canonicalFilePath() == QFileInfo(source).canonicalFilePath()) {
            QFile::setPermissions(destination, kPictureMode);
            return destination;
        }
    }
    // Copied beside the destination first: the picture it replaces stays until the copy is whole.
    const QString part = folder + QStringLiteral(".part-") + name + QLatin1Char('.') + suffix;
    // QFile::copy does not overwrite, so a part file left by an interrupted run would make the
    // copy fail.
    QFile::remove(part);
    if (!QFile::copy(source, part)) {
        QFile::remove(part);
        Msg() << LoadStringFromID(kCopyFailedText);
        return QString();
    }
    // QFile::rename does not overwrite either, so the old picture has to go first. This happens
    // only once the copy is complete.
    if ((target.exists() || target.isSymLink()) && !QFile::remove(destination)) {
        QFile::remove(part);
        Msg() << LoadStringFromID(kCopyFailedText);
        return QString();
    }
    if (!QFile::rename(part, destination)) {
        QFile::remove(part);
        Msg() << LoadStringFromID(kCopyFailedText);
        return QString();
    }
    // QFile::copy carries over the source's permissions, so a read-only original would otherwise
    // give a read-only map picture.
    QFile::setPermissions(destination, kPictureMode);
    return destination;
}

void KXAddEmapWidget::addEmap()
{
    if (m_pEditMapName->text().isEmpty()) {
        tipAt(m_pEditMapName, kNoNameText);
        return;
    }
    if (m_pEmapPath->text().isEmpty()) {
        tipAt(m_pEmapPath, kNoPathText);
        return;
    }
    // Each confirmation hands over only what it built itself: a stopped one must not add its maps twice.
    qDeleteAll(m_newMaps);
    m_newMaps.clear();
    KXEMapsModel *model = maps();
    for (int i = 0; i < m_files.size(); ++i) {
        QString name = m_pEditMapName->text();
        // Several files share the typed name and are numbered from 0: three files named "Hall"
        // become "Hall(0)", "Hall(1)" and "Hall(2)". A single file keeps "Hall".
        if (m_files.size() > 1)
            name += QStringLiteral("(%1)").arg(i);
        // Compares with the model alone. The maps of this run are not in it yet, but their numbers
        // already keep them apart.
        if (model && model->checkEmapNameDul(name)) {
            tipAt(m_pEditMapName, kNameUsedText);
            return;
        }
        QFile picture(m_files.at(i));
        // Opened just to see that the file can be read, before anything in the folder is touched
        // for it.
        if (!picture.open(QIODevice::ReadOnly))
            return;
        picture.close();
        const QString destination = copyIntoFolder(m_files.at(i), name, QString());
        if (destination.isEmpty())
            return;
        // The map points to the copy, not to the user's original, which may be moved or deleted
        // later. It belongs to m_newMaps until it is fetched.
        m_newMaps.append(new KXEmap(name, destination));
    }
    // Sent once, after all files went through. It carries no map, because the new ones are fetched
    // with takeNewMaps.
    emit doneRequest(ResultAccepted, nullptr);
}

void KXAddEmapWidget::modifyEmap()
{
    const QString path = m_pEmapPath->text();
    if (path.isEmpty()) {
        Msg() << LoadStringFromID(kNoFileText);
        return;
    }
    const QString name = m_pEditMapName->text();
    // The field still holds the stored path, so no other picture was chosen and no copy is needed.
    if (samePath(path, m_map->Path)) {
        // The current picture: only the name changes, and the picture file follows it inside the folder.
        KXEMapsModel *model = maps();
        if (model && model->checkEmapNameDul(name)) {
            tipAt(m_pEditMapName, kNameUsedText);
            return;
        }
        if (name.isEmpty()) {
            tipAt(m_pEditMapName, kNoNameText);
            return;
        }
        // Set before the file is touched, because the rename below is optional: the new name holds
        // even if the file keeps its old one.
        m_map->Name = name;
        const QFileInfo current(m_map->Path);
        const QString fileName = current.fileName();
        // The extension keeps its dot: "Hall.v2.png" splits into "Hall.v2" and ".png". Without a
        // dot the whole name is the base and the extension is empty.
        const int dot = fileName.lastIndexOf(QLatin1Char('.'));
        const QString base = dot < 0 ? fileName : fileName.left(dot);
        const QString extension = dot < 0 ? QString() : fileName.mid(dot);
        // The file already bears the new name, so there is nothing to rename.
        if (base == name) {
            emit doneRequest(ResultAccepted, m_map);
            return;
        }
        const QString folder = emapFolder();
        // Built in the picture's present folder: "Hall.png" renamed to "Lobby" gives "Lobby.png"
        // beside it. Path follows only after the rename succeeded, so it keeps naming an existing
        // file.
        const QString renamed = current.absolutePath() + QLatin1Char('/') + name + extension;
        // Only a picture of the e-map folder that no other map shows is renamed, never onto another file.
        if (isFileName(name) && directlyInside(m_map->Path, folder) && directlyInside(renamed, folder) &&
            !pathUsedByOther(m_map->Path) && !QFileInfo::exists(renamed) &&
            QFile::rename(m_map->Path, renamed))
            m_map->Path = renamed;
        emit doneRequest(ResultAccepted, m_map);
        return;
    }
    if (name.isEmpty()) {
        tipAt(m_pEditMapName, kNoNameText);
        return;
    }
    // Ignores this map's own entry, so a picture can be replaced while the name stays as it is.
    if (nameUsedByOther(name)) {
        tipAt(m_pEditMapName, kNameUsedText);
        return;
    }
    QFile picture(path);
    if (!picture.open(QIODevice::ReadOnly))
        return;
    picture.close();
    // Kept because the old picture is still needed after the copy, to decide whether its file may
    // go.
    const QString previous = m_map->Path;
    const QString destination = copyIntoFolder(path, name, previous);
    if (destination.isEmpty())
        return;
    // With the name "Hall", replacing a png by a jpg gives "Hall.jpg", and the old "Hall.png" is
    // removed. Replacing a png by another png gives the same path, where copyIntoFolder has
    // already put the new picture, so removing it would delete the new one. A file outside the
    // e-map folder is left alone, as is one another map shows.
    if (!samePath(previous, destination) && directlyInside(previous, emapFolder()) &&
        !pathUsedByOther(previous))
        QFile::remove(previous);
    // Written only after the copy succeeded, so a failed change of picture leaves the map with its
    // old name and path.
    m_map->Name = name;
    m_map->Path = destination;
    emit doneRequest(ResultAccepted, m_map);
}
