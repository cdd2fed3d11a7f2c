/*
 * Drives the firmware upgrade dialog as three stacked pages: an offer with Yes and No, a single
 * information text, and a progress text. showRequest builds the form, fills the page that fits the
 * request, connects the callers' hooks and runs it modally in a frame. Yes either upgrades the
 * device of device-login mode directly or emits a signal for the opener to act on, then moves to
 * the progress page. Status reports from a device reach upgradeStatusResp, which rewrites that
 * page's text. The buttons that end the dialog only emit doneRequest with a result.
 */
#include "KXDeviceUpdateWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "widgets/Dialog_Base.h"
#include "settings/KXAppSettings.h"
#include "devices/KXDeviceUpdateDialog.h"
#include "devices/kxItemData.h"

namespace {

constexpr int kYesText = 762;
constexpr int kNoText = 763;
constexpr int kOkText = 754;
constexpr int kUpgradingText = 517;
constexpr int kTitleText = 568;
constexpr int kDeviceLoginMode = 1;

// Pairs a reported upgrade status with the string table id shown for it; for example, status 2
// shows text 519.
struct StatusText
{
    int status;
    int textId;
};
constexpr StatusText kStatusTexts[] = {{0, 520}, {1, 1025}, {2, 519}, {3, 518}};

// All buttons share one object name, so the accessible name is what tells them apart.
QPushButton *button(const char *name, int textId, QWidget *parent)
{
    auto *b = new QPushButton(LoadStringFromID(textId), parent);
    b->setObjectName(QStringLiteral("tablebtn"));
    b->setAccessibleName(QLatin1String(name));
    return b;
}

QLabel *label(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// The device of device-login mode, when the client runs in it.
DeviceIteminfo *deviceLoginDevice()
{
    // Null here sends the Yes button down the signal path and leaves the constructor without a
    // status connection.
    if (KXAppSettings::loginType() != kDeviceLoginMode)
        return nullptr;
    const KXItemSources &sources = KXItemSources::get();
    // The source may be unset, so it is tested before it is called.
    return sources.devForDevLogin ? sources.devForDevLogin() : nullptr;
}

} // namespace

KXDeviceUpdateWidget::KXDeviceUpdateWidget(bool ftpUpgrade, QWidget *parent)
    : Widget_DialogBase(parent), m_ftpUpgrade(ftpUpgrade), m_pages(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("Mydialogwidget"));
    auto *offer = new QWidget(m_pages);
    m_LabDevType = label("m_LabDevType", offer);
    m_LabOldVer = label("m_LabOldVer", offer);
    m_LabNewVer = label("m_LabNewVer", offer);
    m_LabNote = label("m_LabNote", offer);
    m_LabNote->setWordWrap(true);
    m_BtnYes = button("m_BtnYes", kYesText, offer);
    m_BtnNo = button("m_BtnNo", kNoText, offer);
    auto *offerLayout = new QVBoxLayout(offer);
    for (QLabel *l : {m_LabDevType, m_LabOldVer, m_LabNewVer, m_LabNote})
        offerLayout->addWidget(l);
    auto *offerButtons = new QHBoxLayout;
    offerButtons->addStretch();
    offerButtons->addWidget(m_BtnYes);
    offerButtons->addWidget(m_BtnNo);
    offerLayout->addLayout(offerButtons);

    auto *info = new QWidget(m_pages);
    m_LabLatest = label("m_LabLatest", info);
    m_LabLatest->setWordWrap(true);
    m_BtnLatestOK = button("m_BtnLatestOK", kOkText, info);
    auto *infoLayout = new QVBoxLayout(info);
    infoLayout->addWidget(m_LabLatest);
    auto *infoButtons = new QHBoxLayout;
    infoButtons->addStretch();
    infoButtons->addWidget(m_BtnLatestOK);
    infoLayout->addLayout(infoButtons);

    auto *progress = new QWidget(m_pages);
    m_LabTip = label("m_LabTip", progress);
    m_LabTip->setWordWrap(true);
    m_BtnOK = button("m_BtnOK", kOkText, progress);
    auto *progressLayout = new QVBoxLayout(progress);
    progressLayout->addWidget(m_LabTip);
    auto *progressButtons = new QHBoxLayout;
    progressButtons->addStretch();
    progressButtons->addWidget(m_BtnOK);
    progressLayout->addLayout(progressButtons);

