/*
 * Builds a warning row of icon, selectable message and two buttons, and hands each click to an
 * optional callback that the owner sets.
 */
#include "browser/NConnectFailure.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "NFormat.h"

NConnectFailure::NConnectFailure(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("ConnectFailure"));
    setFrameShape(QFrame::StyledPanel);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    iMessage = new QLabel(this);
    iMessage->setWordWrap(true);
    iMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    iTryAgain = new QPushButton(L("BtnTryAgain"), this);
    iClose = new QPushButton(L("BtnCloseTab"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(iClose);
    buttons->addWidget(iTryAgain);
    auto* text = new QVBoxLayout;
    text->addWidget(iMessage);
    text->addLayout(buttons);
    auto* row = new QHBoxLayout(this);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addLayout(text, 1);
    connect(iTryAgain, &QPushButton::clicked, this, [this] {
        // Hidden before the callback, so that a new failure reported through Show() from inside it
        // stays visible.
        hide();
        if (onTryAgain) onTryAgain();
    });
    connect(iClose, &QPushButton::clicked, this, [this] {
        hide();
        if (onClose) onClose();
    });
    // An explicit hide keeps the notice hidden when its parent is shown; it then takes no room in
    // the parent's layout until Show().
    hide();
}

void NConnectFailure::Show(const QString& what)
{
    iMessage->setText(what);
    show();
}
