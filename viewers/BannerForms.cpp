// The hex document's banner forms, registered by name.
#include "BannerForms.h"

#include "HFDocumentOperationView.h"
#include "ui_FindReplaceBanner.h"
#include "ui_JumpToOffsetBanner.h"
#include "ui_MoveSelectionByBanner.h"
#include "ui_SaveBanner.h"

namespace {

template <class Form> HFDocumentOperationView::NibLoader Loader()
{
    return [](QObject*) -> QList<QObject*> {
        auto* view = new HFDocumentOperationView;
        Form form;
        form.setupUi(view);
        return {view};
    };
}

} // namespace

void RegisterBannerForms()
{
    HFDocumentOperationView::registerNib(QStringLiteral("FindReplaceBanner"),
                                         Loader<Ui::FindReplaceBanner>());
    HFDocumentOperationView::registerNib(QStringLiteral("JumpToOffsetBanner"),
                                         Loader<Ui::JumpToOffsetBanner>());
    HFDocumentOperationView::registerNib(QStringLiteral("MoveSelectionByBanner"),
                                         Loader<Ui::MoveSelectionByBanner>());
    HFDocumentOperationView::registerNib(QStringLiteral("SaveBanner"), Loader<Ui::SaveBanner>());
}
