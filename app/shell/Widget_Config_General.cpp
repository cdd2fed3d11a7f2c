/*
 * Builds the tab in three steps that must keep their order: setupUi creates the widgets, init
 * stores the settings object and loads most controls from it and the account, and InitText decides
 * on the GPU row with the settings pointer init left behind. From then on the controls themselves
 * hold the state, and the accessors read it straight from them, hidden controls included.
 * Languages travel as single-bit values kept in the item data, so a selection is found by value
 * and not by list position. The static language helpers use no member, so they work on whatever
 * combo box a caller passes.
 */
#include "Widget_Config_General.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <iterator>

#include "widgets/CXmlLanguage.h"
#include "settings/KXAppSettings.h"
#include "settings/KXUser.h"
#include "widgets/KXXPComboBox.h"
#include "widgets/kxGpuDec.h"

namespace {

// Name text of each language bit, from bit 0; bit 10 has no language of its own and repeats bit 7's.
constexpr int kLanguageNameText[] = {330, 326, 351, 333, 353, 354, 334, 339, 332, 341,
                                     339, 355, 350, 356, 340, 349, 327, 338, 345, 336};
// The position here is the stored value: m_genLogKeepingTime is used as an index into the list
// built from this table, and LogKTime returns that index. Reordering the texts would change what
// an already saved value means.
constexpr int kLogKeepingTexts[] = {161, 101, 160};

// True for login type 0. In other modes init hides the log keeping, auto-login and resume
// controls, and InitText leaves the GPU row hidden.
bool accountMode()
{
    return KXAppSettings::loginType() == 0;
}

} // namespace

// Must run before anything else touches the struct, whose pointers are null until then. The
// widgets get tab as parent, so Qt deletes them with it. The English texts are placeholders that
// init and InitText replace from the string table.
void Ui_Widget_Config_General::setupUi(QWidget *tab)
{
    tab->setObjectName(QStringLiteral("Widget_Config_General"));
    tab->resize(452, 296);
    tab->setStyleSheet(QString());
    // Hands back the same object as a plain QWidget pointer, which is why the calls below cast the
    // result to the type they have just created.
    const auto name = [](QWidget *w, const char *objectName) {
        w->setObjectName(QLatin1String(objectName));
        return w;
    };
    auto *outer = new QFormLayout(tab);
    outer->setObjectName(QStringLiteral("formLayout_3"));
    auto *column = new QVBoxLayout();
    column->setObjectName(QStringLiteral("verticalLayout"));
    outer->setLayout(0, QFormLayout::SpanningRole, column);

    auto *rows = new QFormLayout();
    rows->setObjectName(QStringLiteral("formLayout"));
    auto *languageRow = new QHBoxLayout();
    languagelabel = static_cast<QLabel *>(name(new QLabel(QStringLiteral("Language:"), tab), "languagelabel"));
    languagelabel->setMinimumSize(245, 23);
    languagecomboBox = static_cast<KXXPComboBox *>(name(new KXXPComboBox(tab), "languagecomboBox"));
    languagecomboBox->setFixedSize(165, 25);
    languageRow->addWidget(languagelabel);
    languageRow->addWidget(languagecomboBox);
    rows->addRow(languageRow);
    auto *logRow = new QHBoxLayout();
    viewlabel_2 = static_cast<QLabel *>(name(new QLabel(QStringLiteral("Keep System Logs for:"), tab), "viewlabel_2"));
    viewlabel_2->setMinimumSize(245, 23);
    logKTimecomboBox = static_cast<KXXPComboBox *>(name(new KXXPComboBox(tab), "logKTimecomboBox"));
    logKTimecomboBox->setFixedSize(165, 25);
    logRow->addWidget(viewlabel_2);
    logRow->addWidget(logKTimecomboBox);
    rows->addRow(logRow);
    auto *streamRow = new QHBoxLayout();
    m_pLabDefailtStream = static_cast<QLabel *>(
        name(new QLabel(QStringLiteral("Live Default Stream:"), tab), "m_pLabDefailtStream"));
    m_pLabDefailtStream->setMinimumSize(155, 23);
    m_pRadioBtnMain = static_cast<QRadioButton *>(name(new QRadioButton(QStringLiteral("MainStream"), tab), "m_pRadioBtnMain"));
    m_pRadioBtnSub = static_cast<QRadioButton *>(name(new QRadioButton(QStringLiteral("SubStream"), tab), "m_pRadioBtnSub"));
    streamRow->addWidget(m_pLabDefailtStream);
    streamRow->addWidget(m_pRadioBtnMain);
    streamRow->addWidget(m_pRadioBtnSub);
    streamRow->addStretch();
    rows->addRow(streamRow);
    column->addLayout(rows);

    auto *gpuRow = new QHBoxLayout();
    label_GPU = static_cast<QLabel *>(name(new QLabel(QStringLiteral("GPU Number:"), tab), "label_GPU"));
    label_GPU->setMinimumWidth(245);
    spinBox_GPUNumber = static_cast<QSpinBox *>(name(new QSpinBox(tab), "spinBox_GPUNumber"));
    label_num = static_cast<QLabel *>(name(new QLabel(QStringLiteral("0~32"), tab), "label_num"));
    gpuRow->addWidget(label_GPU);
    gpuRow->addWidget(spinBox_GPUNumber);
    gpuRow->addWidget(label_num);
    column->addLayout(gpuRow);

    auto *checks = new QFormLayout();
    checks->setObjectName(QStringLiteral("formLayout_2"));
    checks->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Adds the box as the next row, so the order of the calls below is the order on screen.
    const auto check = [&](const char *objectName, const char *text) {
        auto *box = static_cast<QCheckBox *>(name(new QCheckBox(QLatin1String(text), tab), objectName));
        checks->addRow(box);
        return box;
    };
    mAutoOpensound = check("mAutoOpensound", "Enable Auto-opensound");
    logincheckBox = check("logincheckBox", "Enable Auto-login");
    statuecheckBox = check("statuecheckBox", "Resume Live View Status");
    autoLivecheckBox = check("autoLivecheckBox", "Automatic connection to devices ");
    streamcheckBox = check("streamcheckBox", "Automatic switching of stream type");
    substreamCheckBox = check("substreamCheckBox", "Enable substream");
    logincheckBox->setFixedSize(322, 20);
    statuecheckBox->setFixedSize(322, 20);
    autoLivecheckBox->setFixedSize(322, 20);
    streamcheckBox->setMinimumSize(322, 20);
    substreamCheckBox->setMinimumSize(322, 21);
    column->addLayout(checks);
}

