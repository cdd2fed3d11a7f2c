/*
 * Shows and edits the file settings: record type and size, storage paths, the disk space alarm and
 * the alarm sounds. The constructor creates the widgets, loads the saved values into them and only
 * then connects the signals, so loading does not set off the slots. From then on the controls hold
 * the state: the getters read them when the page saves, and setDefault overwrites them without
 * saving. The disk threshold ties several methods together, as typing gives hints, unticking the
 * alarm repairs a bad number, and the page checks it again before storing. The login type and the
 * device kind decide which rows are visible.
 */
#include "Widget_Config_File.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSound>
#include <QToolTip>
#include <QVBoxLayout>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettingItemBase.h"
#include "settings/KXAppSettings.h"
#include "settings/KXSharedSettings.h"
#include "widgets/KxFileComboBox.h"
#include "widgets/ResFun.h"
#include "Widget_Config_General.h"

namespace {

// InitWindows asks this once, so a login type that changes later does not rearrange an existing
// tab.
bool accountMode()
{
    return KXAppSettings::loginType() == 0;
}

// Returns the object it was given, so creating and naming fit in one expression. It works for
// layouts as well as widgets, as both are QObjects.
template <class W> W *named(W *widget, const char *objectName)
{
    widget->setObjectName(QLatin1String(objectName));
    return widget;
}

// Selects by stored data, not by position. For a value that no entry has, findData gives -1 and
// the box ends up with no selection; currentNumber then reports 0. A saved size of 7, for example,
// selects nothing, and the next save writes 0.
void selectData(QComboBox *box, int value)
{
    box->setCurrentIndex(box->findData(value));
}

int currentNumber(const QComboBox *box)
{
    return box->currentIndex() >= 0 ? box->currentData().toInt() : 0;
}

// The threshold as typed: ok false when it is not a decimal number.
int threshold(const QLineEdit *edit, bool *ok)
{
    // Base 10 is fixed, so "010" reads as 10 and "0x10" fails. A number too large for int fails
    // too, while "-5" is accepted and has to be caught by the comparison with the minimum.
    return edit->text().toInt(ok, 10);
}

} // namespace

