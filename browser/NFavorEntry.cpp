/*
 * Builds a sheet with two radio buttons that choose between an edited title and the path itself.
 * The stored preference sets the first choice, SetEdit fills in both texts, and OK fixes the
 * result before the sheet ends. The owner's end callback can then read it through Name().
 */
#include "NFavorEntry.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "NFormat.h"
#include "services/NPrefs.h"

NFavorEntry::NFavorEntry(QWidget* parent) : NSheet(parent)
{
    setObjectName(QStringLiteral("FavoriteMgr"));
    setWindowTitle(L("FavorSheetTitle"));
    iRadioName = new QRadioButton(L("FavorUseName"));
    iFavorName = new QLineEdit;
    iRadioPath = new QRadioButton(L("FavorUsePath"));
    iStatic = new QLabel;
    iStatic->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* group = new QButtonGroup(this);
    group->addButton(iRadioName, 1);
    group->addButton(iRadioPath, 2);
    // Created without a parent; adding them to the layout hands them to the sheet.
    for (QWidget* w : {static_cast<QWidget*>(iRadioName), static_cast<QWidget*>(iFavorName),
                       static_cast<QWidget*>(iRadioPath), static_cast<QWidget*>(iStatic)})
        layout()->addWidget(w);

    auto* box = new QDialogButtonBox;
    QPushButton* ok = box->addButton(L("BtnOK"), QDialogButtonBox::AcceptRole);
    box->addButton(L("BtnCancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, [this] { ButtonPressed(1); });
    connect(box, &QDialogButtonBox::rejected, this, [this] { ButtonPressed(2); });
    layout()->addWidget(box);
    connect(group, &QButtonGroup::idClicked, this, [this](int tag) { RadioChanged(tag); });

    const bool pathAsName = NPrefs::Shared() && NPrefs::Shared()->FavorPrefStatic();
    (pathAsName ? iRadioPath : iRadioName)->setChecked(true);
    // Set here directly, because idClicked comes from user clicks and not from setChecked.
    iFavorName->setEnabled(!pathAsName);
}

NFavorEntry::~NFavorEntry() = default;

void NFavorEntry::SetEdit(const QString& name, const QString& path)
{
    iFavorName->setText(name);
    iFavorName->selectAll();
    iStatic->setText(path);
}

int NFavorEntry::Choice() const
{
    return iRadioPath->isChecked() ? 2 : 1;
}

// Also checks the button itself, so that a call from code has the same effect as a click.
void NFavorEntry::RadioChanged(int tag)
{
    (tag == 2 ? iRadioPath : iRadioName)->setChecked(true);
    iFavorName->setEnabled(tag != 2);
    if (tag == 2) return;
    iFavorName->setFocus();
    iFavorName->selectAll();
}

void NFavorEntry::ButtonPressed(int tag)
{
    // Cancel leaves both the preference and the title untouched, so Name() stays empty.
    if (tag == 1) {
        if (NPrefs* prefs = NPrefs::Shared()) prefs->SetFavorPrefStatic(Choice() == 2);
        iName = Choice() == 1 ? iFavorName->text() : iStatic->text();
    }
    // Must come last: the end callback reads the title.
    EndSheet(tag);
}