Widget_Config_General::Widget_Config_General(KXUser *account, QWidget *parent)
    : QWidget(parent), m_account(account)
{
    m_ui.setupUi(this);
    init();
    InitText();
}

Widget_Config_General::~Widget_Config_General() = default;

QString Widget_Config_General::InitLanguage(int j)
{
    // The table covers j 0 to 19. fillLanguages can pass up to 31, so a mask with bit 20 set still
    // gets an item, named by text 0.
    const bool named = j >= 0 && j < int(std::size(kLanguageNameText));
    return LoadStringFromID(named ? kLanguageNameText[j] : 0);
}

// For mask 5 bits 0 and 2 are set, so the box gets two items, texts 330 and 351 with data 1 and 4.
// With current 4 the second is selected; with current 2, which is not in the list, the first is.
void Widget_Config_General::fillLanguages(QComboBox *box, quint32 mask, quint32 current)
{
    box->clear();
    for (int j = 0; j < 32; ++j) {
        // The shifted 1 is unsigned so that j = 31 stays well defined.
        if (mask & (1u << j))
            box->addItem(InitLanguage(j), QVariant::fromValue<quint32>(1u << j));
    }
    selectLanguage(box, current);
}

void Widget_Config_General::selectLanguage(QComboBox *box, quint32 value)
{
    // The value is wrapped as quint32, the type fillLanguages stores, so like is compared with
    // like. findData gives -1 when nothing matches; on an empty box index 0 then selects nothing
    // either.
    const int index = box->findData(QVariant::fromValue<quint32>(value));
    box->setCurrentIndex(index >= 0 ? index : 0);
}

