/*
 * Builds the dialog content for choosing the channels an alarm configuration is copied to. A tree
 * shows the shared group model through a filtering proxy, and a delegate draws its items. The
 * buttons only emit doneRequest with a result; the copying itself is left to whoever receives it.
 */
#include "KXCopyAlarmConfig.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include "widgets/CXmlLanguage.h"
#include "devices/KXAlarmConfigDelege.h"
#include "devices/KxTreeView.h"
#include "shell/Model_ServiceLocator.h"
#include "devices/kxTreeModel.h"
#include "devices/kxTreeModelProxy.h"

KXCopyAlarmConfig::KXCopyAlarmConfig(QWidget *parent)
    : Widget_DialogBase(parent), m_tree(new KxTreeView(this)), m_pbtnYes(new QPushButton(this)),
      m_pbtnCancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("Mydialogwidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(220, 400);
    setMinimumSize(210, 400);
    m_tree->setObjectName(QStringLiteral("CopytreeView"));
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_tree, 0, 0);
    auto *buttons = new QHBoxLayout;
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(m_pbtnYes);
    buttons->addWidget(m_pbtnCancel);
    layout->addLayout(buttons, 1, 0);
    // Needs the tree and both buttons to exist already, since it sets their texts, model and
    // delegate.
    InitWidget();
    connect(m_pbtnYes, &QPushButton::clicked, this, &KXCopyAlarmConfig::ConfirmCopyConfig);
    connect(m_pbtnCancel, &QPushButton::clicked, this, [this] { emit doneRequest(ResultClosed, nullptr); });
}

KXCopyAlarmConfig::~KXCopyAlarmConfig()
{
    // The view goes before the proxy and the delegate it uses.
    delete m_tree;
    // The proxy and the delegate are created without a parent, and the view does not take
    // ownership of either, so they have to be deleted here.
    delete m_proxy;
    delete m_delegate;
}

void KXCopyAlarmConfig::InitWidget()
{
    for (QPushButton *button : {m_pbtnYes, m_pbtnCancel}) {
        button->setMinimumWidth(75);
        button->setObjectName(QStringLiteral("tablebtn"));
    }
    m_pbtnYes->setText(LoadStringFromID(754));
    m_pbtnCancel->setText(LoadStringFromID(755));

    m_tree->setMinimumSize(200, 400);
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->setIconSize(QSize(25, 25));
    m_tree->setChannelDragEnabled(false);
    m_proxy = new kxTreeModelProxy(true);
    m_proxy->setRexType(kxTreeModelProxy::RexChannelsByName);
    // The source is the application's shared model, not a copy, so this dialog must not delete it.
    m_proxy->setSourceModel(Model_ServiceLocator::getGroupModel());
    m_proxy->setDynamicSortFilter(true);
    m_proxy->update();
    m_tree->setModel(m_proxy);
    m_tree->setProxyModel(m_proxy);
    m_delegate = new KXAlarmConfigDelege(1);
    m_tree->setItemDelegate(m_delegate);
    // Item views paint on their viewport, so that is the widget to repaint. QOverload picks the
    // update() without arguments among its overloads.
    connect(m_delegate, &KXAlarmConfigDelege::UpDateConfigView, m_tree->viewport(),
            QOverload<>::of(&QWidget::update));
}

void KXCopyAlarmConfig::ConfirmCopyConfig()
{
    emit doneRequest(ResultAccepted, nullptr);
}
