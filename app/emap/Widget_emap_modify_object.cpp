/*
 * Lets the operator edit one map object's name, colour and, for a hot spot, its picture. The
 * constructor builds the form, fills the two choice boxes, copies the record into the controls and
 * only then connects the signals, so loading a record reports nothing. After that each edit goes
 * straight out as a signal. Yes and Cancel only emit doneRequest; the values stay in the controls,
 * where the getters read them.
 */
#include "Widget_emap_modify_object.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "KXEmapColors.h"
#include "KXEmapObject.h"
#include "shell/Model_ServiceLocator.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/ResFun.h"

namespace {

// The box's order, which is also the index of each colour's icon.
const struct
{
    // The text shown in the box and sent by textColorChange, so listeners get "Red" where
    // getColorName gives "red".
    const char *text;
    // Must be lower case, since showRecord compares it with a lower-cased key.
    const char *key;
} kBoxColours[] = {{"Red", "red"},       {"Green", "green"}, {"Gray", "gray"},  {"Black", "black"},
                   {"Yellow", "yellow"}, {"Blue", "blue"},   {"White", "white"}};

} // namespace

Widget_emap_modify_object::Widget_emap_modify_object(const KXEmapObject *object, QWidget *parent)
    : Widget_DialogBase(parent)
{
    // Has to run first: the lines below use the boxes it creates.
    buildForm();
    for (int i = 0; i < int(std::size(kBoxColours)); ++i)
        m_colour->addItem(Model_ServiceLocator::getColorIcon(i), QLatin1String(kBoxColours[i].text));
    // The pictures have no text, so their position is their identity: 0 is the plain hot spot, 1
    // the ball. picTypeChange sends this index and showRecord selects by it.
    m_picture->addItem(QIcon(ResFun::GetPngResUrlByName(QStringLiteral("emap/emap-hotspot"), true)),
                       QString());
    m_picture->addItem(QIcon(ResFun::GetPngResUrlByName(QStringLiteral("emap/emap-hotspot_ball"), true)),
                       QString());
    showRecord(object);
    connect(m_colour, &QComboBox::currentTextChanged, this, &Widget_emap_modify_object::textColorChange);
    // textEdited fires for typing only; a setText from code is not reported.
    connect(m_name, &QLineEdit::textEdited, this, &Widget_emap_modify_object::objectNameChange);
    connect(m_yes, &QPushButton::clicked, this, &Widget_emap_modify_object::yes);
    connect(m_cancel, &QPushButton::clicked, this, &Widget_emap_modify_object::cancel);
    connect(m_picture, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &Widget_emap_modify_object::picTypeChange);
}

// Leaves both boxes empty, so getColorName returns an empty string.
Widget_emap_modify_object::Widget_emap_modify_object(QWidget *parent) : Widget_DialogBase(parent)
{
    buildForm();
}

Widget_emap_modify_object::~Widget_emap_modify_object() = default;