    // The order of insertion fixes the page numbers used elsewhere: 0 offer, 1 information, 2
    // progress.
    m_pages->addWidget(offer);
    m_pages->addWidget(info);
    m_pages->addWidget(progress);
    m_pages->setCurrentIndex(0);
    // Hidden explicitly, so showing the progress page does not reveal it; only status 0 does.
    m_BtnOK->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);

    connect(m_BtnYes, &QPushButton::clicked, this, &KXDeviceUpdateWidget::OnBtnYesClicked);
    connect(m_BtnNo, &QPushButton::clicked, this, &KXDeviceUpdateWidget::OnBtnNoClicked);
    connect(m_BtnOK, &QPushButton::clicked, this, &KXDeviceUpdateWidget::OnBtnOKClicked);
    connect(m_BtnLatestOK, &QPushButton::clicked, this, &KXDeviceUpdateWidget::OnBtnOKClicked);
    if (DeviceIteminfo *device = deviceLoginDevice())
        connect(device, &DeviceIteminfo::updateProcessBar, this, &KXDeviceUpdateWidget::upgradeStatusResp);
}

KXDeviceUpdateWidget::~KXDeviceUpdateWidget() = default;

// Fills the offer page without switching to it, so a call after SetInfo leaves the information
// page in front.
void KXDeviceUpdateWidget::SetLabel(const QString &devType, const QString &oldVersion,
                                    const QString &newVersion, const QString &note)
{
    m_LabDevType->setText(devType);
    m_LabOldVer->setText(oldVersion);
    m_LabNewVer->setText(newVersion);
    m_LabNote->setText(note);
}

void KXDeviceUpdateWidget::SetInfo(const QString &text)
{
    m_LabLatest->setText(text);
    m_pages->setCurrentIndex(1);
}

int KXDeviceUpdateWidget::currentPage() const
{
    return m_pages->currentIndex();
}

QString KXDeviceUpdateWidget::tipText() const
{
    return m_LabTip->text();
}

// Tests the button's own hidden flag rather than its visibility, so the answer holds even while
// another page is in front.
bool KXDeviceUpdateWidget::isOkShown() const
{
    return !m_BtnOK->isHidden();
}

void KXDeviceUpdateWidget::OnBtnYesClicked()
{
    if (DeviceIteminfo *device = deviceLoginDevice())
        device->upgradeDevice(m_ftpUpgrade);
    else
        emit postUpgradeToDev(m_ftpUpgrade);
    m_LabTip->setText(LoadStringFromID(kUpgradingText));
    m_pages->setCurrentIndex(2);
}

void KXDeviceUpdateWidget::OnBtnNoClicked()
{
    emit doneRequest(ResultClosed, nullptr);
}

// Serves the OK buttons of both the information and the progress page.
void KXDeviceUpdateWidget::OnBtnOKClicked()
{
    emit doneRequest(ResultConfirmed, nullptr);
}

void KXDeviceUpdateWidget::upgradeStatusResp(QJsonObject obj)
{
    // A missing or non-numeric status reads as 0 and is handled like a reported 0.
    const int status = obj.value(QStringLiteral("UpgradeStatus")).toInt(0);
    // A status outside the table leaves the text and the button as they were.
    for (const StatusText &entry : kStatusTexts) {
        if (entry.status != status)
            continue;
        m_LabTip->setText(LoadStringFromID(entry.textId));
        if (status == 0)
            m_BtnOK->show();
        return;
    }
}

void KXDeviceUpdateWidget::showRequest(const KXDeviceUpdateRequest &request)
{
    // An information request has no offer to accept, so its FTP flag is dropped.
    auto *form = new KXDeviceUpdateWidget(request.ftp && !request.info);
    if (request.info) {
        form->SetInfo(request.infoText);
    } else {
        const QStringList &lines = request.labels;
        // value() gives an empty text past the end of the list, so two labels fill the type and
        // old version and leave the other lines blank.
        form->SetLabel(lines.value(0), lines.value(1), lines.value(2), lines.value(3));
    }
    if (request.answer) {
        const auto answer = request.answer;
        // The callback is captured by copy, and the connection ends with the form. In device-login
        // mode with a device present it is not called, since Yes then emits no signal.
        connect(form, &KXDeviceUpdateWidget::postUpgradeToDev, form, [answer](bool ftp) { answer(ftp); });
    }
    // The constructor has already connected the device-login device; connecting it again would run
    // the slot twice per report.
    if (request.progress && request.progress != deviceLoginDevice())
        connect(request.progress.data(), &DeviceIteminfo::updateProcessBar, form,
                &KXDeviceUpdateWidget::upgradeStatusResp);
    Dialog_Base frame(form, LoadStringFromID(kTitleText));
    // Set before show(), because Qt applies a modality change only to a hidden window.
    frame.setWindowModality(Qt::ApplicationModal);
    frame.show();
    frame.activateWindow();
    frame.raise();
    // Blocks until the dialog ends, which keeps the frame on the stack alive meanwhile.
    frame.exec();
}

// Must run before an opener asks for the dialog, as without a registered maker none opens.
void KXDeviceUpdateWidget::registerMaker()
{
    registerDeviceUpdateDialogMaker(&KXDeviceUpdateWidget::showRequest);
}
