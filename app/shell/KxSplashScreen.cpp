/*
 * Puts a loading animation and a text line at the bottom of the splash picture and fills the line
 * from two slots. The line starts hidden; a positive total reveals it, and later counts are
 * written against that stored total, so the total has to arrive first.
 */
#include "KxSplashScreen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettings.h"
#include "widgets/ResFun.h"

namespace {

// The row has no parent yet; the caller's addLayout() takes it over.
QHBoxLayout *centredRow(QWidget *widget)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(widget);
    row->addStretch();
    return row;
}

} // namespace

// The parent only selects the screen. It does not become the owner, so whoever creates the splash
// must also delete it.
KxSplashScreen::KxSplashScreen(QWidget *parent)
    : QSplashScreen(parent ? parent->screen() : nullptr), m_template(LoadStringFromID(1163))
{
    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("SplashProgress"));
    m_progress->hide();
    m_gifLabel = new QLabel(this);
    m_movie = new QMovie(ResFun::GetGifResUrlByName(QStringLiteral("splash/splash_load"), true), QByteArray(),
                         this);
    m_gifLabel->setMovie(m_movie);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    layout->addLayout(centredRow(m_progress));
    layout->addSpacing(2);
    layout->addLayout(centredRow(m_gifLabel));
    layout->addSpacing(6);

    m_movie->start();
    const bool pemra = KXAppSettings::instance()->flag(KXAppSettings::customerPemra);
    setPixmap(QPixmap(ResFun::GetPngResUrlByName(
        pemra ? QStringLiteral("splash/splash_pemra") : QStringLiteral("splash/splash"), true)));
}

KxSplashScreen::~KxSplashScreen() = default;

void KxSplashScreen::updateRepairLocalRecFiles(int total)
{
    m_total = total;
    if (total <= 0)
        return;
    // The first arg() fills the lowest placeholder and the second the next, so a template like
    // "%1/%2" with a total of 12 reads 1/12.
    m_progress->setText(m_template.arg(1).arg(total));
    m_progress->setVisible(true);
}

void KxSplashScreen::updateCurRepairLocalRecFile(int current)
{
    // isHidden() asks whether the label itself was hidden, so counts are also taken while the
    // splash as a whole is not on screen.
    if (m_progress->isHidden())
        return;
    m_progress->setText(m_template.arg(current).arg(m_total));
}
