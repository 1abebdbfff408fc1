/*
 * Connects the template panel to the document's representers. The panel is created on demand and
 * given the document's controller; changes of the bytes are passed on as delayed reruns. A
 * context-menu item stores the offset it was built for, and triggering it anchors the template
 * there.
 */
#include "templates/HFBinaryTemplateRepresenter.h"

#include <QMenu>

#include <cmath>

#include "Localization.h"
#include "UserDefaults.h"
#include "hexview/NHexController.h"
#include "templates/HFBinaryTemplateController.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

HFBinaryTemplateController* HFBinaryTemplateRepresenter::viewController()
{
    // Asking for the view makes createView() fill in iViewController.
    if (!iViewController) view();
    return iViewController;
}

QWidget* HFBinaryTemplateRepresenter::createView()
{
    auto* panel = new HFBinaryTemplateController;
    iViewController = panel;
    // The panel reads through the document's controller from the start; the
    // first run waits for a choice, a refresh or a change of the bytes.
    panel->setHexController(controller());
    return panel;
}

double HFBinaryTemplateRepresenter::minimumViewWidthForBytesPerLine(uint64_t) const
{
    return std::ceil(UserDefaults::Standard().Real("BinaryTemplateRepresenterWidth", 250));
}

void HFBinaryTemplateRepresenter::controllerDidChange(uint32_t bits)
{
    // A panel that was never built is not created just to follow a change.
    if (!iViewController || !controller()) return;
    if (bits & (kHexChangeContentValue | kHexChangeContentLength))
        iViewController->rerunTemplateWithController(controller());
}

void HFBinaryTemplateRepresenter::representerTextViewMenu(QMenu* menu, uint64_t position)
{
    if (!menu->actions().isEmpty()) menu->addSeparator();
    iMenuPosition = position;
    const QString format =
        QString::fromStdString(PLocalization::LookupUTF8("Anchor Template at Offset %llu"));
    // The looked-up format carries a printf-style mark, so the number is put in by text
    // replacement.
    QAction* item =
        menu->addAction(QString(format).replace(QLatin1String("%llu"), QString::number(position)));
    // The offset must lie on a byte: in a document of 100 bytes, 99 is enabled and 100 is not.
    item->setEnabled(controller() && position < controller()->contentsLength());
    connect(item, &QAction::triggered, this, &HFBinaryTemplateRepresenter::anchorTemplatesAt);
}

void HFBinaryTemplateRepresenter::anchorTemplatesAt()
{
    if (HFBinaryTemplateController* panel = viewController()) panel->anchorTo(iMenuPosition);
}
