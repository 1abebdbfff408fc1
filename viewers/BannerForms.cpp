// The hex document's banner forms, registered by name.
#include "BannerForms.h"

#include <type_traits>

#include "BaseDataDocument.h"
#include "HFFindReplaceBackgroundView.h"
#include "HFFindReplaceOperationView.h"
#include "ui_FindReplaceBanner.h"
#include "ui_JumpToOffsetBanner.h"
#include "ui_MoveSelectionByBanner.h"
#include "ui_SaveBanner.h"

namespace {

// Builds a loader for each banner form and registers it under the form's name, so widgets are made
// only when a loader runs. A loader creates the view, lets the form fill it and returns that view
// as the sole top-level object. Find and replace alone has its own view class, which also receives
// the document.
template <class Form, class View = HFDocumentOperationView> HFDocumentOperationView::NibLoader Loader()
{
    return [](QObject* owner) -> QList<QObject*> {
        auto* view = new View;
        if constexpr (std::is_same_v<View, HFFindReplaceOperationView>)
            view->setDocument(qobject_cast<BaseDataDocument*>(owner));
        // The form only holds pointers; the widgets belong to the view and outlive it.
        Form form;
        form.setupUi(view);
        return {view};
    };
}

} // namespace

void RegisterBannerForms()
{
    HFDocumentOperationView::registerNib(QStringLiteral("FindReplaceBanner"),
                                         Loader<Ui::FindReplaceBanner, HFFindReplaceOperationView>());
    HFDocumentOperationView::registerNib(QStringLiteral("JumpToOffsetBanner"),
                                         Loader<Ui::JumpToOffsetBanner>());
    HFDocumentOperationView::registerNib(QStringLiteral("MoveSelectionByBanner"),
                                         Loader<Ui::MoveSelectionByBanner>());
    HFDocumentOperationView::registerNib(QStringLiteral("SaveBanner"), Loader<Ui::SaveBanner>());
}