quint32 Widget_Config_General::selectedLanguage(const QComboBox *box, QString &code)
{
    // With no selection the code is still looked up, for value 0, so the caller's string is set on
    // both paths.
    const quint32 value = box->currentIndex() >= 0 ? box->currentData().toUInt() : 0;
    code = KXAppSettings::languageCode(value);
    return value;
}

quint32 Widget_Config_General::language(QString &code) const
{
    return selectedLanguage(m_ui.languagecomboBox, code);
}

// Returns -1 while nothing is selected, which is the case after init meets a stored value outside
// 0 to 2.
int Widget_Config_General::LogKTime() const { return m_ui.logKTimecomboBox->currentIndex(); }
bool Widget_Config_General::autologin() const { return m_ui.logincheckBox->isChecked(); }
bool Widget_Config_General::enableAutoOpensound() const { return m_ui.mAutoOpensound->isChecked(); }
bool Widget_Config_General::liveViewStatus() const { return m_ui.statuecheckBox->isChecked(); }
bool Widget_Config_General::autoLiveStatus() const { return m_ui.autoLivecheckBox->isChecked(); }
bool Widget_Config_General::autoSwitchStream() const { return m_ui.streamcheckBox->isChecked(); }
bool Widget_Config_General::substream() const { return m_ui.substreamCheckBox->isChecked(); }
// While the stream choice is hidden init checks neither button, and the result is then 1.
int Widget_Config_General::liveDefaultStream() const { return m_ui.m_pRadioBtnMain->isChecked() ? 0 : 1; }
// Stays 0 when InitText keeps the GPU row hidden, because the stored number is not loaded then.
int Widget_Config_General::GpuNumSave() const { return m_ui.spinBox_GPUNumber->value(); }

void Widget_Config_General::init()
{
    m_ui.languagelabel->setText(LoadStringFromID(891));
    m_ui.viewlabel_2->setText(LoadStringFromID(898));
    m_ui.m_pLabDefailtStream->setText(LoadStringFromID(899));
    m_ui.m_pRadioBtnMain->setText(LoadStringFromID(839));
    m_ui.m_pRadioBtnSub->setText(LoadStringFromID(840));
    // The order is tied to the string table: box i gets text 900 + i, so mAutoOpensound gets 900
    // and substreamCheckBox gets 905. A new box in the middle would shift the texts after it.
    const QList<QCheckBox *> checks = {m_ui.mAutoOpensound,   m_ui.logincheckBox,  m_ui.statuecheckBox,
                                       m_ui.autoLivecheckBox, m_ui.streamcheckBox, m_ui.substreamCheckBox};
    for (int i = 0; i < checks.size(); ++i)
        checks.at(i)->setText(LoadStringFromID(900 + i));
    if (!accountMode()) {
        // The casts give the list one element type, which the loop needs since labels and boxes
        // are different classes.
        for (QWidget *w : {static_cast<QWidget *>(m_ui.viewlabel_2), static_cast<QWidget *>(m_ui.logKTimecomboBox),
                           static_cast<QWidget *>(m_ui.logincheckBox), static_cast<QWidget *>(m_ui.statuecheckBox)})
            w->hide();
    }

    m_settings = KXAppSettings::instance();
    m_ui.languagelabel->setMinimumWidth(245);
    m_ui.viewlabel_2->setMinimumWidth(245);
    fillLanguages(m_ui.languagecomboBox, m_settings->m_languageMask.uintValue(),
                  m_settings->m_languageCurrent.uintValue());

    for (int text : kLogKeepingTexts)
        m_ui.logKTimecomboBox->addItem(LoadStringFromID(text));
    // An out-of-range value, such as 3, leaves the box without a selection instead of falling back
    // to the first item.
    const int keeping = m_settings->m_genLogKeepingTime.intValue();
    m_ui.logKTimecomboBox->setCurrentIndex(keeping >= 0 && keeping <= 2 ? keeping : -1);

    // The box is loaded although it is hidden next, so enableAutoOpensound returns the stored
    // value.
    m_ui.mAutoOpensound->setChecked(m_settings->m_genAutoOpenSound.boolValue());
    m_ui.mAutoOpensound->hide();
    // Without an account the box stays unchecked and autologin returns false.
    if (m_account)
        m_ui.logincheckBox->setChecked(m_account->m_bAutoLogin);
    m_ui.statuecheckBox->setChecked(m_settings->m_genLiveViewStatus.boolValue());
    // Hides but does not show. A setVisible with the opposite flag would bring the box back in the
    // login modes where it was hidden above.
    if (m_settings->flag(KXAppSettings::customerNoLiveViewResume))
        m_ui.statuecheckBox->hide();
    m_ui.autoLivecheckBox->setChecked(m_settings->m_genAutoLive.boolValue());
    m_ui.autoLivecheckBox->setVisible(m_settings->flag(KXAppSettings::customerAutoLive));
    m_ui.streamcheckBox->setChecked(m_settings->m_genAutoSwitch.boolValue());
    m_ui.streamcheckBox->setVisible(m_settings->flag(KXAppSettings::customerAutoSwitch));
    m_ui.substreamCheckBox->setChecked(m_settings->m_genSubstream.boolValue());
    m_ui.substreamCheckBox->setVisible(m_settings->flag(KXAppSettings::customerSubstream));
    const bool streamChoice = m_settings->flag(KXAppSettings::customerLiveDefaultStream);
    m_ui.m_pLabDefailtStream->setVisible(streamChoice);
    m_ui.m_pRadioBtnMain->setVisible(streamChoice);
    m_ui.m_pRadioBtnSub->setVisible(streamChoice);
    if (streamChoice) {
        // A stored 1 picks the sub stream and other values pick the main stream. Both buttons
        // share one parent, so Qt's automatic exclusivity unchecks the other when one is checked.
        if (m_settings->m_genLiveDefaultStream.intValue() == 1)
            m_ui.m_pRadioBtnSub->setChecked(true);
        else
            m_ui.m_pRadioBtnMain->setChecked(true);
    }

    // Connected after the lists are filled, so loading does not call the slots; later changes do,
    // including those made by setDefault.
    connect(m_ui.languagecomboBox, &QComboBox::currentTextChanged, this, &Widget_Config_General::Languageboxtip);
    connect(m_ui.logKTimecomboBox, &QComboBox::currentTextChanged, this, &Widget_Config_General::LogKTimeboxtip);
}

