#include "Widget_Popup.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QFontMetrics>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "CXmlLanguage.h"
#include "Dialog_TitleBar.h"
#include "settings/KXAppSettings.h"
#include "settings/KXDebugLine.h"
#include "KXFileRevealer.h"
#include "files/KXLocalFiles.h"
#include "Picture_label.h"
#include "ResFun.h"
#include "kxcommon/TimeScale.h"

namespace {

constexpr int kLinkWidthPx = 160;
const char kLinkColour[] = "color:rgb(15,76,178);";

bool flagSet(int flag)
{
    const KXAppSettings *settings = KXAppSettings::instance();
    return settings && settings->flag(flag);
}

QPixmap iconPixmap(const char *name)
{
    return QPixmap(ResFun::GetPngResUrlByName(QLatin1String(name), true));
}

} // namespace

Widget_Popup::Widget_Popup(QWidget *parent, int timeoutMs, bool /*flag*/, int titleStyle)
    : QDialog(parent), m_timeoutMs(timeoutMs), m_titleBar(new Dialog_TitleBar(titleStyle, this)),
      m_icon(new QLabel(this)), m_picture(new Picture_label(this)), m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("tooltip"));
    setFixedSize(220, 165);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setWindowFlags(Qt::ToolTip);

    m_icon->setAlignment(Qt::AlignCenter);
    m_picture->setStyleSheet(QLatin1String(kLinkColour));
    m_picture->setCursor(Qt::PointingHandCursor);
    m_picture->setScaledContents(true);
    m_picture->setAlignment(Qt::AlignCenter);
    m_label->setCursor(Qt::PointingHandCursor);
    m_label->setWordWrap(true);
    m_label->setStyleSheet(QLatin1String(kLinkColour));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                     Qt::LinksAccessibleByKeyboard);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_titleBar, 1);
    layout->addWidget(m_icon, 0, Qt::AlignCenter);
    layout->addWidget(m_picture);
    layout->addWidget(m_label);

    // A coarse timer may fire up to a twentieth early; a notice is read to its last moment.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(int(kxcommon::scaledMs(uint64_t(qMax(timeoutMs, 0)))));
    connect(&m_timer, &QTimer::timeout, this, &Widget_Popup::onTimeout);
    connect(m_titleBar, &Dialog_TitleBar::closeRequest, this, &Widget_Popup::closeResponse);
    connect(m_picture, &Picture_label::openFileReq, this, &Widget_Popup::openFile);
    connect(m_label, &QLabel::linkActivated, this, &Widget_Popup::openFolder);

    m_titleBar->setTitle(LoadStringFromID(289));
}

Widget_Popup::~Widget_Popup()
{
    m_timer.stop();
}

void Widget_Popup::setTitle(const QString &title)
{
    m_titleBar->setTitle(title);
}

void Widget_Popup::setCustomstyle(bool success, bool style)
{
    if (success) {
        m_icon->setPixmap(iconPixmap("common/CustomDialog/success"));
        return;
    }
    m_icon->setPixmap(iconPixmap("common/CustomDialog/failed"));
    const QString text = style ? LoadStringFromID(171) : m_text;
    // The title, sized when it was set, is polished already; Qt passes a new sheet on to the children only
    // of a polished widget, so without this the title keeps the bar's former colour.
    m_titleBar->ensurePolished();
    // The schemes' green and red, dark enough that white on them and they on white read at 4.5:1.
    if (flagSet(KXAppSettings::customerGreenStyle)) {
        m_label->setStyleSheet(QStringLiteral("color: black;"));
        m_titleBar->setStyleSheet(QStringLiteral("background-color:#00893d;color:white;"));
    } else {
        m_label->setStyleSheet(QStringLiteral("color:#E32C2C;"));
        m_titleBar->setStyleSheet(QStringLiteral("background-color:#E32C2C;color:white;"));
    }
    m_picture->hide();
    m_label->setTextFormat(Qt::PlainText);
    m_label->setText(text);
    m_label->show();
    m_titleBar->hideInfo();
}