void Ui_Widget_Config_File::setupUi(QWidget *tab)
{
    tab->setObjectName(QStringLiteral("Widget_Config_File"));
    tab->resize(646, 448);
    auto *outer = named(new QGridLayout(tab), "gridLayout_6");
    auto *groups = named(new QGridLayout(), "gridLayout_4");
    outer->addLayout(groups, 0, 0);

    groupBox = named(new QGroupBox(QStringLiteral("File Setting"), tab), "groupBox");
    auto *fileColumn = named(new QVBoxLayout(groupBox), "verticalLayout_7");
    auto *choices = named(new QGridLayout(), "gridLayout_5");
    const auto label = [](QWidget *parent, const char *objectName, const char *text, bool sized = true) {
        auto *l = named(new QLabel(QLatin1String(text), parent), objectName);
        if (sized)
            l->setMinimumSize(125, 23);
        return l;
    };
    LanguageLab = label(groupBox, "LanguageLab", "Language:");
    RecordType = label(groupBox, "RecordType", "File Type:");
    CaptureType = label(groupBox, "CaptureType", "Capture Type", false);
    RecordType_3 = label(groupBox, "RecordType_3", "Max File Size:");
    languagecomboBox = named(new KXXPComboBox(groupBox), "languagecomboBox");
    RecordTypeCombox = named(new KXXPComboBox(groupBox), "RecordTypeCombox");
    CaptureTypeComboBox = named(new QComboBox(groupBox), "CaptureTypeComboBox");
    RecordSizeCombox = named(new KXXPComboBox(groupBox), "RecordSizeCombox");
    auto *labels = named(new QVBoxLayout(), "verticalLayout_5");
    auto *boxes = named(new QVBoxLayout(), "verticalLayout_6");
    // Labels and boxes go into two separate columns, so only the same order keeps a label beside
    // its box. Hide or show both halves of a pair together, or the rows below move out of line.
    const QList<QPair<QLabel *, QComboBox *>> rows = {{LanguageLab, languagecomboBox},
                                                      {RecordType, RecordTypeCombox},
                                                      {CaptureType, CaptureTypeComboBox},
                                                      {RecordType_3, RecordSizeCombox}};
    for (const auto &row : rows) {
        labels->addWidget(row.first);
        row.second->setMinimumSize(125, 25);
        boxes->addWidget(row.second);
    }
    choices->addLayout(labels, 0, 0);
    choices->addLayout(boxes, 0, 1);
    fileColumn->addLayout(choices);
    m_DiskFrame = named(new QFrame(groupBox), "m_DiskFrame");
    m_DiskFrame->setFrameShape(QFrame::StyledPanel);
    m_DiskFrame->setFrameShadow(QFrame::Raised);
    auto *diskColumn = named(new QVBoxLayout(m_DiskFrame), "verticalLayout_8");
    auto *diskRow = named(new QHBoxLayout(), "horizontalLayout");
    diskRow->setContentsMargins(0, 6, 0, 0);
    m_DiskFreecheckBox =
        named(new QCheckBox(QStringLiteral("Alarm when disk space is less than"), m_DiskFrame), "m_DiskFreecheckBox");
    m_DiskFreecheckBox->setMinimumSize(230, 25);
    m_DiskFreecheckBox->setFixedHeight(25);
    lineEdit = named(new QLineEdit(QStringLiteral("500"), m_DiskFrame), "lineEdit");
    lineEdit->setFixedSize(40, 25);
    // The lambda above hides the member with the same name, so the member has to be reached
    // through this.
    this->label = named(new QLabel(QStringLiteral("MB"), m_DiskFrame), "label");
    this->label->setMinimumSize(20, 25);
    this->label->setMaximumSize(40, 25);
    diskRow->addWidget(m_DiskFreecheckBox);
    diskRow->addWidget(lineEdit);
    diskRow->addWidget(this->label);
    diskRow->addStretch();
    diskColumn->addLayout(diskRow);
    fileColumn->addWidget(m_DiskFrame);
    groups->addWidget(groupBox, 0, 0);

    groupBox_filePath = named(new QGroupBox(QStringLiteral("File Path"), tab), "groupBox_filePath");
    auto *pathColumn = named(new QVBoxLayout(groupBox_filePath), "verticalLayout_3");
    auto *pathGrid = named(new QGridLayout(), "gridLayout_2");
    picturelabel = label(groupBox_filePath, "picturelabel", "Path of Saved Pictures:");
    videolabel = label(groupBox_filePath, "videolabel", "Path of Saved videos:");
    configfilepictureBox = named(new KxFileComboBox(groupBox_filePath), "configfilepictureBox");
    configfilevideoBox = named(new KxFileComboBox(groupBox_filePath), "configfilevideoBox");
    configfilepictureBox->setMinimumSize(400, 25);
    configfilevideoBox->setMinimumSize(400, 25);
    pathGrid->addWidget(picturelabel, 0, 0);
    pathGrid->addWidget(configfilepictureBox, 0, 1);
    pathGrid->addWidget(videolabel, 1, 0);
    pathGrid->addWidget(configfilevideoBox, 1, 1);
    pathColumn->addLayout(pathGrid);
    groups->addWidget(groupBox_filePath, 1, 0);

    groupBox_alarmsound = named(new QGroupBox(QStringLiteral("Alarm Sound"), tab), "groupBox_alarmsound");
    auto *soundGrid = named(new QGridLayout(groupBox_alarmsound), "gridLayout_3");
    // The label, box and button pointers are taken by reference, so each call creates one grid row
    // and also sets the three members that belong to it.
    const auto soundRow = [&](int row, QLabel *&lab, const char *labName, const char *text, KxFileComboBox *&box,
                              const char *boxName, QPushButton *&button, const char *buttonName) {
        lab = label(groupBox_alarmsound, labName, text);
        box = named(new KxFileComboBox(groupBox_alarmsound), boxName);
        box->setMinimumSize(400, 25);
        button = named(new QPushButton(groupBox_alarmsound), buttonName);
        button->setFixedSize(30, 25);
        button->setStyleSheet(QString());
        soundGrid->addWidget(lab, row, 0);
        soundGrid->addWidget(box, row, 1);
        soundGrid->addWidget(button, row, 2);
    };
    soundRow(0, m_pLabAlarm, "m_pLabAlarm", "Alarm Input:", configsoundAlarm, "configsoundAlarm", hornButton_Alarm,
             "hornButton_Alarm");
    soundRow(1, m_pLabVideo, "m_pLabVideo", "Video Exception:", configsoundvideo, "configsoundvideo",
             hornButton_Video, "hornButton_Video");
    soundRow(2, m_pLabMotion, "m_pLabMotion", "Motion Detection:", configsoundMotion, "configsoundMotion",
             hornButton_Motion, "hornButton_Motion");
    groups->addWidget(groupBox_alarmsound, 2, 0);
    // Row 3 is empty and takes all spare height, which keeps the three groups in rows 0 to 2
    // together at the top.
    groups->setRowStretch(3, 1);
}

