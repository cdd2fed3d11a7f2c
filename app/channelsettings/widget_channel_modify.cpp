/*
 * Builds a small form for a channel's name and one of two icons, and stores the choice when the
 * save button is clicked. The constructor fills the form from the channel. onSave checks the name
 * against the other channels of the group model, puts the new values on the item and has the model
 * store them, putting the old ones back if that fails. A refused name leaves the form open with a
 * tooltip; a store attempt emits doneRequest whether or not it worked.
 */
#include "widget_channel_modify.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QToolTip>

#include "devices/kxChannelData.h"
#include "devices/kxTreeModel.h"
#include "logs/KXLog.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/Model_MsgHelper.h"
#include "widgets/ResFun.h"

namespace {

// Ids in the string table, resolved through LoadStringFromID at the moment a text is needed.
constexpr int kTextSave = 224;
constexpr int kTextSaved = 225;
constexpr int kTextName = 490;
constexpr int kTextEmpty = 578;
constexpr int kTextTaken = 579;
constexpr int kTextSaveFailed = 1171;
constexpr int kTextIcon = 1172;

// The label is a child of parent and is deleted with it.
QLabel *picture(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setPixmap(QPixmap(ResFun::GetPngResUrlByName(QLatin1String(name), true)));
    return label;
}

} // namespace

widget_channel_modify::widget_channel_modify(kxChannelData *channel, QWidget *parent)
    : Widget_DialogBase(parent), m_channel(channel)
{
    setObjectName(QStringLiteral("Mydialogwidget"));
    resize(323, 241);
    setMinimumSize(300, 120);
    // The form sits in the middle cell; the expanding spacers on its four sides take up the extra
    // room, so it stays centred when the window grows.
    auto *outer = new QGridLayout(this);
    outer->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 1);
    outer->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    outer->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    outer->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(20);
    outer->addLayout(grid, 1, 1);

    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    nameRow->addWidget(new QLabel(LoadStringFromID(kTextName), this));
    m_plinedit = new QLineEdit(this);
    m_plinedit->setObjectName(QStringLiteral("m_plinedit"));
    m_plinedit->setMinimumWidth(150);
    nameRow->addWidget(m_plinedit);
    grid->addLayout(nameRow, 0, 0, 1, 3);

    grid->addWidget(new QLabel(LoadStringFromID(kTextIcon), this), 1, 0);
    m_radiogun = new QRadioButton(this);
    m_radiogun->setObjectName(QStringLiteral("m_radiogun"));
    grid->addWidget(m_radiogun, 1, 1);
    grid->addWidget(picture("model/ch_online", this), 1, 2);
    m_radioball = new QRadioButton(this);
    m_radioball->setObjectName(QStringLiteral("m_radioball"));
    grid->addWidget(m_radioball, 2, 1);
    grid->addWidget(picture("model/Ball_machine/ch_online", this), 2, 2);
    // A button group is exclusive by default, so choosing one icon clears the other.
    auto *icons = new QButtonGroup(this);
    icons->addButton(m_radiogun);
    icons->addButton(m_radioball);

    m_btnSave = new QPushButton(LoadStringFromID(kTextSave), this);
    m_btnSave->setObjectName(QStringLiteral("tablebtn"));
    m_btnSave->setAccessibleName(QStringLiteral("m_btnSave"));
    m_btnSave->setFixedSize(75, 23);
    grid->addWidget(m_btnSave, 3, 2);

    // Without a channel the field stays empty and neither icon is chosen; onSave then stores
    // nothing. Any non-zero dome value selects the second button.
    if (m_channel) {
        m_plinedit->setText(m_channel->itemName());
        (m_channel->getDome() != 0 ? m_radioball : m_radiogun)->setChecked(true);
    }
    connect(m_btnSave, &QPushButton::clicked, this, &widget_channel_modify::onSave);
}

widget_channel_modify::~widget_channel_modify() = default;

void widget_channel_modify::onSave()
{
    const QString name = m_plinedit->text();
    // QToolTip expects screen coordinates, so the field's top left corner is mapped to them once
    // for both refusals.
    const QPoint corner = m_plinedit->mapToGlobal(QPoint(0, 0));
    if (name.isEmpty()) {
        QToolTip::showText(corner, LoadStringFromID(kTextEmpty), m_plinedit);
        return;
    }
    kxTreeModel *model = Model_ServiceLocator::getGroupModel();
    // m_channel is a QPointer: it turns null if the channel is deleted while the form is open, and
    // the click then changes nothing.
    if (!m_channel || !model)
        return;
    const QMap<quint64, kxChannelData *> channels = model->getmChannel();
    for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
        // The channel's own id is passed over, otherwise changing the icon alone would be refused
        // because the name is already in use by this very channel.
        if (it.key() == m_channel->getID() || !it.value())
            continue;
        // The comparison is exact, so "Door" and "door" count as two names.
        if (it.value()->itemName() == name) {
            QToolTip::showText(corner, LoadStringFromID(kTextTaken), m_plinedit);
            return;
        }
    }
    // The row is written from the item; the item keeps the new values only when the row took them.
    const QString oldName = m_channel->itemName();
    const int oldDome = m_channel->getDome();
    m_channel->setTreeItemName(name);
    m_channel->setDome(m_radiogun->isChecked() ? 0 : 1);
    const bool stored = model->modChannel(m_channel);
    if (stored) {
        if (Model_MsgHelper *msg = Msg())
            msg->setMsg(LoadStringFromID(kTextSaved), 1, true);
        if (KXLog *log = KXLog::instance())
            log->ModifyGroupChannelOperation(m_channel);
    } else {
        // Both values go back together, so the item again matches the row that was not changed.
        m_channel->setTreeItemName(oldName);
        m_channel->setDome(oldDome);
        if (Model_MsgHelper *msg = Msg())
            msg->setMsg(LoadStringFromID(kTextSaveFailed), 0, true);
    }
    emit doneRequest(ResultAccepted, nullptr);
}