void Widget_emap_modify_object::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_emap_modify_object"));
    setWindowTitle(QStringLiteral("Form"));
    setFixedSize(400, 300);
    // Every control gets this widget as parent and is deleted with it.
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto *form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    form->setVerticalSpacing(20);
    m_nameLabel = new QLabel(QStringLiteral("TextLabel"), this);
    m_nameLabel->setObjectName(QStringLiteral("m_objectNamelable"));
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("m_objectname_edit"));
    m_linkLabel = new QLabel(QStringLiteral("TextLabel"), this);
    m_linkLabel->setObjectName(QStringLiteral("m_linkLanle"));
    form->addRow(m_nameLabel, m_name);
    form->addRow(m_linkLabel);
    layout->addLayout(form);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("listWidget"));
    layout->addWidget(m_list);
    auto *choices = new QHBoxLayout;
    choices->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_colourLabel = new QLabel(QStringLiteral("TextLabel"), this);
    m_colourLabel->setObjectName(QStringLiteral("m_colorLable"));
    m_colour = new QComboBox(this);
    m_colour->setObjectName(QStringLiteral("m_comboBox"));
    m_colour->setMinimumWidth(50);
    m_colour->setMaximumWidth(120);
    m_picLabel = new QLabel(QStringLiteral("TextLabel"), this);
    m_picLabel->setObjectName(QStringLiteral("m_picLabel"));
    m_picture = new QComboBox(this);
    m_picture->setObjectName(QStringLiteral("m_picComBox"));
    choices->addWidget(m_colourLabel);
    choices->addWidget(m_colour);
    choices->addWidget(m_picLabel);
    choices->addWidget(m_picture);
    layout->addLayout(choices);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addItem(new QSpacerItem(158, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_yes = new QPushButton(QStringLiteral("Yes"), this);
    m_yes->setObjectName(QStringLiteral("pushButton"));
    m_yes->setFixedSize(75, 23);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("pushButton_2"));
    m_cancel->setMaximumSize(75, 23);
    m_yes->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_cancel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttons->addWidget(m_yes);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    // Replaces the English captions given at creation with the texts of the current language.
    m_yes->setText(LoadStringFromID(315));
    m_cancel->setText(LoadStringFromID(151));
}

void Widget_emap_modify_object::showRecord(const KXEmapObject *object)
{
    m_picLabel->hide();
    m_picture->hide();
    // Without a record the picture row stays hidden and the colour box keeps index 0, which it
    // took when its first item was added.
    if (!object)
        return;
    if (object->isHotSpot()) {
        m_nameLabel->setText(LoadStringFromID(1216));
        m_linkLabel->setText(LoadStringFromID(1217));
        m_colourLabel->setText(LoadStringFromID(1218));
        m_picLabel->setText(LoadStringFromID(1219));
        m_name->setText(object->Name);
        m_picLabel->show();
        m_picture->show();
    } else if (object->isHotRegion()) {
        m_nameLabel->setText(LoadStringFromID(1214));
        m_linkLabel->setText(LoadStringFromID(1221));
        m_colourLabel->setText(LoadStringFromID(1222));
        m_name->setText(object->Name);
    }
    // Older rows may hold a colour as the text of its language.
    const QString key = KXEmapColors::keyOf(object->ColorName).toLower();
    // Index 0 is the fallback: a key that is not in the table shows as red. A stored "blue"
    // matches at i = 5 and selects the sixth entry.
    m_colour->setCurrentIndex(0);
    for (int i = 0; i < int(std::size(kBoxColours)); ++i) {
        if (key == QLatin1String(kBoxColours[i].key)) {
            m_colour->setCurrentIndex(i);
            break;
        }
    }
    // Any non-zero picType selects the second picture. This also runs for a hot region, whose
    // picture box is hidden.
    m_picture->setCurrentIndex(object->picType ? 1 : 0);
    // Passing the list to the item's constructor both appends the item and gives the list
    // ownership.
    auto *entry = new QListWidgetItem(object->Name, m_list);
    entry->setCheckState(Qt::Checked);
    entry->setSizeHint(QSize(entry->sizeHint().width(), 20));
    // Without the enabled flag the tick is display only; the operator cannot clear it.
    entry->setFlags(entry->flags() & ~Qt::ItemIsEnabled);
}

QString Widget_emap_modify_object::getObjectName() const
{
    return m_name->text();
}

QString Widget_emap_modify_object::getColorName() const
{
    // An empty box reports -1, which the range check turns into an empty string. Index 3 gives
    // "black".
    const int i = m_colour->currentIndex();
    return i >= 0 && i < int(std::size(kBoxColours)) ? QLatin1String(kBoxColours[i].key) : QString();
}

void Widget_emap_modify_object::yes()
{
    emit doneRequest(ResultConfirmed, nullptr);
}

// Sends nothing to take back edits already reported; the receiver learns of the cancel by
// ResultClosed alone.
void Widget_emap_modify_object::cancel()
{
    emit doneRequest(ResultClosed, nullptr);
}