// The order matters. InitWindows needs the widgets, and connecting earlier would let the loading
// of values run the slots, which tick the alarm box and can rewrite the threshold.
Widget_Config_File::Widget_Config_File(const KXLoginDeviceKind &device, QWidget *parent) : QWidget(parent)
{
    m_ui.setupUi(this);
    InitWindows(device);
    CreateConnection();
}

Widget_Config_File::~Widget_Config_File() = default;

void Widget_Config_File::InitWindows(const KXLoginDeviceKind &device)
{
    // The settings object must exist before this tab is built, as it is used right away. The
    // pointer is kept because setDefault needs it later.
    m_settings = KXAppSettings::instance();
    const bool account = accountMode();
    const bool pemra = m_settings->flag(KXAppSettings::customerPemra);
    m_ui.groupBox->setTitle(LoadStringFromID(888));
    m_ui.groupBox_filePath->setTitle(LoadStringFromID(889));
    m_ui.groupBox_alarmsound->setTitle(LoadStringFromID(890));
    m_ui.LanguageLab->setText(LoadStringFromID(891));
    m_ui.RecordType_3->setText(LoadStringFromID(892));
    m_ui.m_pLabAlarm->setText(LoadStringFromID(893));
    m_ui.m_pLabVideo->setText(LoadStringFromID(894));
    m_ui.m_pLabMotion->setText(LoadStringFromID(895));
    m_ui.label->setText(tr("MB"));
    m_ui.videolabel->setText(LoadStringFromID(896));
    m_ui.m_DiskFreecheckBox->setText(LoadStringFromID(13));
    m_ui.picturelabel->setText(LoadStringFromID(897));
    m_ui.RecordType->setText(LoadStringFromID(87));
    m_ui.CaptureType->hide();
    m_ui.CaptureTypeComboBox->hide();

    if (!pemra) {
        m_ui.RecordTypeCombox->addItem(QStringLiteral("rf"), 0);
        m_ui.RecordTypeCombox->addItem(QStringLiteral("AVI"), 1);
        m_ui.RecordTypeCombox->addItem(QStringLiteral("mp4"), 2);
    } else if (!account) {
        if (device.ipCamera || device.wireless) {
            m_ui.m_pLabVideo->hide();
            m_ui.configsoundvideo->hide();
            m_ui.hornButton_Video->hide();
        }
        m_ui.RecordTypeCombox->addItem(QStringLiteral("QZ"), 0);
        // The data number is what gets saved, not the position. On a wireless device AVI is left
        // out, so mp4 sits at position 1 but still carries 2; a saved 2 therefore finds mp4 in
        // either list.
        if (!device.wireless)
            m_ui.RecordTypeCombox->addItem(QStringLiteral("AVI"), 1);
        m_ui.RecordTypeCombox->addItem(QStringLiteral("mp4"), 2);
    }

    // The box is filled although it is hidden, because saving still reads the capture type from
    // it.
    m_ui.CaptureTypeComboBox->addItem(QStringLiteral("JPG"), 0);
    m_ui.CaptureTypeComboBox->addItem(QStringLiteral("BMP"), 1);
    m_ui.CaptureTypeComboBox->addItem(QStringLiteral("PNG"), 2);
    const int capture = m_ui.CaptureTypeComboBox->findData(m_settings->m_fileCaptureType.intValue());
    // An unknown saved number falls back to position 2: a saved 7 gives -1 from findData, and PNG
    // is selected.
    m_ui.CaptureTypeComboBox->setCurrentIndex(capture >= 0 ? capture : 2);
    if (account) {
        m_ui.CaptureType->hide();
        m_ui.CaptureTypeComboBox->hide();
        if (KXSharedSettings *shared = KXAppSettingItemBase::settings())
            shared->setValue(m_settings->m_fileCaptureType.key(), 2);
    }
    // The stored number is the position, not the size: 0 stands for "1G" and 3 for "4G".
    const char *const sizes[] = {"1G", "2G", "3G", "4G"};
    for (int i = 0; i < 4; ++i)
        m_ui.RecordSizeCombox->addItem(QLatin1String(sizes[i]), i);
    selectData(m_ui.RecordTypeCombox, m_settings->m_fileRecordType.intValue());
    selectData(m_ui.RecordSizeCombox, m_settings->m_fileMaxSize.intValue());

    // The first entry added to an empty combo box becomes the current one, so the path getters
    // return these paths without a further selection.
    m_ui.configfilevideoBox->addItem(m_settings->getRecordPath());
    m_ui.configfilepictureBox->addItem(m_settings->getCapturePath());
    // Called by hand because no signal is connected yet. It sets the tooltips but also ticks the
    // alarm box, so the saved state of that box has to be loaded afterwards, as happens below.
    doComboBoxTextChanged();
    m_ui.configfilevideoBox->setTitle(LoadStringFromID(232));
    m_ui.configfilevideoBox->setFileMode(QFileDialog::Directory);
    m_ui.configfilevideoBox->setFileOption(QFileDialog::ShowDirsOnly);
    m_ui.configfilevideoBox->setCurrentDir(m_settings->m_fileVideo.toString());
    m_ui.configfilepictureBox->setTitle(LoadStringFromID(231));
    m_ui.configfilepictureBox->setFileMode(QFileDialog::Directory);
    m_ui.configfilepictureBox->setFileOption(QFileDialog::ShowDirsOnly);
    m_ui.configfilepictureBox->setCurrentDir(m_settings->m_filePicture.toString());

    const bool diskAlarm = m_settings->m_fileIsSetDiskFree.boolValue();
    m_ui.m_DiskFreecheckBox->setChecked(diskAlarm);
    m_ui.lineEdit->setText(QString::number(m_settings->m_fileDiskFree.intValue()));
    // StateChangeRes is not connected yet, so the edit has to be matched to the checkbox here.
    m_ui.lineEdit->setEnabled(diskAlarm);

    for (QPushButton *button : {m_ui.hornButton_Alarm, m_ui.hornButton_Video, m_ui.hornButton_Motion}) {
        button->setIcon(QIcon(ResFun::GetPngResUrlByName(QStringLiteral("home/controlPanel/Config_volume"), true)));
        button->setIconSize(QSize(18, 18));
        // Replaces the three separate names from setupUi with one shared name, so these buttons
        // can only be told apart by their pointers.
        button->setObjectName(QStringLiteral("tablebtn"));
    }
    struct Sound
    {
        KxFileComboBox *box;
        int title;
        const KXAppSettingItem &item;
    };
    const Sound sounds[] = {{m_ui.configsoundMotion, 167, m_settings->m_soundMotionDetection},
                            {m_ui.configsoundvideo, 170, m_settings->m_soundVideoException},
                            {m_ui.configsoundAlarm, 162, m_settings->m_soundAlarmInput}};
    for (const Sound &sound : sounds) {
        sound.box->setTitle(LoadStringFromID(sound.title));
        sound.box->setFileMode(QFileDialog::ExistingFile);
        sound.box->setNameFilter(tr("Audio File(*.wav)"));
        // With no saved file the setting's default is used. The file becomes entry 0, which is
        // where playSound and the sound getters look for it.
        QString file = sound.item.toString();
        if (file.isEmpty())
            file = sound.item.defaultValue().toString();
        sound.box->addItem(file);
        sound.box->setToolTip(file);
    }

    m_ui.LanguageLab->hide();
    m_ui.languagecomboBox->hide();
    if (!account) {
        // Hiding the frame also makes isDiskFreeAlarmEditable return false, so in device login the
        // page does not reject a save because of the threshold.
        m_ui.m_DiskFrame->hide();
        m_ui.LanguageLab->show();
        m_ui.languagecomboBox->show();
    }
    // The list is filled in both login modes, although the box is visible only in device login;
    // with an account the language is saved from the general tab.
    Widget_Config_General::fillLanguages(m_ui.languagecomboBox, m_settings->m_languageMask.uintValue(),
                                         m_settings->m_languageCurrent.uintValue());
}

