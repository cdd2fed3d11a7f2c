/*
 * Builds one alarm card from its own copy of a pushed record. The constructor copies the record,
 * creates the widgets in buildForm() and then lets Init() fill them, an order Init() depends on.
 * Init() chooses the look by "alarmType": a matched face shows both pictures, similarity and group
 * on a red frame, while an unmatched face or a snapped object goes through noMatchSet() and gets
 * the smaller dark card. device() and groupName() look up the record's device and group when they
 * are asked, so nothing of the device is stored in the card.
 */
#include "PreViewFaceListItem.h"

#include <QBuffer>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>

#include "KXFaceMessage.h"
#include "devicemanagement/KXEquipmentModel.h"
#include "devices/DeviceIteminfo.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/KXFacePicWidget.h"
#include "widgets/ResFun.h"

namespace {

constexpr int kTextHuman = 1006;
constexpr int kTextVehicle = 1007;
constexpr int kTextSimilarity = 1015;
constexpr int kTextGroup = 1016;
constexpr int kTextNoMatch = 1135;
constexpr int kTextMatch = 1136;

constexpr QSize kCardSize(202, 152);
// 48 pixels taller than the plain card: the similarity row and the group row, 24 each.
constexpr QSize kMatchedCardSize(202, 200);

// A red a shade darker than the border's, so that white on it and it on white read at 4.5:1 or more.
const char *const kRedTitle = "color:white;background:rgb(212,40,40);";
const char *const kDarkTitle = "color:white;background:rgb(22,25,30);";
// The selector names the object, so the border is drawn on the card alone and not on the title
// frame or the labels, which are QFrames too. It takes effect only while the card is called
// "faceListItem".
const char *const kRedFrame = "QFrame#faceListItem{border-left:2px solid #e43333;border-top: 2px solid "
                              "#e43333;border-right:2px solid #e43333;border-bottom:2px solid #e43333;}";
const char *const kDarkFrame = "QFrame#faceListItem{border-left:2px solid #16191e;border-top: 2px solid "
                               "#16191e;border-right:2px solid #16191e;border-bottom:2px solid #16191e;}";

QLabel *label(QWidget *parent, const char *name, int height, const char *colour, const QString &text = {})
{
    auto *made = new QLabel(text, parent);
    made->setObjectName(QLatin1String(name));
    made->setFixedHeight(height);
    // Without a colour the label gets no style sheet of its own and follows its parent's; the
    // title labels rely on that to turn white with the title frame.
    if (colour)
        made->setStyleSheet(QStringLiteral("color:%1;").arg(QLatin1String(colour)));
    return made;
}

KXFacePicWidget *picture(QWidget *parent, const char *name)
{
    auto *made = new KXFacePicWidget(parent);
    made->setObjectName(QLatin1String(name));
    made->setMinimumSize(96, 96);
    return made;
}

void showPicture(KXFacePicWidget *widget, const QByteArray &bytes)
{
    // The widget is given the encoded picture bytes, not an image; update() then asks for the
    // repaint.
    widget->m_picData = bytes;
    widget->update();
}

QByteArray base64Of(const QJsonObject &record, const char *key)
{
    return QByteArray::fromBase64(record.value(QLatin1String(key)).toString().toLatin1());
}

} // namespace

PreViewFaceListItem::PreViewFaceListItem(QJsonObject *record, QFrame *parent) : QFrame(parent)
{
    // The caller's record is only borrowed for the call, while device(), the menu and the
    // read-back need it later. A null record leaves an empty object, for which Init() stops before
    // choosing a look.
    if (record)
        m_obj = *record;
    buildForm();
    setObjectName(QStringLiteral("faceListItem"));
    setFocusPolicy(Qt::NoFocus);
    Init();
}

PreViewFaceListItem::~PreViewFaceListItem() = default;

