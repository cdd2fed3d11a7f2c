/*
 * Builds a pop-up panel of search options and turns its state into a record-type bit mask, a start
 * and end time and a stream name. One table drives the type boxes: the row number links a table
 * entry to its box in m_boxes, and row 0 is the header that stands for all types. The header's
 * checkAll signal runs CheckAll, a type box's checked signal runs UpdateCheckBox, and
 * getRecordType reads the outcome. The constructor makes the widgets first, then runs InitWindows
 * for texts and start values, and CreateConnection last.
 */
#include "Widget_Playback_Option.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettings.h"
#include "widgets/KXSwitchControl.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/ResFun.h"
#include "Widget_Playback_CheckBox.h"

namespace {

struct TypeRow
{
    const char *objectName;
    int textId; ///< 0: the fixed label below
    const char *label;
    QColor swatch;
    quint64 value; ///< 0 for the header
    // False hides the box in InitWindows but leaves it in m_boxes, so CheckAll and getRecordType
    // still cover the row.
    bool shown;
};

// Position matters: InitWindows picks rows 1 to 7 by number for m_typeBoxes, so a new shown row
// must be added there too, or the header's state will not count it. Values are masks that may
// overlap: the last row's 0x47270 already holds the 0x10, 0x20 and 0x40 of the three rows above
// it.
const TypeRow kRows[] = {
    {"m_pChkAllWidget", 14, nullptr, QColor(16, 170, 16), 0, true},
    {"m_pChkNormalWidget", 159, nullptr, QColor(0, 255, 0), 0x1, true},
    {"m_pChkIOWidget", 114, nullptr, QColor(0, 102, 178), 0x8, true},
    {"m_pChkMotionWidget", 146, nullptr, QColor(255, 255, 0), 0x4, true},
    {"m_pChkAlarmWidget", 1, nullptr, QColor(255, 0, 0), 0x2, true},
    {"m_pChkSmartWidget", 110, nullptr, QColor(50, 160, 225), 0x80, true},
    {"m_pChkPIRWidget", 189, nullptr, QColor(158, 51, 255), 0x10000, true},
    {"m_pChkManualWidget", 133, nullptr, QColor(0, 255, 0), 0x40000, true},
    {"m_pChkSensorWidget", 233, nullptr, QColor(177, 0, 0), 0x100, false},
    {"m_pChkPeaWidget", 0, "In-PEA", QColor(0, 102, 178), 0x10, false},
    {"m_pChkAvdWidget", 0, "In-AVD", QColor(0, 102, 178), 0x20, false},
    {"m_pChkOscWidget", 0, "In-OSC", QColor(0, 102, 178), 0x40, false},
    {"m_pChkInAllWidget", 0, "In-ALL", QColor(0, 102, 178), 0x47270, false},
};
constexpr int kRowCount = int(sizeof(kRows) / sizeof(kRows[0]));

} // namespace