void Widget_Config_File::CreateConnection()
{
    connect(m_ui.configfilevideoBox, &KxFileComboBox::currentTextChanged, this,
            &Widget_Config_File::doComboBoxTextChanged);
    connect(m_ui.configfilepictureBox, &KxFileComboBox::currentTextChanged, this,
            &Widget_Config_File::doComboBoxTextChanged);
    // textEdited reports typing only. Numbers set from code with setText do not come through here
    // and raise no hint.
    connect(m_ui.lineEdit, &QLineEdit::textEdited, this, &Widget_Config_File::dotextEditedResponse);
    connect(m_ui.m_DiskFreecheckBox, &QCheckBox::stateChanged, this, &Widget_Config_File::StateChangeRes);
    connect(m_ui.hornButton_Video, &QPushButton::clicked, this, [this] { playSound(m_ui.configsoundvideo); });
    connect(m_ui.hornButton_Alarm, &QPushButton::clicked, this, [this] { playSound(m_ui.configsoundAlarm); });
    connect(m_ui.hornButton_Motion, &QPushButton::clicked, this, [this] { playSound(m_ui.configsoundMotion); });
    connect(m_ui.languagecomboBox, &QComboBox::currentTextChanged, this, &Widget_Config_File::Languageboxtip);
}

// The reference parameter is passed on, so the language code can come back through it next to the
// returned number.
quint32 Widget_Config_File::language(QString &code) const
{
    return Widget_Config_General::selectedLanguage(m_ui.languagecomboBox, code);
}