void Widget_Config_General::InitText()
{
    // The spin box clamps to this range, so a stored 40 would show as 32.
    m_ui.spinBox_GPUNumber->setRange(0, 32);
    m_ui.label_GPU->hide();
    m_ui.spinBox_GPUNumber->hide();
    m_ui.label_num->hide();
    // The login mode is tested first, so decoder support is not queried in other modes.
    if (accountMode() && kxGpuDec::isSupportGpuDec()) {
        m_ui.label_GPU->setText(LoadStringFromID(990));
        m_ui.label_num->setText(QStringLiteral("0~32"));
        m_ui.label_GPU->show();
        m_ui.spinBox_GPUNumber->show();
        m_ui.label_num->show();
        m_ui.spinBox_GPUNumber->setValue(m_settings->m_genGpuNumber.intValue());
    }
}

void Widget_Config_General::setDefault()
{
    m_settings = KXAppSettings::instance();
    // If the default language is not in the list, the first item is selected.
    selectLanguage(m_ui.languagecomboBox, m_settings->m_languageDefault.uintValue());
    m_ui.logKTimecomboBox->setCurrentIndex(0);
    m_ui.mAutoOpensound->setChecked(false);
    m_ui.logincheckBox->setChecked(false);
    // Where the customer flag hides this box its default is off, so the hidden box does not report
    // the option as on.
    m_ui.statuecheckBox->setChecked(!m_settings->flag(KXAppSettings::customerNoLiveViewResume));
    m_ui.autoLivecheckBox->setChecked(false);
    m_ui.streamcheckBox->setChecked(true);
    m_ui.m_pRadioBtnSub->setChecked(true);
}

// The box has a fixed width of 165 pixels; the tool tip carries the full name when it does not
// fit.
void Widget_Config_General::Languageboxtip(const QString &text)
{
    m_ui.languagecomboBox->setToolTip(text);
}

void Widget_Config_General::LogKTimeboxtip(const QString &text)
{
    m_ui.logKTimecomboBox->setToolTip(text);
}