Widget_Playback_Option::Widget_Playback_Option(QWidget *parent) : Widget_Playback_SearchConfig(parent)
{
    setObjectName(QStringLiteral("Widget_Playback_Option"));
    resize(260, 408);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    setWindowTitle(QStringLiteral("Frame"));
    auto *column = new QVBoxLayout(this);

    auto *streams = new QHBoxLayout;
    m_pCbMainStreamType = new QRadioButton(QStringLiteral("MainStream"), this);
    m_pCbMainStreamType->setObjectName(QStringLiteral("m_pCbMainStreamType"));
    m_pCbSubStreamType = new QRadioButton(QStringLiteral("subStream"), this);
    m_pCbSubStreamType->setObjectName(QStringLiteral("m_pCbSubStreamType"));
    streams->addWidget(m_pCbMainStreamType);
    streams->addWidget(m_pCbSubStreamType);
    column->addLayout(streams);

    m_pSearchConfigGroupBox = new QGroupBox(this);
    auto *grid = new QGridLayout(m_pSearchConfigGroupBox);
    grid->setSpacing(2);
    grid->setContentsMargins(3, 5, 3, 3);
    // Boxes are appended in table order, which gives m_boxes exactly kRowCount entries; later
    // loops index it by row without a bounds check.
    for (int row = 0; row < kRowCount; ++row) {
        auto *box = new Widget_Playback_CheckBox(m_pSearchConfigGroupBox);
        box->setObjectName(QString::fromLatin1(kRows[row].objectName));
        grid->addWidget(box, row, 0);
        m_boxes.append(box);
    }
    column->addWidget(m_pSearchConfigGroupBox);

    auto *times = new QGridLayout;
    m_pLabBegin = new QLabel(QStringLiteral("Start Time"), this);
    m_pLabBegin->setObjectName(QStringLiteral("label"));
    m_pEditBeginTime = new QTimeEdit(this);
    m_pEditBeginTime->setObjectName(QStringLiteral("m_pEditBeginTime"));
    m_pEditBeginTime->setMinimumSize(80, 22);
    m_pLabEnd = new QLabel(QStringLiteral("End Time"), this);
    m_pLabEnd->setObjectName(QStringLiteral("label_2"));
    m_pEditEndTime = new QTimeEdit(this);
    m_pEditEndTime->setObjectName(QStringLiteral("m_pEditEndTime"));
    m_pEditEndTime->setMinimumSize(80, 22);
    times->addWidget(m_pLabBegin, 0, 0);
    times->addWidget(m_pEditBeginTime, 0, 1);
    times->addWidget(m_pLabEnd, 1, 0);
    times->addWidget(m_pEditEndTime, 1, 1);
    column->addLayout(times);

    auto *sync = new QHBoxLayout;
    m_SynchronousLab = new QLabel(QStringLiteral("Synchronous Playback"), this);
    m_SynchronousLab->setObjectName(QStringLiteral("m_SynchronousLab"));
    m_pSynchronous = new KXSwitchControl(this);
    m_pSynchronous->setObjectName(QStringLiteral("m_pSynchronous"));
    m_pSynchronous->setMinimumHeight(20);
    m_pSynchronous->setMaximumHeight(25);
    sync->addWidget(m_SynchronousLab);
    sync->addWidget(m_pSynchronous);
    column->addLayout(sync);
    column->addStretch();

    setWindowFlags(Qt::Popup);
    // Both calls are virtual, but from a constructor they run this class's versions, even if a
    // subclass overrides them. They need every widget above to exist.
    InitWindows();
    CreateConnection();
}

void Widget_Playback_Option::InitWindows()
{
    m_pCbMainStreamType->setText(LoadStringFromID(839));
    m_pCbSubStreamType->setText(LoadStringFromID(840));
    m_pLabBegin->setText(LoadStringFromID(798));
    m_pLabEnd->setText(LoadStringFromID(799));
    m_SynchronousLab->setText(LoadStringFromID(842));
    m_pSynchronous->setImage(ResFun::GetPngResUrlByName(QStringLiteral("common/switch_off"), true),
                             ResFun::GetPngResUrlByName(QStringLiteral("common/switch_on"), true));
    m_pSearchConfigGroupBox->setObjectName(QStringLiteral("Widget_Playback_SearchConfig_"));
    m_pSearchConfigGroupBox->setTitle(LoadStringFromID(841));
    // While this button is hidden, getStreamType answers "main stream" whatever its check state;
    // updateStreamRadio is what brings it back.
    m_pCbSubStreamType->hide();
    for (int row = 0; row < kRowCount; ++row) {
        const TypeRow &spec = kRows[row];
        const QString text = spec.textId ? LoadStringFromID(spec.textId) : QString::fromLatin1(spec.label);
        m_boxes[row]->OnInitDlg(text, spec.swatch, row == 0);
    }
    for (QTimeEdit *edit : {m_pEditBeginTime, m_pEditEndTime})
        edit->setDisplayFormat(QStringLiteral("hh:mm"));
    m_pEditBeginTime->setTime(QTime(0, 0, 0));
    // The field displays hh:mm, yet its time keeps the seconds, so an untouched field makes
    // getEndTime return 23:59:59 and the last minute of the day is covered.
    m_pEditEndTime->setTime(QTime(23, 59, 59));
    m_pSynchronous->setChecked(false, false);
    m_pCbMainStreamType->setChecked(true);
    for (Widget_Playback_CheckBox *box : m_boxes)
        box->setChecked(true);
    // The boxes that decide the header's state. UpdateCheckBox only counts them, so row 7 standing
    // before row 6 has no effect.
    m_typeBoxes = {m_boxes[1], m_boxes[2], m_boxes[3], m_boxes[4], m_boxes[5], m_boxes[7], m_boxes[6]};
    for (int row = 0; row < kRowCount; ++row)
        if (!kRows[row].shown)
            m_boxes[row]->hide();
}

