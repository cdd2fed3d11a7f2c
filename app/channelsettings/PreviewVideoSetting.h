#pragma once

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <atomic>

#include "widgets/Widget_DialogBase.h"

class DeviceIteminfo;
class KXXPComboBox;
class PreviewPicStream;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
class QToolButton;
class devBase;
class kxChannelData;
struct KXPlayPictureInfo;

/** The channel's image, on-screen-display and light settings, with a live picture of the channel's sub
 *  stream. Each tab reads and saves one parameter page of the device through the device object (colours
 *  508, on-screen display 573, light and siren 715); colour and light changes leave at most once per
 *  300 ms with the latest values. The close button is held (doneClose(false)) while a query or save is
 *  unanswered, for at most the answer time-out, after which the status line tells the failure.
 *  Thread: GUI thread; pictureCb on the player's thread. */
class PreviewVideoSetting : public Widget_DialogBase
{
    Q_OBJECT
public:
    explicit PreviewVideoSetting(QWidget *parent = nullptr);
    /** Stops the live view; pending changes not yet sent are dropped, answers still on their way too. */
    ~PreviewVideoSetting() override;

    /** Binds the dialog to channel of device and starts the queries and the live view. Call once, before
     *  showing. Without either it shows text 166 and disables itself. */
    void setChannel(devBase *device, kxChannelData *channel);
    /** Applies the capability gates, sends the queries and starts the live view. */
    void setControlWidgets(bool lightSupported, bool osdSupported);
    void stopPreview();

    /** How long a query or save may stay unanswered (15000 ms); tests shorten it. */
    static void setAnswerTimeoutMs(int ms);

    /** The player's picture callback of the live view; user is the session record. Thread: player's. */
    static void pictureCb(const KXPlayPictureInfo *info, void *user);

public slots:
    void SetColor(int value);
    void SetBrightness(int value);
    void SetContrast(int value);
    void SetSaturation(int value);
    void SetDefault();
    void setAllInfo();
    void setLiveInfo();
    void modifyDataFormat(int index);
    void modifyTimeFormat(int index);
    void modifyChannelName(QString Name);
    void SetLightComboxParams(int);

protected:
    void customEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct ColourRecord
    {
        uchar chroma = 0, brightness = 0, contrast = 0, saturation = 0, sharpness = 0, gamma = 0;
        quint16 modeWord = 0; // ColorMode bits 0-1, DisplayRule bits 2-5, ShowDefault bit 6
    };
    struct LightRecord
    {
        qint32 chn = 0;
        qint32 intCrossSwitch = 0;
        uchar previewAudioEnable = 0, floodLightMode = 0, floodLightValue = 0, audioAlarmSwitch = 0;
        uchar flashLight = 0, lineOutVolume = 0, strobeFrequency = 0, sirenSwitch = 0, sirenValue = 0;
        uchar sirenTime = 0, operBtn = 0;
    };
    struct OsdRecord
    {
        quint16 namePosX = 0, namePosY = 0, timePosX = 0, timePosY = 0;
        QByteArray shortName; // at most 39 bytes of UTF-8, whole characters
        uchar chnNameFlag = 0, previewTimeFlag = 0, timeMode = 0, dateMode = 0, recTimeFlag = 0;
        uchar newNameFlag = 0;
        QByteArray longName; // at most 127 bytes of UTF-8, whole characters
    };

    void buildForm();
    QWidget *buildOsdTab();
    QWidget *buildColourTab();
    QWidget *buildLightTab();
    void InitWindows();
    void InitOsdTexts();
    void InitLightTexts();
    void CreateConnection();
    void ConnectOsd();
    void ConnectLight();
    void readImage();
    void setStatus(const QString &text);

    DeviceIteminfo *entry() const;
    int channelNo() const;
    bool recTimeDevice() const;
    QString request(int message, int type, bool withData) const;
    void query(int message, int type);
    void save(int message, int type, bool withData, const QString &value);
    void armAnswerTimeout();
    void onAnswerTimeout();

    void startPreview();
    void onStallTick();
    void onRelayLimit();
    void showPicture(const char *bytes, int length);

    void getRgbInfo();
    void initRgbValue();
    void onColourAnswer(const QString &text);
    void colourChanged(int key);
    void completionCheck();
    void onSaveResult(int tag, int result);
    void SetParamRes();