bool Widget_Popup::setText(const QString &text, int kind)
{
    m_kind = kind;
    m_text = text;
    m_label->hide();
    m_picture->hide();

    const int dot = text.lastIndexOf(QLatin1Char('.'));
    const QString suffix = (dot < 0 ? text : text.mid(dot + 1)).toLower();
    const bool green = flagSet(KXAppSettings::customerGreenStyle);
    const bool dark = flagSet(KXAppSettings::customerDarkStyle);

    if (kind == 0) {
        m_label->setTextFormat(Qt::PlainText);
        m_label->setText(text);
        if (green)
            m_label->setStyleSheet(QStringLiteral("color: rgb(0, 137, 61);"));
        else if (dark)
            m_label->setStyleSheet(QStringLiteral("color: rgb(27, 32, 38);"));
        m_label->show();
    } else if (kind >= 1 && kind <= 3) {
        const QStringList suffixes = kind == 1   ? KXLocalFiles::captureSuffixs()
                                     : kind == 2 ? KXLocalFiles::recordSuffixs()
                                                 : KXLocalFiles::fileSuffixs();
        if (!suffixes.contains(suffix))
            return false;
        const QString elided =
            QFontMetrics(QApplication::font()).elidedText(text, Qt::ElideRight, kLinkWidthPx);
        const QString colour = green  ? QStringLiteral("color:rgb(0, 137, 61);")
                               : dark ? QStringLiteral("color:rgb(27, 32, 38);")
                                      : QLatin1String(kLinkColour);
        // The path comes from device and channel names: escape it for the markup, and let the URL carry it
        // whole to the link handler.
        const QString href = QUrl::fromLocalFile(text).toString(QUrl::FullyEncoded);
        m_label->setTextFormat(Qt::RichText);
        m_label->setText(QStringLiteral("<a style=\"%1\" href = \"%2\">%3</a>")
                             .arg(colour, href.toHtmlEscaped(), elided.toHtmlEscaped()));
        m_label->show();
        if (kind == 3)
            m_picture->hide();
    } else {
        return false;
    }
    if (m_timeoutMs > 0)
        m_timer.start();
    return true;
}

void Widget_Popup::setpromptInfo(int prompt)
{
    if (prompt == 2) {
        m_label->hide();
        m_picture->setText(LoadStringFromID(212));
        m_picture->show();
        m_icon->setPixmap(iconPixmap("common/CustomDialog/success"));
    } else {
        m_icon->setPixmap(iconPixmap("common/CustomDialog/failed"));
        m_label->setTextFormat(Qt::PlainText);
        m_label->setText(LoadStringFromID(211));
        m_label->show();
        m_picture->hide();
    }
}

void Widget_Popup::closeResponse()
{
    if (m_closed)
        return;
    m_closed = true;
    m_timer.stop();
    disconnect(&m_timer, &QTimer::timeout, this, &Widget_Popup::onTimeout);
    emit HideWidget();
    hide();
    // A closed pop-up is never shown again; keeping it would pile up hidden windows over a long session.
    deleteLater();
}

void Widget_Popup::reject()
{
    closeResponse();
}

void Widget_Popup::openFile()
{
    if (m_kind != 1)
        return;
    KXDebugLine() << "str = " << m_text;
    KXFileRevealer::open(m_text);
}

void Widget_Popup::openFolder(QString url)
{
    const QUrl link(url, QUrl::StrictMode);
    if (!link.isLocalFile()) {
        KXDebugLine(QtWarningMsg) << "Pop-up link is not a local file:" << url;
        return;
    }
    KXFileRevealer::reveal(link.toLocalFile());
}

bool Widget_Popup::underStillPointer() const
{
    return m_shownUnderPointer && QCursor::pos() == m_pointerAtShow;
}

void Widget_Popup::onTimeout()
{
    // Shown under the pointer, the pop-up is held once the pointer has moved on it since.
    if (m_shownUnderPointer && !underStillPointer() && geometry().contains(QCursor::pos())) {
        m_shownUnderPointer = false;
        m_timer.stop();
        return;
    }
    closeResponse();
}

void Widget_Popup::showEvent(QShowEvent *event)
{
    m_pointerAtShow = QCursor::pos();
    m_shownUnderPointer = geometry().contains(m_pointerAtShow);
    QDialog::showEvent(event);
}

void Widget_Popup::enterEvent(QEvent *event)
{
    // A pop-up that shows up where the pointer stands (the Save button that was just clicked lies there) is
    // not one the mouse rests on: held by that, it stayed for as long as the operator read on or went to
    // other pages by keyboard.
    if (!underStillPointer())
        m_timer.stop();
    QDialog::enterEvent(event);
}

void Widget_Popup::leaveEvent(QEvent *event)
{
    m_shownUnderPointer = false;
    if (m_timeoutMs > 0 && !m_closed)
        m_timer.start();
    QDialog::leaveEvent(event);
}
