#pragma once

#include <QPointer>
#include <QWidget>

class KXAppSettings;
class KXUser;
class KXXPComboBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

/** The general settings tab's widgets, with the object names the style sheet uses. */
struct Ui_Widget_Config_General
{
    void setupUi(QWidget *tab);

    QLabel *languagelabel = nullptr;
    KXXPComboBox *languagecomboBox = nullptr;
    QLabel *viewlabel_2 = nullptr;
    KXXPComboBox *logKTimecomboBox = nullptr;
    QLabel *m_pLabDefailtStream = nullptr;
    QRadioButton *m_pRadioBtnMain = nullptr;
    QRadioButton *m_pRadioBtnSub = nullptr;
    QLabel *label_GPU = nullptr;
    QSpinBox *spinBox_GPUNumber = nullptr;
    QLabel *label_num = nullptr;
    QCheckBox *mAutoOpensound = nullptr;
    QCheckBox *logincheckBox = nullptr;
    QCheckBox *statuecheckBox = nullptr;
    QCheckBox *autoLivecheckBox = nullptr;
    QCheckBox *streamcheckBox = nullptr;
    QCheckBox *substreamCheckBox = nullptr;
};

/** The general tab of the system configuration page (account login only): language, log keeping, the live
 *  view's default stream, the GPU decoder count and the on/off options, read from the settings and the
 *  logged-in account when built. It writes nothing; the page's Save reads the accessors.
 *  Also the owner of the language list that the file tab shows too. GUI thread only. */
class Widget_Config_General : public QWidget
{
    Q_OBJECT
public:
    /** account: the logged-in account, or null; not owned. */
    explicit Widget_Config_General(KXUser *account, QWidget *parent = nullptr);
    ~Widget_Config_General() override;

    /** The name of language bit j: its string-table text for j 0 to 19, text 0 for any other j. */
    static QString InitLanguage(int j);
    /** Fills box with one item per set bit of mask (text InitLanguage(j), data 1 << j) and selects the item
     *  of value current, else item 0. */
    static void fillLanguages(QComboBox *box, quint32 mask, quint32 current);
    /** Selects the item of value, else item 0. */
    static void selectLanguage(QComboBox *box, quint32 value);
    /** The selected item's value (0 when none); code gets its three-letter code ("ENU" for a value that
     *  names no language). */
    static quint32 selectedLanguage(const QComboBox *box, QString &code);

    /** See selectedLanguage. */
    quint32 language(QString &code) const;
    int LogKTime() const;
    bool autologin() const;
    bool enableAutoOpensound() const;
    bool liveViewStatus() const;
    bool autoLiveStatus() const;
    bool autoSwitchStream() const;
    bool substream() const;
    /** 0 when the main stream is chosen, else 1. */
    int liveDefaultStream() const;
    int GpuNumSave() const;
    /** Puts the controls back to their defaults; writes nothing. */
    void setDefault();

    Ui_Widget_Config_General m_ui;

public slots:
    void Languageboxtip(const QString &text);
    void LogKTimeboxtip(const QString &text);

private:
    void init();
    void InitText();

    KXAppSettings *m_settings = nullptr;
    QPointer<KXUser> m_account;
};
