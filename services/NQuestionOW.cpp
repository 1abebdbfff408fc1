/*
 * Asks what to do with an item that already exists: it shows both items side by side, offers
 * replace, skip, resume and cancel, and lets the user type another name. SetMessage fills the
 * labels and sets iName, the name against which NameEdited and ButtonPressed detect a rename. The
 * check box and a new name exclude each other: ticking the box restores the name and locks the
 * field, and typing a new name clears the box. ButtonPressed turns button, box and name into the
 * code that ends the sheet. While shown, the sheet follows its window through an event filter.
 */
#include "NQuestionOW.h"

#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "NFormat.h"
#include "QuestionRules.h"
#include "UserDefaults.h"
#include "services/NPrefs.h"

namespace {

QString Text(const CString& s)
{
    return QString::fromStdU16String(s.Text());
}

// The place labels of the new and the existing item, by the record's kind.
std::pair<const char*, const char*> PlaceKeys(int32_t kind)
{
    // The first label goes to the upper row and the second to the lower one, so kind 2 shows
    // LocalStr above RemoteStr. Kinds outside 1 to 4 count as coming from an archive.
    switch (kind) {
    case 1:
        return {"RemoteStr", "LocalStr"};
    case 2:
        return {"LocalStr", "RemoteStr"};
    case 3:
        return {"LocalStr", "LocalStr"};
    case 4:
        return {"RemoteStr", "RemoteStr"};
    default:
        return {"ZipStr", "LocalStr"};
    }
}

// A new name names one item in the same folder: not empty, no "/" and
// not "." or "..".
bool IsItemName(const QString& name)
{
    // A zero character is refused as well, because the name would end there when read as a C
    // string.
    return !name.isEmpty() && !name.contains('/') && !name.contains(QChar(0)) && name != "." && name != "..";
}

// "QOWCheck": the state of the box, kept from sheet to sheet (in the user
// defaults directly where no preferences object runs).
bool ApplyAllPreference()
{
    if (NPrefs* prefs = NPrefs::Shared()) return prefs->QOWCheck();
    return tarvo::foundation::UserDefaults::Standard().Bool("QOWCheck", true);
}

void SetApplyAllPreference(bool on)
{
    if (NPrefs* prefs = NPrefs::Shared())
        prefs->SetQOWCheck(on);
    else
        tarvo::foundation::UserDefaults::Standard().SetBool("QOWCheck", on);
}

// The normal colour comes from the parent, since the label's own palette may still be red from an
// earlier call. The label must therefore already have a parent, that is, sit in the sheet's
// layout.
void Colour(QLabel* label, bool red)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     red ? QColor(Qt::red) : label->parentWidget()->palette().color(QPalette::WindowText));
    label->setPalette(palette);
}

} // namespace