void PreViewFaceListItem::buildForm()
{
    setWindowTitle(QStringLiteral("Form"));
    resize(200, 202);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    m_pTitleFrame = new QFrame(this);
    m_pTitleFrame->setObjectName(QStringLiteral("m_pTitleFrame"));
    m_pTitleFrame->setFrameShape(QFrame::StyledPanel);
    m_pTitleFrame->setFrameShadow(QFrame::Raised);
    auto *title = new QHBoxLayout(m_pTitleFrame);
    title->setSpacing(0);
    title->setContentsMargins(8, 0, 8, 0);
    m_pLabFaceName = label(m_pTitleFrame, "m_pLabFaceName", 28, nullptr);
    m_pLabItemTitle = label(m_pTitleFrame, "m_pLabItemTitle", 28, nullptr);
    title->addWidget(m_pLabFaceName);
    // The expanding spacer pushes the name to the left edge and the match text to the right one.
    title->addSpacerItem(new QSpacerItem(167, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    title->addWidget(m_pLabItemTitle);
    column->addWidget(m_pTitleFrame);

    auto *pictures = new QHBoxLayout;
    pictures->setSpacing(6);
    m_pFaceCapture = picture(this, "m_pFaceCapture");
    m_pFaceMatch = picture(this, "m_pFaceMatch");
    pictures->addWidget(m_pFaceCapture);
    pictures->addWidget(m_pFaceMatch);
    column->addLayout(pictures);

    auto *grid = new QGridLayout;
    grid->setSpacing(0);
    int top = 0, bottom = 0;
    grid->getContentsMargins(nullptr, &top, nullptr, &bottom);
    // Left and right are set to 8, in line with the channel row and the title; top and bottom are
    // written back as they were read.
    grid->setContentsMargins(8, top, 8, bottom);
    m_pLabCh = label(this, "m_pLabCh", 24, "rgb(22, 25, 30)");
    // Grey dark enough to read at 4.5:1 on the card's white.
    m_pLabTime = label(this, "m_pLabTime", 24, "rgb(100, 108, 120)");
    m_pLabSimilar = label(this, "m_pLabSimilar", 24, "rgb(22, 25, 30)", QStringLiteral("Similarity:"));
    m_pLabSimilarValue = label(this, "m_pLabSimilarValue", 24, "rgb(212, 40, 40)");
    m_pLabGroup = label(this, "m_pLabGroup", 24, "rgb(22, 25, 30)", QStringLiteral("Group:"));
    m_pLabGroupValue = label(this, "m_pLabGroupValue", 24, "rgb(212, 40, 40)");
    for (QLabel *right : {m_pLabTime, m_pLabSimilarValue, m_pLabGroupValue})
        right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The channel and time row has its own columns: in the shared grid the "Similarity:" caption would
    // narrow the time below its text.
    auto *channelRow = new QHBoxLayout;
    channelRow->setSpacing(0);
    channelRow->setContentsMargins(8, 0, 8, 0);
    channelRow->addWidget(m_pLabCh);
    // Stretch 1 gives the time all the width that the channel text leaves.
    channelRow->addWidget(m_pLabTime, 1);
    column->addLayout(channelRow);
    grid->addWidget(m_pLabSimilar, 1, 0);
    grid->addWidget(m_pLabSimilarValue, 1, 1);
    grid->addWidget(m_pLabGroup, 2, 0);
    grid->addWidget(m_pLabGroupValue, 2, 1);
    column->addLayout(grid);
}

DeviceIteminfo *PreViewFaceListItem::device() const
{
    // In this login type there is one device for the whole program, so the record's "DevId" is not
    // looked at.
    if (Model_ServiceLocator::kx_nLoginType == 1)
        return Model_ServiceLocator::getDevForDevLogin();
    const QJsonValue id = m_obj.value(QStringLiteral("DevId"));
    KXEquipmentModel *devices = Model_ServiceLocator::getDevicesModel();
    // "DevId" has to be a JSON number. A missing id or one sent as a string gives null, and the
    // list then neither reads the card's file back nor opens a menu for it.
    if (!devices || !id.isDouble())
        return nullptr;
    return devices->getDevItemByID(quint64(id.toDouble()));
}

QString PreViewFaceListItem::groupName(DeviceIteminfo *device) const
{
    const qint64 groupId = KXFaceMessage::intOf(m_obj, "GrpId");
    // An unknown device, group id -1 or a group that the device's map does not hold gives an empty
    // text, so the matched card is shown all the same, with a blank group value.
    if (!device || groupId == -1 || !device->m_mapFaceGroups.contains(groupId))
        return QString();
    return device->m_mapFaceGroups.value(groupId).value(QStringLiteral("Name")).toString();
}

void PreViewFaceListItem::Init()
{
    // Cards start at the plain size and only a matched one grows below. The list takes the row
    // height from this size right after construction, so it has to be final when Init() returns.
    resize(kCardSize);
    m_pLabCh->setText(QStringLiteral("CH%1").arg(KXFaceMessage::intOf(m_obj, "Chn") + 1));
    const QStringList when =
        QDateTime::fromSecsSinceEpoch(qint64(m_obj.value(QStringLiteral("EndTime")).toDouble()), Qt::UTC)
            .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
            .split(QLatin1Char(' '));
    // A valid time splits into date and clock. An invalid one formats to an empty text, which
    // splits into a single part, and the label then shows a blank.
    m_pLabTime->setText(when.size() == 2 ? when[0] + QLatin1Char(' ') + when[1] : QStringLiteral(" "));

    const QString kind = m_obj.value(QStringLiteral("alarmType")).toString();
    bool red = false;
    if (kind == QLatin1String("FaceInfo")) {
        m_pLabSimilar->setText(LoadStringFromID(kTextSimilarity));
        m_pLabGroup->setText(LoadStringFromID(kTextGroup));
        showPicture(m_pFaceCapture, base64Of(m_obj, "Image2"));
        // A pushed record without "Id" matched nothing: only a real library id makes a matched card.
        if (!KXFaceMessage::isMatched(m_obj)) {
            noMatchSet();
            m_matchType = Unmatched;
            m_pLabItemTitle->setText(LoadStringFromID(kTextNoMatch));
        } else {
            resize(kMatchedCardSize);
            m_matchType = Matched;
            showPicture(m_pFaceMatch, base64Of(m_obj, "Image1"));
            const float similarity = float(m_obj.value(QStringLiteral("Similarity")).toDouble());
            // Two decimals, always written out: 87.5 shows as "87.50%".
            m_pLabSimilarValue->setText(QStringLiteral("%1%").arg(double(similarity), 0, 'f', 2));
            m_pLabGroupValue->setText(groupName(device()));
            m_pLabItemTitle->setText(LoadStringFromID(kTextMatch));
            m_pLabFaceName->setText(m_obj.value(QStringLiteral("Name")).toString());
            red = true;
        }
    } else if (kind == QLatin1String("SnapedObjInfo")) {
        m_matchType = Object;
        noMatchSet();
        const qint64 type = KXFaceMessage::intOf(m_obj, "Type");
        // Types other than 1 and 2 leave the title empty; the picture is shown for them too.
        m_pLabFaceName->setText(type == 1   ? LoadStringFromID(kTextHuman)
                                : type == 2 ? LoadStringFromID(kTextVehicle)
                                            : QString());
        showPicture(m_pFaceCapture, base64Of(m_obj, "ObjectImage"));
    } else {
        // Other alarm types keep the channel and time but get no pictures and no title or frame
        // colours.
        return;
    }
    m_pTitleFrame->setStyleSheet(QLatin1String(red ? kRedTitle : kDarkTitle));
    setStyleSheet(QLatin1String(red ? kRedFrame : kDarkFrame));
}

// Prepares the right half of a card without a library face: a stock picture in place of the match,
// and no similarity or group rows. Hidden widgets take no room in a layout, which is why the plain
// card size is enough.
void PreViewFaceListItem::noMatchSet()
{
    const QImage unmatched(ResFun::GetPngResUrlByName(QStringLiteral("preview/UnmatchFace"), true));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The picture widget takes encoded bytes, so the loaded image is written to memory as PNG.
    // When the image cannot be loaded, bytes stays empty and the widget gets no picture data.
    if (!unmatched.isNull() && buffer.open(QIODevice::WriteOnly))
        unmatched.save(&buffer, "PNG");
    showPicture(m_pFaceMatch, bytes);
    for (QLabel *row : {m_pLabSimilar, m_pLabSimilarValue, m_pLabGroup, m_pLabGroupValue})
        row->hide();
}