// Runs after InitWindows so that the start values set there reach none of these slots. Call it
// once: a second call would connect each signal again and run its slot twice.
void Widget_Playback_Option::CreateConnection()
{
    connect(m_boxes[0], &Widget_Playback_CheckBox::checkAll, this, &Widget_Playback_Option::CheckAll);
    for (int row = 1; row < kRowCount; ++row)
        connect(m_boxes[row], &Widget_Playback_CheckBox::checked, this,
                &Widget_Playback_Option::UpdateCheckBox);
    connect(m_pSynchronous, &KXSwitchControl::checkedChanged, this,
            &Widget_Playback_SearchConfig::changeRemotePlayBackWay);
}

// Only ever shows the button; once shown, it stays even if the setting is later cleared.
// isVisibleTo ignores whether the pop-up itself is open, whereas isVisible would be false for a
// child of a closed one.
void Widget_Playback_Option::updateStreamRadio()
{
    KXAppSettings *settings = Model_ServiceLocator::getSettings();
    if (!m_pCbSubStreamType->isVisibleTo(this) && settings &&
        settings->flag(KXAppSettings::playbackStreamChoice))
        m_pCbSubStreamType->show();
}

void Widget_Playback_Option::setRemotePlayWay(bool on)
{
    m_pSynchronous->setChecked(on, false);
}

// Combines the masks with OR, so a bit present in several rows counts once. With the header and
// the other boxes off, Normal and Motion give 0x1 | 0x4 = 0x5. Visibility is not tested, and the
// argument is ignored.
quint64 Widget_Playback_Option::getRecordType(bool)
{
    quint64 value = m_boxes[0]->isChecked() ? kAllTypes : 0;
    for (int row = 1; row < kRowCount; ++row)
        if (m_boxes[row]->isChecked())
            value |= kRows[row].value;
    return value;
}

QString Widget_Playback_Option::getEndTime()
{
    return m_pEditEndTime->time().toString(QStringLiteral("hh:mm:ss"));
}

QString Widget_Playback_Option::getStartTime()
{
    return m_pEditBeginTime->time().toString(QStringLiteral("hh:mm:ss"));
}

QString Widget_Playback_Option::getStreamType()
{
    const bool sub = m_pCbSubStreamType->isVisibleTo(this) && m_pCbSubStreamType->isChecked();
    return sub ? QStringLiteral("sub stream") : QStringLiteral("main stream");
}

// Starts at row 1 because the header is the sender and already has its new state.
void Widget_Playback_Option::CheckAll(bool on)
{
    for (int row = 1; row < kRowCount; ++row)
        m_boxes[row]->setChecked(on);
}

// Takes the state from the boxes, not from the argument. With seven shown, clearing one leaves 6
// of 7 and a partly checked header; 0 of 7 unchecks it. If no box were shown, 0 == 0 would give
// Checked.
void Widget_Playback_Option::UpdateCheckBox(bool)
{
    int shown = 0;
    int checked = 0;
    for (Widget_Playback_CheckBox *box : m_typeBoxes) {
        if (!box->isVisibleTo(this))
            continue;
        ++shown;
        if (box->isChecked())
            ++checked;
    }
    const Qt::CheckState state = checked == shown ? Qt::Checked
                                 : checked        ? Qt::PartiallyChecked
                                                  : Qt::Unchecked;
    m_boxes[0]->setCheckedStatus(state);
}

bool Widget_Playback_Option::event(QEvent *event)
{
    return Widget_Playback_SearchConfig::event(event);
}
