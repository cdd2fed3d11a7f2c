/*
 * Builds a page with a map editor above a control bar and decides which bar buttons can be seen at
 * each moment. The constructor creates the widgets, then Init gives the buttons their pictures and
 * CreateConnect wires them; initEditEmapWidget must follow to hand over the map. Tool clicks go
 * straight to the editor, whose signals either set the buttons or are passed on as signals of this
 * class. initEditEmapWidget, showEditEmapObjectButtonResp and OnPreviewBtnClick show and hide
 * overlapping groups of buttons, so what is visible depends on the order in which they ran.
 */
#include "KXConfigEmapWidget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "KXEditEmapWidget.h"
#include "widgets/CXmlLanguage.h"
#include "widgets/ResFun.h"
#include "widgets/SSToolButton.h"

namespace {

constexpr int kPreviewText = 1201;
constexpr int kEditText = 1202;
constexpr int kButtonSize = 48;

} // namespace

KXConfigEmapWidget::KXConfigEmapWidget(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("KXConfigEmapWidget"));
    resize(966, 705);
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    auto *editorRow = new QHBoxLayout;
    editorRow->setObjectName(QStringLiteral("horizontalLayout"));
    m_pPaintMapWidget = new KXEditEmapWidget(this);
    m_pPaintMapWidget->setObjectName(QStringLiteral("m_pPaintMapWidget"));
    editorRow->addWidget(m_pPaintMapWidget);
    // Stretch 1 here against 0 for the bar gives all spare height to the editor.
    column->addLayout(editorRow, 1);

    m_pCtrFrame = new QFrame(this);
    m_pCtrFrame->setObjectName(QStringLiteral("m_pCtrFrame"));
    m_pCtrFrame->setFrameShape(QFrame::StyledPanel);
    m_pCtrFrame->setFrameShadow(QFrame::Raised);
    auto *bar = new QHBoxLayout(m_pCtrFrame);
    bar->setObjectName(QStringLiteral("horizontalLayout_3"));
    bar->setContentsMargins(30, 20, 30, 20);
    auto button = [this](const char *name) {
        auto *made = new SSToolButton(m_pCtrFrame, false);
        made->setObjectName(QLatin1String(name));
        made->setFixedSize(kButtonSize, kButtonSize);
        made->setIconSize(QSize(kButtonSize, kButtonSize));
        return made;
    };
    m_pBtnBack = button("m_pBtnBack");
    bar->addWidget(m_pBtnBack);
    // This expanding spacer and its equal behind the tools share the spare width, which keeps the
    // tool group between the back button and the preview switch.
    bar->addItem(new QSpacerItem(163, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *tools = new QHBoxLayout;
    tools->setObjectName(QStringLiteral("horizontalLayout_2"));
    tools->setSpacing(20);
    m_pBtnAddMap = button("m_pBtnAddMap");
    m_pBtnEditMap = button("m_pBtnEditMap");
    m_pBtnDelMap = button("m_pBtnDelMap");
    m_pBtnEditCh = button("m_pBtnEditCh");
    m_pBtnDelCh = button("m_pBtnDelCh");
    m_pBtnClearAlarm = button("m_pBtnClearAlarm");
    for (SSToolButton *tool :
         {m_pBtnAddMap, m_pBtnEditMap, m_pBtnDelMap, m_pBtnEditCh, m_pBtnDelCh, m_pBtnClearAlarm})
        tools->addWidget(tool);
    bar->addLayout(tools);
    bar->addItem(new QSpacerItem(163, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pBtnPreview = new QPushButton(QStringLiteral("Preview"), m_pCtrFrame);
    m_pBtnPreview->setObjectName(QStringLiteral("m_pBtnPreview"));
    m_pBtnPreview->setMinimumSize(110, 40);
    m_pBtnPreview->setMaximumHeight(48);
    // Being checkable, the button sends its new state with clicked, and OnPreviewBtnClick takes
    // that as bPreview.
    m_pBtnPreview->setCheckable(true);
    m_pBtnPreview->setChecked(false);
    bar->addWidget(m_pBtnPreview);
    column->addWidget(m_pCtrFrame, 0);
    // Both calls use the button and editor pointers, so they have to come after everything above
    // has been created.
    Init();
    CreateConnect();
}

KXConfigEmapWidget::~KXConfigEmapWidget() = default;

void KXConfigEmapWidget::Init()
{
    const struct
    {
        SSToolButton *button;
        const char *image;
    } images[] = {
        {m_pBtnBack, "emap/back"},
        {m_pBtnAddMap, "emap/emap-hot-region-add"},
        {m_pBtnEditMap, "emap/emap-hot-region-modify"},
        {m_pBtnDelMap, "emap/emap-hot-region-del"},
        {m_pBtnEditCh, "emap/emap-hotspot-modify"},
        {m_pBtnDelCh, "emap/emap-hotspot-del"},
        {m_pBtnClearAlarm, "emap/clear-alarm"},
    };
    for (const auto &row : images) {
        row.button->setText(QString());
        row.button->setBorderImage(ResFun::GetPngResUrlByName(QLatin1String(row.image), true), 3, kButtonSize,
                                   6, 0);
    }
}

void KXConfigEmapWidget::CreateConnect()
{
    // The lambda reads m_pPrevWidget at the click, not now, so the view to return to can be set or
    // changed after construction.
    connect(m_pBtnBack, &SSToolButton::clicked, this, [this] { emit onBackReq(m_pPrevWidget); });
    connect(m_pBtnClearAlarm, &SSToolButton::clicked, m_pPaintMapWidget, &KXEditEmapWidget::clearAllAlarm);
    // Adds this page to the signal, so the receiver knows which view the region was opened from.
    connect(m_pPaintMapWidget, &KXEditEmapWidget::onDbClickRegion, this,
            [this](KXEmap *map) { emit openRegionReq(map, this); });
    connect(m_pBtnPreview, &QPushButton::clicked, this, &KXConfigEmapWidget::OnPreviewBtnClick);
    connect(m_pPaintMapWidget, &KXEditEmapWidget::showEditEmapObjectButton, this,
            &KXConfigEmapWidget::showEditEmapObjectButtonResp);
    connect(m_pPaintMapWidget, &KXEditEmapWidget::pressEmaoObjectReq, this,
            &KXConfigEmapWidget::pressEmapObjSig);
    // Both edit buttons call one slot, as both delete buttons do below; the editor gets no hint
    // which of the two was pressed.
    connect(m_pBtnEditCh, &SSToolButton::clicked, m_pPaintMapWidget, &KXEditEmapWidget::modifyEmapObject);
    connect(m_pBtnEditMap, &SSToolButton::clicked, m_pPaintMapWidget, &KXEditEmapWidget::modifyEmapObject);
    // The slot name is overloaded; qOverload<>() picks the version without parameters.
    connect(m_pBtnDelCh, &SSToolButton::clicked, m_pPaintMapWidget,
            qOverload<>(&KXEditEmapWidget::deleteEmapObject));
    connect(m_pBtnDelMap, &SSToolButton::clicked, m_pPaintMapWidget,
            qOverload<>(&KXEditEmapWidget::deleteEmapObject));
    connect(m_pBtnAddMap, &SSToolButton::clicked, m_pPaintMapWidget, &KXEditEmapWidget::addHotRegion);
}

void KXConfigEmapWidget::initEditEmapWidget(KXEmap *map, int width, int height)
{
    m_map = map;
    // The editor gets what is left of the page's height after the bar, measured as the bar stands
    // at this call.
    m_pPaintMapWidget->init(map, width, height - m_pCtrFrame->height());
    // No object is selected yet, so only the back, add and preview buttons are left as they were.
    for (SSToolButton *button : {m_pBtnClearAlarm, m_pBtnDelCh, m_pBtnEditCh, m_pBtnDelMap, m_pBtnEditMap})
        button->hide();
}

void KXConfigEmapWidget::showEditEmapObjectButtonResp(bool bEdit, int flag)
{
    // Without editing the add button goes too; within this class only OnPreviewBtnClick(false)
    // shows it again.
    if (!bEdit) {
        for (SSToolButton *button : {m_pBtnAddMap, m_pBtnDelCh, m_pBtnEditCh, m_pBtnDelMap, m_pBtnEditMap})
            button->hide();
        return;
    }
    // Each kind shows its own pair and hides the other: after flag 0 and then flag 1, only the map
    // pair remains visible.
    if (flag == 0) {
        m_pBtnDelCh->show();
        m_pBtnEditCh->show();
        m_pBtnDelMap->hide();
        m_pBtnEditMap->hide();
    } else if (flag == 1) {
        m_pBtnDelMap->show();
        m_pBtnEditMap->show();
        m_pBtnDelCh->hide();
        m_pBtnEditCh->hide();
    } else {
        // Any other flag clears both pairs and the alarm button, but leaves the add button alone.
        for (SSToolButton *button :
             {m_pBtnClearAlarm, m_pBtnDelCh, m_pBtnEditCh, m_pBtnDelMap, m_pBtnEditMap})
            button->hide();
    }
}

void KXConfigEmapWidget::OnPreviewBtnClick(bool bPreview)
{
    // The editor switches first, so button signals it sends directly during the switch cannot
    // bring back what is hidden below.
    m_pPaintMapWidget->setEditMode(!bPreview);
    if (bPreview) {
        m_pBtnPreview->setText(LoadStringFromID(kPreviewText));
        // The back button is hidden as well, so the user has to leave preview before going back.
        for (SSToolButton *button :
             {m_pBtnBack, m_pBtnAddMap, m_pBtnEditMap, m_pBtnDelMap, m_pBtnEditCh, m_pBtnDelCh})
            button->hide();
        m_pBtnClearAlarm->show();
    } else {
        m_pBtnPreview->setText(LoadStringFromID(kEditText));
        // The edit and delete buttons stay out here; they return through
        // showEditEmapObjectButtonResp once the editor reports an object.
        m_pBtnBack->show();
        m_pBtnAddMap->show();
        m_pBtnClearAlarm->hide();
    }
}

void KXConfigEmapWidget::onTreeChannelClicked(quint64 chId)
{
    m_pPaintMapWidget->onTreeChannelResp(chId);
}