    void arrangeOsdRows();
    void queryLiveInfo();
    void onOsdAnswer(const QString &text);
    void initLiveValue();
    void ValuetoStruct();
    void renameFrom(QLineEdit *edit);

    void arrangeLight();
    void getLightInfo();
    void onLightAnswer(const QString &text);
    void initLightInfo();
    void setLightInfo();
    void onLightSwitch();
    void onLightLevel(int value);
    void onSirenSwitch();
    void onSirenLevel(int value);

    // Form.
    QTabWidget *tabWidget = nullptr;
    QWidget *tab = nullptr, *tab_2 = nullptr, *tab_3 = nullptr;
    PreviewPicStream *PictureStream = nullptr;
    QLabel *mInfoLabel = nullptr;
    // Colours.
    QGroupBox *groupBox_rgb = nullptr;
    QToolButton *toolButton_brightness = nullptr, *toolButton_contrast = nullptr;
    QToolButton *toolButton_saturation = nullptr, *toolButton_rbg = nullptr;
    QSlider *mBrightnessSlider = nullptr, *mContrastSlider = nullptr, *mSaturationSlider = nullptr;
    QSlider *mColorSlider = nullptr;
    QSpinBox *mBrightnessSpinBox = nullptr, *mContrastSpinBox = nullptr, *mSaturationSpinbox = nullptr;
    QSpinBox *mColorSpinBox = nullptr;
    QPushButton *m_pBtnDefault = nullptr;
    // On-screen display.
    QGroupBox *groupBox_name = nullptr;
    QLabel *label_name = nullptr, *label_dateFormat = nullptr, *label_timeFormat = nullptr;
    QLabel *label_LocalName = nullptr;
    QLineEdit *lineEdit_name = nullptr, *lineEdit_LocalName = nullptr;
    QPushButton *m_pBtnSync = nullptr, *m_pBtnApply = nullptr, *m_pModifyLoaclName = nullptr;
    KXXPComboBox *combox_dateFormat = nullptr, *combox_timeFormat = nullptr;
    QCheckBox *m_pChkShowName = nullptr, *m_pChkShowTime = nullptr;
    // Light and siren.
    QGroupBox *groupBox_light = nullptr;
    QLabel *light_switch = nullptr, *m_pLabLightSlider = nullptr, *m_pLabLightValue = nullptr;
    QLabel *label_lightLevel = nullptr, *label_lightMode = nullptr, *label_lightFrequency = nullptr;
    QLabel *m_pLabSiren = nullptr, *m_pLabSirenSlider = nullptr, *m_pLabSirenValue = nullptr;
    QLabel *label_SirenDuration = nullptr;
    KXXPComboBox *m_pLightControl = nullptr, *combox_Lightlevel = nullptr, *combox_lightMode = nullptr;
    KXXPComboBox *combox_StrobeFrequency = nullptr, *m_pSirenControl = nullptr;
    QSlider *m_pSetLightValue = nullptr, *m_pSetSirenValue = nullptr;
    QWidget *m_pSirenLevelFrame = nullptr, *m_pLightLevelFrame = nullptr;
    QSpinBox *spinBox_SirenDuration = nullptr;

    // State.
    devBase *m_device = nullptr;
    QPointer<kxChannelData> m_channel;
    void *m_session = nullptr;
    bool m_ipc = false;
    ColourRecord m_colour;
    bool m_colourValid = false;
    LightRecord m_light;
    bool m_sirenLevelAnswered = false;
    OsdRecord m_osd;
    QJsonArray m_osdArray;
    QJsonObject m_channelOsd;
    QString m_pendingColour, m_pendingLight;
    qint32 m_outstandingSaves = 0;
    bool m_colourReceived = true, m_lightReceived = true, m_osdReceived = true;
    bool m_queryOk = true, m_saveOk = true, m_osdSaveDone = true, m_defaultPending = false;
    int m_pendingQueries = 0; // queries sent and not yet answered (nor timed out)
    QImage m_held;
    QDateTime m_lastPicture;
    QTimer *m_sendTimer = nullptr, *m_stallTimer = nullptr, *m_relayTimer = nullptr;
    QTimer *m_answerTimer = nullptr;

    static std::atomic<qint64> s_oldtime; // steady milliseconds of the last picture posted to any dialog
};
