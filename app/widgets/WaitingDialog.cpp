/*
 * Lays out a small frameless panel with a close button, a movie and a text, and starts the movie
 * as soon as it is built. Start and Stop drive the movie and record the state in m_stopped. The
 * close button first tells the holder through canselProcessReq, then stops the movie and closes
 * the dialog, which also deletes it.
 */
#include "WaitingDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QToolButton>
#include <QVBoxLayout>

#include "CXmlLanguage.h"
#include "ResFun.h"

WaitingDialog::WaitingDialog(QWidget *parent, int kind) : QDialog(parent)
{
    setObjectName(QStringLiteral("WaitingDialog"));
    resize(130, 89);
    setMaximumSize(140, 95);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *closeRow = new QHBoxLayout();
    closeRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    closeRow->addStretch();
    m_closeBtn = new QToolButton(this);
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    closeRow->addWidget(m_closeBtn);
    layout->addLayout(closeRow);
    auto *imageRow = new QHBoxLayout();
    imageRow->setObjectName(QStringLiteral("horizontalLayout"));
    imageRow->setContentsMargins(0, 0, 0, 0);
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("image"));
    m_image->setAlignment(Qt::AlignCenter);
    imageRow->addWidget(m_image);
    layout->addLayout(imageRow);
    auto *textRow = new QHBoxLayout();
    textRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    textRow->setSpacing(0);
    textRow->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->setStyleSheet(QStringLiteral("color: white; font: 75 11pt \"微软雅黑 Light\";"));
    textRow->addWidget(m_label);
    layout->addLayout(textRow);

    // Because closing deletes the dialog, it must be created with new, and a plain pointer to it
    // dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // No window-manager bypass: such a window never gets the keyboard on X11.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The button is hidden, not left out, so closeButton() is valid for every kind.
    if (kind == 1)
        m_closeBtn->hide();
    connect(m_closeBtn, &QToolButton::clicked, this, &WaitingDialog::on_closeBtn_clicked);
    // The dialog is the movie's parent and frees it; a QLabel does not own the movie it shows.
    m_movie = new QMovie(ResFun::GetGifResUrlByName(QStringLiteral("common/CustomDialog/loading"), true),
                         QByteArray(), this);
    m_image->setMovie(m_movie);
    m_label->setText(LoadStringFromID(125));
    // The mask is made once for the 130 by 89 size set above and does not follow a resize, so a
    // change of size needs the same change here or the new edge is cut off.
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, 130, 89), 4, 4);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    Start();
}

void WaitingDialog::Start()
{
    m_movie->start();
    m_stopped = false;
}

void WaitingDialog::Stop()
{
    // A movie that is not running is left as it is, but m_stopped is set either way.
    if (m_movie->state() == QMovie::Running)
        m_movie->stop();
    m_stopped = true;
}

void WaitingDialog::on_closeBtn_clicked()
{
    // Directly connected receivers run while the dialog is still open and isStopped() is still
    // false.
    emit canselProcessReq();
    Stop();
    // Our reject() ignores Escape; the base one ends the dialog so that the close can delete it.
    QDialog::reject();
    // For a visible dialog Qt would call our empty reject() and then refuse the close; the base
    // reject above has already hidden it, so this one goes through.
    close();
}

void WaitingDialog::paintEvent(QPaintEvent *)
{
    // Alpha 204 of 255 is 0.8, so over white each channel becomes 50 * 0.8 + 255 * 0.2 = 91.
    QPainter painter(this);
    // White text, even its thin anti-aliased strokes, reads at 4.5:1 on this panel over a white page (with a
    // compositor) as well as on its own.
    painter.fillRect(rect(), QColor(50, 50, 50, 204));
}
