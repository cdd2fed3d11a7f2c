/*
 * Builds an options panel whose record types and streams come from combo boxes filled to suit the
 * logged-in device. Each record entry carries a kind number as its item data; getRecordType passes
 * the current one through GetRightRecordType to get the search mask. InitWindows starts from a
 * default list and then edits or replaces it according to the device's type and capabilities, with
 * setKinds replacing and ensureKind adjusting single entries. It also stores the capability
 * pointer that updateStreamRadio uses later to name the streams.
 */
#include "Widget_Playback_Optionl.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "devices/DeviceIteminfo.h"
#include "settings/KXAppSettings.h"
#include "devices/KXDevParamWrap.h"
#include "widgets/KXSwitchControl.h"
#include "widgets/KXXPComboBox.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"

namespace {

// The text given here is only a placeholder that InitWindows replaces; the object name is what
// lasts.
QLabel *makeLabel(const char *name, const char *text, QWidget *parent)
{
    auto *label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

Widget_Playback_Optionl::Widget_Playback_Optionl(QWidget *parent) : Widget_Playback_SearchConfig(parent)
{
    setObjectName(QStringLiteral("Widget_Playback_Optionl"));
    resize(240, 236);
    setWindowTitle(QStringLiteral("Frame"));
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout_3"));
    column->setSpacing(2);
    column->setContentsMargins(3, 3, 3, 3);
    auto *grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    column->addLayout(grid);

    auto *streams = new QVBoxLayout;
    m_pLabStream = makeLabel("m_pLabStream", "Strean type", this);
    m_pLabStream->setMinimumSize(125, 23);
    m_pComStreamType = new KXXPComboBox(this);
    m_pComStreamType->setObjectName(QStringLiteral("m_pComStreamType"));
    m_pComStreamType->setMinimumSize(125, 23);
    streams->addWidget(m_pLabStream);
    streams->addWidget(m_pComStreamType);
    grid->addLayout(streams, 0, 0);

    auto *records = new QVBoxLayout;
    m_pLabRecord = makeLabel("m_pLabRecord", "Record type", this);
    m_pLabRecord->setMinimumSize(125, 23);
    m_pComRecordType = new KXXPComboBox(this);
    m_pComRecordType->setObjectName(QStringLiteral("m_pComRecordType"));
    m_pComRecordType->setMinimumSize(125, 23);
    records->addWidget(m_pLabRecord);
    records->addWidget(m_pComRecordType);
    grid->addLayout(records, 1, 0);

    auto *times = new QGridLayout;
    m_pLabStartTime = makeLabel("m_pLabStartTime", "Start Time", this);
    m_pEditBeginTime = new QTimeEdit(this);
    m_pEditBeginTime->setObjectName(QStringLiteral("m_pEditBeginTime"));
    m_pEditBeginTime->setMinimumSize(80, 22);
    m_pLabEndTime = makeLabel("m_pLabEndTime", "End Time", this);
    m_pEditEndTime = new QTimeEdit(this);
    m_pEditEndTime->setObjectName(QStringLiteral("m_pEditEndTime"));
    m_pEditEndTime->setMinimumSize(80, 22);
    times->addWidget(m_pLabStartTime, 0, 0);
    times->addWidget(m_pEditBeginTime, 0, 1);
    times->addWidget(m_pLabEndTime, 1, 0);
    times->addWidget(m_pEditEndTime, 1, 1);
    grid->addLayout(times, 2, 0);

    auto *sync = new QHBoxLayout;
    m_SynchronousLab = makeLabel("m_SynchronousLab", "Synchronous Playback", this);
    m_pSynchronous = new KXSwitchControl(this);
    m_pSynchronous->setObjectName(QStringLiteral("m_pSynchronous"));
    m_pSynchronous->setMinimumHeight(20);
    m_pSynchronous->setMaximumHeight(25);
    sync->addWidget(m_SynchronousLab);
    sync->addWidget(m_pSynchronous);
    grid->addLayout(sync, 3, 0);

    setWindowFlags(Qt::Popup);
    InitWindows();
    CreateConnection();
}

// Reads the logged-in device once, at the time of the call. A later login shows up only if this
// runs again, which also cuts the stream list back to one entry and resets the times and the
// switch.
void Widget_Playback_Optionl::InitWindows()
{
    m_pLabStream->setText(LoadStringFromID(843));
    m_pLabRecord->setText(LoadStringFromID(844));
    m_pLabStartTime->setText(LoadStringFromID(798));
    m_pLabEndTime->setText(LoadStringFromID(799));
    m_SynchronousLab->setText(LoadStringFromID(842));
    m_pSynchronous->setImage(ResFun::GetPngResUrlByName(QStringLiteral("common/switch_off"), true),
                             ResFun::GetPngResUrlByName(QStringLiteral("common/switch_on"), true));

    m_pComStreamType->clear();
    m_pComStreamType->addItem(LoadStringFromID(845));
    m_pComStreamType->setCurrentIndex(0);

    for (QTimeEdit *edit : {m_pEditBeginTime, m_pEditEndTime})
        edit->setDisplayFormat(QStringLiteral("hh:mm"));
    m_pEditBeginTime->setTime(QTime(0, 0, 0));
    m_pEditEndTime->setTime(QTime(23, 59, 59));
    m_pSynchronous->setChecked(false, false);

    // Pairs of text number and kind. This list stays as it is when there is no device or it has no
    // capability object.
    setKinds({{14, 0}, {49, 1}, {1, 2}, {146, 3}, {847, 4}, {189, 18}, {846, 9}});

    DeviceIteminfo *device = Model_ServiceLocator::getDevForDevLogin();
    KXDevParamWrap *wrap = device ? device->m_pParamWrap : nullptr;
    if (wrap) {
        KXAppSettings *settings = Model_ServiceLocator::getSettings();
        const bool pemra = settings && settings->flag(KXAppSettings::customerPemra);
        if (pemra && device->m_nDevType == 3) {
            if (wrap->m_bModel3120101) {
                setKinds({{14, 0}, {146, 3}});
            } else {
                // Here text 1 carries kind 4 and text 847 kind 2, the reverse of the default list.
                // The ensureKind calls for kinds 2 and 4 below do not touch this, as they run only
                // for device types 0 and 6.
                setKinds({{14, 0}, {49, 1}, {1, 4}, {146, 3}, {847, 2}});
                // Adding kind 18 here places it before kind 9, which may be appended below. The
                // later ensureKind(18) then finds it and adds no second entry.
                if (wrap->isSupportPir())
                    m_pComRecordType->addItem(LoadStringFromID(189), 18);
            }
        }
        // These run for every device type, so even the two-entry list above can gain kinds 9 and
        // 18.
        ensureKind(9, 846, wrap->isSupportIntelAnalysis());
        ensureKind(18, 189, wrap->isSupportPir());
        if (device->m_nDevType == 0 || device->m_nDevType == 6) {
            ensureKind(2, 1, wrap->m_bHasAlarmIn);
            ensureKind(4, 847, wrap->m_bHasAlarmIn);
        }
        // The two replacements come last because setKinds drops everything before it; placed
        // earlier, their lists would be changed again by ensureKind. If both conditions hold, the
        // wireless list wins.
        if (wrap->m_bModel2120105)
            setKinds({{14, 0}, {49, 1}, {146, 3}});
        if (wrap->isWirelessDev())
            setKinds({{133, 1}, {146, 3}});
    }
    // Stored even when null, so that a repeated call does not keep the pointer of an earlier
    // device.
    m_pParamWrap = wrap;
}

void Widget_Playback_Optionl::setKinds(std::initializer_list<std::pair<int, int>> items)
{
    m_pComRecordType->clear();
    for (const auto &item : items)
        m_pComRecordType->addItem(LoadStringFromID(item.first), item.second);
}

// findData gives -1 when no entry has this kind. Testing for it first makes repeated calls
// harmless: a wanted kind is never added twice and a missing one is not removed.
void Widget_Playback_Optionl::ensureKind(int kind, int textId, bool wanted)
{
    const int at = m_pComRecordType->findData(kind);
    if (at < 0 && wanted)
        m_pComRecordType->addItem(LoadStringFromID(textId), kind);
    else if (at >= 0 && !wanted)
        m_pComRecordType->removeItem(at);
}

void Widget_Playback_Optionl::CreateConnection()
{
    connect(m_pSynchronous, &KXSwitchControl::checkedChanged, this,
            &Widget_Playback_SearchConfig::changeRemotePlayBackWay);
}

// Acts only while the list has its single starting entry, so further calls change nothing. Both
// branches leave the sub stream at index 1, the position getStreamType tests; in the HD/SD case
// that is SD.
void Widget_Playback_Optionl::updateStreamRadio()
{
    KXAppSettings *settings = Model_ServiceLocator::getSettings();
    if (m_pComStreamType->count() != 1 || !settings || !settings->flag(KXAppSettings::playbackStreamChoice))
        return;
    if (m_pParamWrap && m_pParamWrap->isUseHDAndSD()) {
        m_pComStreamType->clear();
        m_pComStreamType->addItems({QStringLiteral("HD"), QStringLiteral("SD")});
    } else {
        m_pComStreamType->addItem(LoadStringFromID(275));
    }
}

void Widget_Playback_Optionl::setRemotePlayWay(bool on)
{
    m_pSynchronous->setChecked(on, false);
}

// Kinds 5 and 6 share one bit, so from kind 7 on the shift restarts at 0x20 instead of following
// kind - 1. Kind 3 gives 1 << 2 = 0x4, kind 9 gives 0x20 << 2 = 0x80 and kind 18 gives 0x20 << 11
// = 0x10000.
quint64 Widget_Playback_Optionl::GetRightRecordType(quint64 kind)
{
    if (kind == 0)
        return kAllTypes;
    if (kind >= 1 && kind <= 4)
        return quint64(1) << (kind - 1);
    if (kind == 5 || kind == 6)
        return 0x10;
    if (kind >= 7 && kind <= 18)
        return quint64(0x20) << (kind - 7);
    if (kind == 19)
        return 0x7FFFFFFF;
    return 0;
}

// True returns 0 without reading the list, which differs from choosing kind 0, where the result is
// kAllTypes. A combo box with no current entry has invalid data and also gives 0.
quint64 Widget_Playback_Optionl::getRecordType(bool all)
{
    if (all)
        return 0;
    const QVariant kind = m_pComRecordType->currentData();
    return kind.isValid() ? GetRightRecordType(kind.toULongLong()) : 0;
}

QString Widget_Playback_Optionl::getEndTime()
{
    return m_pEditEndTime->time().toString(QStringLiteral("hh:mm:ss"));
}

QString Widget_Playback_Optionl::getStartTime()
{
    return m_pEditBeginTime->time().toString(QStringLiteral("hh:mm:ss"));
}

// Goes by position, not by text, so it works for both pairs of names. With no current entry the
// index is -1 and the answer is the main stream.
QString Widget_Playback_Optionl::getStreamType()
{
    return m_pComStreamType->currentIndex() == 1 ? QStringLiteral("sub stream")
                                                 : QStringLiteral("main stream");
}
