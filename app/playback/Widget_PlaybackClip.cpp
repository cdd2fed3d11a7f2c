// The playback page's clip marks and the download of the span they mark.
#include "Widget_Playback.h"

#include <QDateTime>

#include <utility>

#include "widgets/CXmlLanguage.h"
#include "widgets/Dialog_Base.h"
#include "widgets/KxCalendar.h"
#include "widgets/Model_MsgHelper.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"
#include "Widget_Playback_DownloadRecord_Cut.h"
#include "Widget_Playback_TimeCtrl.h"
#include "Widget_Playback_Video.h"
#include "ui_Widget_Playback.h"

namespace {

// Runs the clip command in two clicks: the first puts the button and the timeline into clip mode,
// the second turns the two marks on the timeline into cuts and hands them to a modal download
// dialog. m_bClipMode decides which half a click runs, and setClipButton keeps it in step with the
// button's tooltip and image. Once the dialog step is over, or when the timeline asks for a reset,
// the button and the marks return to their starting state.
constexpr int kTextClip = 41;
constexpr int kTextSave = 224;
constexpr int kTextNotOwnDevice = 1170;
constexpr int kTextSameMarks = 1179;
constexpr int kTextDownload = 72;

/** A cut of window wnd on day from the two marks, the later one as its end. */
KXDownload_Cut makeCut(int wnd, const QDate &day, const QTime &start, const QTime &end,
                       kxChannelData *channel, QList<_recfile_info_t> *records)
{
    // The marks may come in either order: start 10:00 and end 09:00 are swapped into a cut from
    // 09:00 to 10:00. Both get the same day, so a cut cannot run past midnight.
    QDateTime later(day, end);
    QDateTime earlier(day, start);
    if (later < earlier)
        std::swap(later, earlier);
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    KXDownload_Cut cut;
    cut.window = wnd;
    cut.endTime = Model_ServiceLocator::getDateTime(later.toString(format));
    cut.beginTime = Model_ServiceLocator::getDateTime(earlier.toString(format));
    cut.reserved = 0;
    cut.channel = channel;
    cut.recFiles = records;
    return cut;
}

} // namespace

void Widget_Playback::CreateClipConnection()
{
    m_pUi->m_pBtnClipVideo->setToolTip(LoadStringFromID(kTextClip));
    connect(m_pUi->m_pBtnClipVideo, &QAbstractButton::clicked, this, &Widget_Playback::onBtnClipVideoClicked);
    connect(m_pTimeCtrl, &Widget_Playback_TimeCtrl::ResetVideoClipRequest, this,
            &Widget_Playback::resetVideoClipRespone);
}

void Widget_Playback::setClipButton(bool clipMode)
{
    m_bClipMode = clipMode;
    m_pUi->m_pBtnClipVideo->setToolTip(LoadStringFromID(clipMode ? kTextSave : kTextClip));
    m_pUi->m_pBtnClipVideo->setBorderImage(
        ResFun::GetPngResUrlByName(QString::fromLatin1(clipMode ? "preview/SaveView" : "playback/Cut"), true),
        3, 48, 6, 0);
}

void Widget_Playback::onBtnClipVideoClicked()
{
    Widget_Playback_Video *current = m_pCurSelectedVideo;
    // Tested before the mode, so clip mode cannot be entered for a window without records.
    if (!current || m_pTimeCtrl->getAllRecFilesCount(current->getWndIndex()) <= 0)
        return;
    if (!m_bClipMode) {
        setClipButton(true);
        m_pTimeCtrl->setVideoClipModel(true);
        return;
    }
    QVector<KXDownload_Cut> cuts;
    const QDate day = m_pCalendar->getSelectDate();
    const QTime start = m_pTimeCtrl->getCutStartTime();
    const QTime end = m_pTimeCtrl->getCutEndTime();
    // SetScreenLayout gives the timeline 4 for layout 1 and 1 for other layouts. Without the 4,
    // the cut covers just the window selected on the timeline.
    if (m_pTimeCtrl->searchChlNum() != 4) {
        const int wnd = m_pTimeCtrl->GetCurSelWnd_();
        kxChannelData *channel = getVideoChannel(wnd);
        if (!channel)
            return;
        if (Model_ServiceLocator::getChFactoryType(channel) != 0) {
            message(kTextNotOwnDevice);
            return;
        }
        // Like the returns above, this one leaves clip mode on, so the marks can be moved and the
        // button clicked again.
        if (start == end) {
            message(kTextSameMarks);
            return;
        }
        cuts << makeCut(wnd, day, start, end, channel, m_pTimeCtrl->getAllRecFiles(wnd));
    } else {
        // A bit mask with bit n for window n: the value 5 (binary 101) takes windows 0 and 2. The
        // loop stops at 32 because the mask is an int.
        const int covered = m_pTimeCtrl->GetCutCheckCount();
        for (int wnd = 0; wnd < m_nWndCount && wnd < 32; ++wnd) {
            if (m_pTimeCtrl->getAllRecFilesCount(wnd) <= 0 || !(covered & (1 << wnd)))
                continue;
            kxChannelData *channel = getVideoChannel(wnd);
            if (!channel || start == end)
                continue;
            // One such channel cancels the whole download, including the cuts already collected
            // for earlier windows.
            if (Model_ServiceLocator::getChFactoryType(channel) != 0) {
                message(kTextNotOwnDevice);
                return;
            }
            cuts << makeCut(wnd, day, start, end, channel, m_pTimeCtrl->getAllRecFiles(wnd));
        }
    }
    downloadRecordByTime(cuts);
    setClipButton(false);
    m_pTimeCtrl->setVideoClipModel(false);
    m_pTimeCtrl->setVideoClipArgument();
}

void Widget_Playback::resetVideoClipRespone()
{
    setClipButton(false);
    m_pTimeCtrl->setVideoClipArgument();
}

void Widget_Playback::downloadRecordByTime(QVector<KXDownload_Cut> &cuts)
{
    auto *content = new Widget_Playback_DownloadRecord_Cut;
    for (KXDownload_Cut &cut : cuts)
        content->SetCutInfo(cut);
    // Counted after SetCutInfo, so an empty list opens no dialog. The content has no parent yet
    // and must be deleted by hand.
    if (content->cutCount() == 0) {
        delete content;
        return;
    }
    content->InitDownloadWnd();
    Dialog_Base frame(content, LoadStringFromID(kTextDownload));
    frame.exec();
}
