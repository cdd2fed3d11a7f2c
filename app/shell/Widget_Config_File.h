#pragma once

#include <QWidget>

class KXAppSettings;
class KXXPComboBox;
class KxFileComboBox;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSound;

/** What the file tab needs to know of the device of device-login mode. */
struct KXLoginDeviceKind
{
    bool ipCamera = false;
    bool wireless = false;
};

/** The file settings tab's widgets, with the object names the style sheet uses. */
struct Ui_Widget_Config_File
{
    void setupUi(QWidget *tab);

    QGroupBox *groupBox = nullptr;
    QLabel *LanguageLab = nullptr;
    QLabel *RecordType = nullptr;
    QLabel *CaptureType = nullptr;
    QLabel *RecordType_3 = nullptr;
    KXXPComboBox *languagecomboBox = nullptr;
    KXXPComboBox *RecordTypeCombox = nullptr;
    QComboBox *CaptureTypeComboBox = nullptr;
    KXXPComboBox *RecordSizeCombox = nullptr;
    QFrame *m_DiskFrame = nullptr;
    QCheckBox *m_DiskFreecheckBox = nullptr;
    QLineEdit *lineEdit = nullptr;
    QLabel *label = nullptr;
    QGroupBox *groupBox_filePath = nullptr;
    QLabel *picturelabel = nullptr;
    QLabel *videolabel = nullptr;
    KxFileComboBox *configfilepictureBox = nullptr;
    KxFileComboBox *configfilevideoBox = nullptr;
    QGroupBox *groupBox_alarmsound = nullptr;
    QLabel *m_pLabAlarm = nullptr;
    QLabel *m_pLabVideo = nullptr;
    QLabel *m_pLabMotion = nullptr;
    KxFileComboBox *configsoundAlarm = nullptr;
    KxFileComboBox *configsoundvideo = nullptr;
    KxFileComboBox *configsoundMotion = nullptr;
    QPushButton *hornButton_Alarm = nullptr;
    QPushButton *hornButton_Video = nullptr;
    QPushButton *hornButton_Motion = nullptr;
};

/** The file tab of the system configuration page: record file type and size, the low-disk alarm, the
 *  picture and record folders, the three alarm sounds and, in device-login mode, the language. Filled from
 *  the settings when built; the page's Save reads the accessors. GUI thread only. */
class Widget_Config_File : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMinDiskFreeMB = 500;

    /** device: the device of device-login mode (read only when a customer variant asks). */
    explicit Widget_Config_File(const KXLoginDeviceKind &device = {}, QWidget *parent = nullptr);
    ~Widget_Config_File() override;

    /** As Widget_Config_General::language, over this tab's language list. */
    quint32 language(QString &code) const;
    QString videoPath() const;
    QString picturePath() const;
    /** Always empty. */
    QString reportPath() const;
    int RecordType() const;
    int RecordSize() const;
    int CaptureType() const;
    /** The threshold field as a decimal number; 0 when it is not one. */
    int diskFreeAlarm() const;
    bool isSetDiskFreeAlarm() const;
    /** Whether the threshold field is shown and enabled, i.e. whether Save must check it. */
    bool isDiskFreeAlarmEditable() const;
    /** Focuses the threshold field, tells why with text 317 and puts "500" in it. */
    void setDiskFreeAlarmDefault();
    /** The sound files shown for alarm input, video exception and motion detection. */
    QString alarmInputSound() const;
    QString videoExceptionSound() const;
    QString motionDetectionSound() const;
    /** Puts the controls back to their defaults; writes nothing. */
    void setDefault();

    Ui_Widget_Config_File m_ui;

private:
    void InitWindows(const KXLoginDeviceKind &device);
    void CreateConnection();
    void doComboBoxTextChanged();
    void dotextEditedResponse(const QString &freeDisk);
    void StateChangeRes(int state);
    void playSound(KxFileComboBox *box);
    void Languageboxtip(const QString &text);

    KXAppSettings *m_settings = nullptr;
    QSound *m_sound = nullptr;
};
