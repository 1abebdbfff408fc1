// The notices of a pane about queued transfers (the blinking "added" text
// and the sheet when a pane with queued tasks disconnects), and the expiry
// of the location cache.
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>

#include <cmath>

#include "browser/NFileBrowser.h"
#include "browser/NPaneDelegate.h"
#include "browser/NTypeHeadOutline.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/PDelayedCalls.h"
#include "NFormat.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {

// The three timed steps of a notice share this key, so one Cancel drops them together.
constexpr const char* kBlink = "NotifyOfAddedItems";
constexpr double kGeoCacheAge = 1296000; // 15 days
// Seconds from the start of 1970 to the start of 2001, subtracted from Unix time to give the scale
// on which cache dates are compared.
constexpr double kSince2001 = 978307200;

} // namespace

// ---- notices ----

void NFileBrowser::NotifyOfAddedItems(int32_t count, bool download, bool first)
{
    if (iDelegate != nullptr) iDelegate->ShowTQNotificationForBrowser(this, count, download);
    QWidget* box = ProgressBox();
    QLabel* field = OnScreenStatus();
    if (first || box == nullptr || box->isHidden() || field == nullptr) return;
    // A notice already blinking keeps the text it saved.
    PDelayedCalls::Cancel(this, kBlink);
    // A second notice within 1.5 s finds the text already saved; saving again would store the
    // notice itself as the original.
    if (!iOrigStatusString) iOrigStatusString = field->text();
    field->setText(L("StatADDQ"));
    // The notice shows at 0 s, blanks at 0.5 s, returns at 0.8 s and ends at 1.5 s. Each step asks
    // for the field again, since it may have gone meanwhile.
    PDelayedCalls::Perform(this, kBlink, 0.5, [this] {
        if (QLabel* shown = OnScreenStatus()) shown->clear();
    });
    PDelayedCalls::Perform(this, kBlink, 0.8, [this] {
        if (QLabel* shown = OnScreenStatus()) shown->setText(L("StatADDQ"));
    });
    PDelayedCalls::Perform(this, kBlink, 1.5, [this] { FinishNotify(); });
}

void NFileBrowser::FinishNotify()
{
    QLabel* field = OnScreenStatus();
    if (field != nullptr && field->text() == L("StatADDQ")) field->clear();
    // The optional tells "nothing saved" from "an empty text was saved", and the reset lets the
    // next notice save afresh.
    if (iOrigStatusString) {
        if (field != nullptr) field->setText(*iOrigStatusString);
        iOrigStatusString.reset();
    }
}

void NFileBrowser::BrowserRemoteDisconnected()
{
    const int32_t tasks = iDelegate != nullptr ? iDelegate->RemoveFileBrowser(this) : 0;
    // The task count comes from RemoveFileBrowser, so the pane has to be removed from the delegate
    // before this test.
    if (tasks > 0 && iType == BT_REMOTE)
        PDelayedCalls::Perform(this, "TransferInProgressNotify", 0,
                               [this, tasks] { TransferInProgressNotify(tasks); });
    TransferFinishedFromTM(true, nullptr);
}

void NFileBrowser::TransferInProgressNotify(int32_t)
{
    if (UserDefaults::Standard().Bool("noNeedTinPMessage", false)) return;
    QWidget* window = iBrowser2 != nullptr ? iBrowser2->window() : nullptr;
    auto* box = new QMessageBox(window);
    // open() returns at once, so the box lives on the heap and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Information);
    box->setText(L("TMTrans2"));
    box->setInformativeText(L("TransWait2"));
    box->addButton(L("BtnOK"), QMessageBox::AcceptRole);
    box->addButton(L("BtnTQ"), QMessageBox::RejectRole);
    box->setCheckBox(new QCheckBox(L("TinPSuppress"), box));
    // finished comes whichever way the box is closed, so the tick is stored with either button.
    connect(box, &QMessageBox::finished, this, [this, box] { NotifyDidEnd(box->checkBox()->isChecked()); });
    iNotice = box;
    box->open();
}

void NFileBrowser::NotifyDidEnd(bool suppress)
{
    UserDefaults::Standard().SetBool("noNeedTinPMessage", suppress);
}

// ---- the location cache ----

bool NFileBrowser::ExpireGeoCache(UserDefaults& defaults, double now)
{
    // This is a copy; it is written back only if an entry was dropped.
    PropertyValue::Dictionary cache = defaults.Dictionary("geoCache");
    bool removed = false;
    for (auto it = cache.begin(); it != cache.end();) {
        const PropertyValue* date = nullptr;
        if (it->second.IsDictionary()) {
            const auto& entry = it->second.AsDictionary();
            const auto found = entry.find("date");
            if (found != entry.end()) date = &found->second;
        }
        double when = 0;
        // Entries without a usable date are kept, as their age cannot be told.
        const bool dated = date != nullptr && (date->IsDate() || date->IsNumber());
        if (dated) when = date->IsDate() ? date->AsDate() : date->AsReal();
        // The absolute difference also drops dates too far in the future. With now at 800000000,
        // an entry dated 798000000 goes, one dated 799000000 stays, and one exactly 15 days away
        // stays too.
        if (dated && std::fabs(now - when) > kGeoCacheAge) {
            it = cache.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed) defaults.Set("geoCache", PropertyValue::MakeDictionary(std::move(cache)));
    return removed;
}

void NFileBrowser::ExpireGeoCacheOnce()
{
    // The initializer of a local static runs once per process, so later calls do nothing.
    static const bool once = [] {
        const double now = static_cast<double>(QDateTime::currentSecsSinceEpoch()) - kSince2001;
        ExpireGeoCache(UserDefaults::Standard(), now);
        return true;
    }();
    (void)once;
}