QString Widget_Config_File::videoPath() const { return m_ui.configfilevideoBox->currentText(); }
QString Widget_Config_File::picturePath() const { return m_ui.configfilepictureBox->currentText(); }
QString Widget_Config_File::reportPath() const { return QString(); }
// The number getters return the data of the chosen entry, or 0 when nothing is selected.
int Widget_Config_File::RecordType() const { return currentNumber(m_ui.RecordTypeCombox); }
int Widget_Config_File::RecordSize() const { return currentNumber(m_ui.RecordSizeCombox); }
int Widget_Config_File::CaptureType() const { return currentNumber(m_ui.CaptureTypeComboBox); }
bool Widget_Config_File::isSetDiskFreeAlarm() const { return m_ui.m_DiskFreecheckBox->checkState() == Qt::Checked; }
// The sound getters read entry 0, not the current text, and playSound does the same, so the file
// heard is the file that is saved.
QString Widget_Config_File::alarmInputSound() const { return m_ui.configsoundAlarm->itemText(0); }
QString Widget_Config_File::videoExceptionSound() const { return m_ui.configsoundvideo->itemText(0); }
QString Widget_Config_File::motionDetectionSound() const { return m_ui.configsoundMotion->itemText(0); }

// Text that is not a number gives 0, so "12a" and an empty field are treated alike by the caller's
// check.
int Widget_Config_File::diskFreeAlarm() const
{
    bool ok = false;
    const int value = threshold(m_ui.lineEdit, &ok);
    return ok ? value : 0;
}

// isVisibleTo looks only at hiding between the edit and this tab. The answer therefore stays true
// while another tab is in front, and Save checks the threshold from there as well.
bool Widget_Config_File::isDiskFreeAlarmEditable() const
{
    return m_ui.lineEdit->isVisibleTo(this) && m_ui.lineEdit->isEnabled();
}

// Besides putting the minimum into the field, this moves the focus there and shows the hint that
// explains the change. The new number raises no second hint, because setText does not emit
// textEdited.
void Widget_Config_File::setDiskFreeAlarmDefault()
{
    m_ui.lineEdit->setFocus();
    QToolTip::showText(m_ui.lineEdit->mapToGlobal(QPoint(0, 0)), LoadStringFromID(317), m_ui.lineEdit);
    m_ui.lineEdit->clear();
    m_ui.lineEdit->setText(QString::number(kMinDiskFreeMB));
}

