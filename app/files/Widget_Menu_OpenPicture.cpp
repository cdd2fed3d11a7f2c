/*
 * Lets the operator pick a picture and shows it scaled to fit the window. A path enters the
 * chooser through openNewPicture() or the operator's own choice; the chooser's index change then
 * leads to OpenFile(), which checks the suffix, loads the file and fills the label. The picture
 * suffixes come from FileSearch and serve both the chooser's filter and that check.
 */
#include "Widget_Menu_OpenPicture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "settings/KXAppSettings.h"
#include "shell/FileSearch.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KxFileComboBox.h"

namespace {

constexpr int kTextChooseFile = 674;
constexpr int kShownWidth = 800;
constexpr int kShownHeight = 550;
constexpr int kChooserWidth = 550;

} // namespace

Widget_Menu_OpenPicture::Widget_Menu_OpenPicture(QObject *contextObject, QWidget *parent)
    : Widget_DialogBase(contextObject, parent)
{
    setObjectName(QStringLiteral("Widget_Menu_OpenPicture"));
    resize(630, 570);
    setMinimumSize(630, 570);
    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_horizontalLayout = new QHBoxLayout();
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    const QMargins margins = m_horizontalLayout->contentsMargins();
    m_horizontalLayout->setContentsMargins(margins.left(), margins.top(), margins.right(), 10);
    m_pSelectPicture = new KxFileComboBox(this);
    m_pSelectPicture->setObjectName(QStringLiteral("m_pSelectPicture"));
    m_pSelectPicture->setFixedHeight(25);
    m_horizontalLayout->addWidget(m_pSelectPicture);
    m_horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_verticalLayout->addLayout(m_horizontalLayout);
    m_showPictureLabel = new QLabel(this);
    m_showPictureLabel->setObjectName(QStringLiteral("showPictureLabel"));
    m_verticalLayout->addWidget(m_showPictureLabel, 1);

    // The chooser is set up before the connection exists, so nothing InitWindows() does to it
    // opens a file. Index -1, sent when the chooser runs empty, is skipped.
    InitWindows();
    connect(m_pSelectPicture, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index >= 0)
            OpenFile(m_pSelectPicture->itemText(index));
    });
}

void Widget_Menu_OpenPicture::InitWindows()
{
    m_pSelectPicture->setFixedWidth(kChooserWidth);
    m_pSelectPicture->setFileMode(QFileDialog::ExistingFile);
    m_pSelectPicture->setTitle(LoadStringFromID(kTextChooseFile));
    if (const KXAppSettings *settings = Model_ServiceLocator::getSettings())
        m_pSelectPicture->setCurrentDir(settings->m_filePicture.toString());
    QString filter;
    for (const QString &suffix : FileSearch::captureSuffixs())
        filter += QStringLiteral("*.") + suffix + QLatin1Char(' ');
    m_pSelectPicture->setNameFilter(filter);
}

void Widget_Menu_OpenPicture::openNewPicture(const QString &path)
{
    m_pSelectPicture->insertItem(0, path);
    // One old entry plus the new one makes two, and dropping the last leaves only the new path; a
    // chooser that was empty keeps its single entry.
    if (m_pSelectPicture->count() > 1)
        m_pSelectPicture->removeItem(m_pSelectPicture->count() - 1);
    m_pSelectPicture->setCurrentDir(path.left(path.lastIndexOf(QLatin1Char('/'))));
}

void Widget_Menu_OpenPicture::OpenFile(QString path)
{
    // "Shot.JPG" gives "jpg"; without a dot the whole path is compared.
    const QString suffix = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    if (!FileSearch::captureSuffixs().contains(suffix)) {
        m_pSelectPicture->removeItem(0);
        m_showPictureLabel->clear();
        return;
    }
    m_picture = QPixmap(path);
    // A picture of 1600 by 900 becomes 800 by 450. One of 600 by 1200 would come out 1600 high, so
    // it is scaled again, from the full-size original, to 275 by 550.
    QPixmap shown = m_picture.scaledToWidth(kShownWidth, Qt::FastTransformation);
    if (shown.height() > kShownHeight)
        shown = m_picture.scaledToHeight(kShownHeight, Qt::FastTransformation);
    m_showPictureLabel->setPixmap(shown);
}
