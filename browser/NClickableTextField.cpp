/*
 * A left click released inside the field flips one stored flag that every such field shares,
 * writes it out and then calls the single registered listener. The derived class reuses the same
 * click test but runs its own action and leaves the flag as it is. Other releases go on to the
 * label.
 */
#include "browser/NClickableTextField.h"

#include "platform/foundation/UserDefaults.h"

using tarvo::foundation::UserDefaults;

namespace {

constexpr const char* kModeKey = "statusSecondVer";

// Built on first use; setting a new listener replaces the previous one.
std::function<void()>& ModeListener()
{
    static std::function<void()> listener;
    return listener;
}

bool IsClick(const QMouseEvent* event, const QWidget* field)
{
    // The position is relative to the field, so letting go outside it does not count as a click.
    return event->button() == Qt::LeftButton && field->rect().contains(event->position().toPoint());
}

} // namespace

NClickableTextField::NClickableTextField(QWidget* parent) : NElidedLabel(parent)
{
    UserDefaults& defaults = UserDefaults::Standard();
    if (!defaults.HasStored(kModeKey)) defaults.SetBool(kModeKey, false);
}

NClickableTextField::NClickableTextField(KeepMode, QWidget* parent) : NElidedLabel(parent) {}

void NClickableTextField::SetClickable(bool clickable)
{
    iClickable = clickable;
    if (clickable)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    update();
}

bool NClickableTextField::SecondVersion()
{
    return UserDefaults::Standard().Bool(kModeKey, false);
}

void NClickableTextField::SetModeListener(std::function<void()> listener)
{
    ModeListener() = std::move(listener);
}

void NClickableTextField::mouseReleaseEvent(QMouseEvent* event)
{
    if (!IsClick(event, this)) {
        NElidedLabel::mouseReleaseEvent(event);
        return;
    }
    UserDefaults& defaults = UserDefaults::Standard();
    // Stored before the listener runs, so that SecondVersion() already gives it the flipped value.
    defaults.SetBool(kModeKey, !SecondVersion());
    defaults.Synchronize();
    if (ModeListener()) ModeListener()();
}

NJustClickableTextField::NJustClickableTextField(QWidget* parent) : NClickableTextField(KeepMode{}, parent)
{
    SetClickable(true);
}

void NJustClickableTextField::mouseReleaseEvent(QMouseEvent* event)
{
    if (!IsClick(event, this) || !iAction) {
        // Skips the direct base class on purpose: its handler would flip the mode.
        NElidedLabel::mouseReleaseEvent(event);
        return;
    }
    iAction(event);
}