// Resets the controls only; saving is up to the page. The paths come from the same two getters
// that InitWindows uses, and the sound boxes keep their files.
void Widget_Config_File::setDefault()
{
    // The boxes are emptied first, because an entry added to a filled box would go to the end and
    // not become the current one.
    m_ui.configfilevideoBox->clear();
    m_ui.configfilepictureBox->clear();
    m_ui.configfilevideoBox->addItem(m_settings->getRecordPath());
    m_ui.configfilevideoBox->setToolTip(m_settings->getRecordPath());
    m_ui.configfilepictureBox->addItem(m_settings->getCapturePath());
    m_ui.configfilepictureBox->setToolTip(m_settings->getCapturePath());
    // The threshold is set before the checkbox, since unticking runs StateChangeRes, which checks
    // the number in the field. Both come after the path boxes, whose text changes tick the alarm
    // box again.
    m_ui.lineEdit->setText(QString::number(m_settings->m_fileDiskFree.defaultValue().toInt()));
    m_ui.m_DiskFreecheckBox->setChecked(m_settings->m_fileIsSetDiskFree.defaultValue().toBool());
    // The position of mp4 depends on the list built in InitWindows, so it is looked up by its
    // data. Without such an entry the current choice stays, where passing -1 would clear it.
    const int mp4 = m_ui.RecordTypeCombox->findData(2);
    if (mp4 >= 0)
        m_ui.RecordTypeCombox->setCurrentIndex(mp4);
    Widget_Config_General::selectLanguage(m_ui.languagecomboBox, m_settings->m_languageDefault.uintValue());
    m_ui.RecordSizeCombox->setCurrentIndex(0);
    m_ui.CaptureTypeComboBox->setCurrentIndex(0);
}

// Runs when either path changes and refreshes both tooltips. It also ticks the alarm box, so code
// that sets the box to a certain state must do so after changing a path.
void Widget_Config_File::doComboBoxTextChanged()
{
    m_ui.configfilevideoBox->setToolTip(m_ui.configfilevideoBox->currentText());
    m_ui.configfilepictureBox->setToolTip(m_ui.configfilepictureBox->currentText());
    m_ui.m_DiskFreecheckBox->setChecked(true);
}

// Only gives a hint and leaves the typed text alone, so a number can pass through too small values
// while it is being typed. The field is parsed again with threshold, the same reading the save
// check relies on. Empty or non-numeric text shows text 97, a number below the minimum shows text
// 317, and a valid one hides the hint, as an empty tooltip text does in Qt.
void Widget_Config_File::dotextEditedResponse(const QString &)
{
    bool ok = false;
    const int value = threshold(m_ui.lineEdit, &ok);
    m_ui.lineEdit->setFocus();
    const QPoint corner = m_ui.lineEdit->mapToGlobal(QPoint(0, 0));
    if (!ok)
        QToolTip::showText(corner, LoadStringFromID(97), m_ui.lineEdit);
    else if (value < kMinDiskFreeMB)
        QToolTip::showText(corner, LoadStringFromID(317), m_ui.lineEdit);
    else
        QToolTip::showText(corner, QString(), m_ui.lineEdit);
}

void Widget_Config_File::StateChangeRes(int state)
{
    if (state == Qt::Checked) {
        m_ui.lineEdit->setEnabled(true);
        return;
    }
    // A disabled field is left out of the page's check before saving, yet its number is stored all
    // the same. A bad number is therefore replaced by the minimum at this point.
    m_ui.lineEdit->setEnabled(false);
    bool ok = false;
    // threshold must stay on the left, because it sets ok. With the operands swapped, ok would
    // still be false and a valid number would be overwritten too.
    if (threshold(m_ui.lineEdit, &ok) < kMinDiskFreeMB || !ok)
        m_ui.lineEdit->setText(QString::number(kMinDiskFreeMB));
}

// The first click creates a QSound for that file, owned by this tab. A QSound cannot be given
// another file, so later clicks stop that object and play the wanted file through the static
// function.
void Widget_Config_File::playSound(KxFileComboBox *box)
{
    const QString file = box->itemText(0);
    if (!m_sound) {
        m_sound = new QSound(file, this);
        m_sound->play();
        return;
    }
    m_sound->stop();
    QSound::play(file);
}

// Runs for changes made by the user and by setDefault alike. The first fill in InitWindows comes
// before the connection and does not pass through here.
void Widget_Config_File::Languageboxtip(const QString &text)
{
    m_ui.languagecomboBox->setToolTip(text);
}