NQuestionOW::NQuestionOW(QWidget* parent) : PSheet(parent)
{
    iIcon = new QLabel;
    iIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    iMessage = new QLabel;
    iMessage->setWordWrap(true);
    iNewName = new QLineEdit;
    iMessage1 = new QLabel;
    iMessage2 = new QLabel;
    iSize1 = new QLabel;
    iSize2 = new QLabel;
    iDate1 = new QLabel;
    iDate2 = new QLabel;
    iCheck = new QCheckBox(L("suppAFABtn"));
    iReplaceBt = new QPushButton(L("BtnReplace"));
    iSkipBt = new QPushButton(L("BtnSkip"));
    iResumeBt = new QPushButton(L("BtnResume"));
    iCancelBt = new QPushButton(L("BtnCancel"));

    auto* compare = new QGridLayout;
    compare->addWidget(iMessage1, 0, 0);
    compare->addWidget(iSize1, 0, 1);
    compare->addWidget(iDate1, 0, 2);
    compare->addWidget(iMessage2, 1, 0);
    compare->addWidget(iSize2, 1, 1);
    compare->addWidget(iDate2, 1, 2);
    compare->setHorizontalSpacing(16);
    auto* text = new QVBoxLayout;
    text->addWidget(iMessage);
    text->addWidget(iNewName);
    text->addLayout(compare);
    text->addWidget(iCheck);
    auto* top = new QHBoxLayout;
    top->addWidget(iIcon, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(iCancelBt);
    buttons->addStretch(1);
    buttons->addWidget(iSkipBt);
    buttons->addWidget(iResumeBt);
    buttons->addWidget(iReplaceBt);
    auto* column = new QVBoxLayout(this);
    column->addLayout(top);
    column->addLayout(buttons);
    setMinimumWidth(460);

    for (auto [button, tag] :
         {std::pair{iReplaceBt, kReplace}, {iSkipBt, kSkip}, {iResumeBt, kResume}, {iCancelBt, kCancel}}) {
        // An auto-default button would take over the Return key when focused; switching this off
        // keeps Return on iReplaceBt.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, tag = tag] { ButtonPressed(tag); });
    }
    iReplaceBt->setDefault(true);
    iCheck->setChecked(ApplyAllPreference());
    // Called directly because the signal is not connected yet, and the box would not emit it
    // anyway if its state did not change.
    ApplyForAll();
    connect(iCheck, &QCheckBox::toggled, this, [this] { ApplyForAll(); });
    // textEdited comes only from the user's typing. The setText calls in SetMessage and
    // ApplyForAll do not emit it, so they cannot clear the box.
    connect(iNewName, &QLineEdit::textEdited, this, &NQuestionOW::NameEdited);
    iReplaceBt->setFocus();
}

bool NQuestionOW::SetMessage(const std::string& format, const COverwriteRecord* record, const QString& folder)
{
    CString name, size1, size2, date1, date2;
    int32_t kind = 0;
    // When the record cannot be read, the sheet is left unchanged and the caller learns it from
    // the result.
    if (!ReadOverwriteRecord(record, &name, &size1, &size2, &date1, &date2, &kind)) return false;
    iName = Text(name);
    iMessage->setText(
        QString::fromStdString(FormatWithArguments(format, iName.toStdString(), folder.toStdString())));
    iNewName->setText(iName);
    const auto [first, second] = PlaceKeys(kind);
    iMessage1->setText(L(first));
    iMessage2->setText(L(second));
    iSize1->setText(Text(size1));
    iSize2->setText(Text(size2));
    iDate1->setText(Text(date1));
    iDate2->setText(Text(date2));
    // The displayed texts are compared, not the values behind them, so two sizes that read the
    // same are not marked. A difference turns both cells of the pair red.
    const bool sizes = size1.Text() != size2.Text();
    const bool dates = date1.Text() != date2.Text();
    Colour(iSize1, sizes);
    Colour(iSize2, sizes);
    Colour(iDate1, dates);
    Colour(iDate2, dates);
    return true;
}

// Has to come after SetMessage, which would write the sizes and their colours again.
void NQuestionOW::SetUndefinedSizes()
{
    for (QLabel* size : {iSize1, iSize2}) {
        size->setText(QStringLiteral("-"));
        Colour(size, false);
    }
}

void NQuestionOW::SetFolderItem()
{
    // The key is kept and not only the title, because ApplyForAll and NameEdited put the button's
    // title back from it.
    iReplaceKey = "BtnMerge";
    iReplaceBt->setText(L(iReplaceKey));
}

void NQuestionOW::SetButtons(uint32_t mask)
{
    // Bit 0x40 offers resume, and 0x80 alone shows the button disabled: 0xC0 gives an enabled
    // button, 0x80 a grey one, and a mask with neither bit hides it.
    if (mask & 0x40) {
        iResumeBt->setEnabled(true);
        iResumeBt->setVisible(true);
        iResumeBt->setDefault(false);
        iReplaceBt->setDefault(true);
        return;
    }
    iResumeBt->setEnabled(false);
    iResumeBt->setVisible((mask & 0x80) != 0);
}

void NQuestionOW::ApplyForAll()
{
    const bool all = iCheck->isChecked();
    iNewName->setEnabled(!all);
    // One typed name cannot serve all items, so ticking the box undoes an edit and its effect on
    // the replace button. Unticking only unlocks the field.
    if (all) {
        iNewName->setText(iName);
        iReplaceBt->setText(L(iReplaceKey));
        iReplaceBt->setEnabled(true);
    }
}

bool NQuestionOW::iApplyAll() const
{
    return iCheck->isChecked();
}

void NQuestionOW::setIApplyAll(bool on)
{
    iCheck->setChecked(on);
}

void NQuestionOW::NameEdited(const QString& text)
{
    const bool same = text == iName;
    iReplaceBt->setText(L(same ? iReplaceKey : "NewName"));
    // Also disables the button for an empty field, so that an unusable name cannot be sent by a
    // click.
    iReplaceBt->setEnabled(IsItemName(text));
    // Clearing the box calls ApplyForAll through its signal; with the box off that only enables
    // the field, so the typed text stays.
    if (!same) iCheck->setChecked(false);
}

void NQuestionOW::ButtonPressed(int tag)
{
    if (tag != kCancel && focusWidget()) focusWidget()->clearFocus(); // ends an edit in progress
    int code = tag;
    // With the box ticked each button has a separate code for all items: 4 for replace, 16 for
    // skip, 128 for resume and 79 for cancel. Unticked, the button's own tag is the code, except
    // for a rename.
    if (iCheck->isChecked()) {
        switch (tag) {
        case kReplace:
            code = 4;
            break;
        case kSkip:
            code = 16;
            break;
        case kResume:
            code = 128;
            break;
        default:
            code = 79;
            break;
        }
    } else if (tag == kReplace && iNewName->text() != iName) {
        // Leaves the sheet open with the name still in the field. A usable name replaces iName,
        // and code 0 tells the caller to take it from there.
        if (!IsItemName(iNewName->text())) return;
        iName = iNewName->text();
        code = 0;
    }
    // The box is remembered whichever button ends the sheet, cancel included.
    SetApplyAllPreference(iCheck->isChecked());
    EndSheet(code);
}

void NQuestionOW::showEvent(QShowEvent* event)
{
    PSheet::showEvent(event);
    if (QWidget* window = parentWidget() ? parentWidget()->window() : nullptr) {
        // The sheet can be shown more than once; removing the filter first keeps it installed a
        // single time.
        window->removeEventFilter(this);
        window->installEventFilter(this);
    }
    CentreOverWindow();
}

bool NQuestionOW::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The event is only watched and still passed on, so the window handles its moves and resizes
    // as usual.
    if (isVisible() && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show))
        CentreOverWindow();
    return PSheet::eventFilter(watched, event);
}

// Centred across the window, near its top, and kept on its screen.
void NQuestionOW::CentreOverWindow()
{
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (window == nullptr || !window->isVisible()) return;
    const QRect over = window->frameGeometry();
    QRect place(QPoint(0, 0), frameGeometry().size());
    place.moveCenter(over.center());
    // The gap is a sixth of the window's height but at most 80: a height of 300 gives 50, and 900
    // gives 80 instead of 150.
    place.moveTop(over.top() + qMin(over.height() / 6, 80));
    if (const QScreen* screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        // On a screen from 0 to 1919 a sheet 460 wide can start at 1459 at most, so a left edge of
        // 1600 moves back to 1459. The inner qMax keeps the range valid when the sheet is wider
        // than the screen; it then starts at the screen's left edge.
        place.moveLeft(qBound(area.left(), place.left(), qMax(area.left(), area.right() - place.width())));
        place.moveTop(qBound(area.top(), place.top(), qMax(area.top(), area.bottom() - place.height())));
    }
    move(place.topLeft());
}
