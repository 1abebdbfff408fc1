/*
 * Keeps nine permission check boxes and an octal text field in step. Init comes first: it finds
 * the boxes by their "tag" property and connects the signals. A click rebuilds the text from the
 * boxes, and typing rebuilds the boxes from the text. Neither loops back, because setCheckState
 * and setText do not emit clicked or textEdited. Code sets the state with
 * ConvertPermCodeToButtons, for one mode or for several items that differ, and reads it with
 * GetPermValue or GetPermValueSet.
 */
#include "NPermService.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include <cstdlib>

#include "Localization.h"

namespace {

// Tags run from the owner's read bit to the others' execute bit: 0 gives 0400, 4 gives 020 and 8
// gives 01. The tag must be 0 to 8.
uint16_t BitOf(int tag)
{
    return static_cast<uint16_t>(0400 >> tag);
}

// The header cells with the tags 0 to 2 take the images; a label keeps its
// text where an image is missing.
void PutImages(QWidget* header, const char* const (&names)[3])
{
    if (!header) return;
    const QString folder = QString::fromStdString(PLocalization::ResourcesDir()) + QStringLiteral("/icons/");
    for (QLabel* cell : header->findChildren<QLabel*>()) {
        const QVariant tag = cell->property("tag");
        if (!tag.isValid() || tag.toInt() < 0 || tag.toInt() > 2) continue;
        const QString path = folder + QLatin1String(names[tag.toInt()]) + QStringLiteral(".png");
        if (QFileInfo::exists(path)) cell->setPixmap(QPixmap(path));
    }
}

// Pads to three digits, so mode 5 shows as "005".
QString Octal(unsigned mode)
{
    return QString::asprintf("%03o", mode);
}

} // namespace

NPermService::NPermService(QObject* parent) : QObject(parent) {}

NPermService::~NPermService() = default;

// Any of the widgets may be null. Call it once: a second call would connect the signals again.
NPermService* NPermService::Init(QWidget* matrix, QLineEdit* textF, QWidget* hi, QWidget* vi, bool reverse)
{
    iMatrix = matrix;
    iChmod = textF;
    iHorizIcons = hi;
    iVertIcons = vi;
    iReverse = reverse;
    if (iMatrix) {
        for (QCheckBox* box : iMatrix->findChildren<QCheckBox*>()) {
            const QVariant tag = box->property("tag");
            if (!tag.isValid() || tag.toInt() < 0 || tag.toInt() > 8) continue;
            iBoxes[tag.toInt()] = box;
            connect(box, &QCheckBox::clicked, this, [this] { ConvertButtonsToPermCode(); });
        }
    }
    if (iChmod) connect(iChmod, &QLineEdit::textEdited, this, [this] { controlTextDidChange(); });
    PutImages(iHorizIcons, {"perm_read", "perm_write", "perm_exec"});
    PutImages(iVertIcons, {"perm_user", "perm_group", "perm_other"});
    return this;
}

QCheckBox* NPermService::Box(int tag) const
{
    return tag >= 0 && tag < 9 ? iBoxes[tag] : nullptr;
}

bool NPermService::IsOn(const QCheckBox* box) const
{
    const bool selected = box->checkState() == Qt::Checked;
    // Without this line a mixed box would count as on when iReverse is set, since it is not
    // checked.
    if (box->checkState() == Qt::PartiallyChecked) return false;
    return selected != iReverse;
}

void NPermService::SetOn(QCheckBox* box, bool on) const
{
    // The inverse of IsOn: with iReverse set, a bit that is on shows as an unchecked box.
    box->setCheckState(on != iReverse ? Qt::Checked : Qt::Unchecked);
}

void NPermService::ConvertButtonsToPermCode()
{
    // Mixed boxes add nothing. With tags 0, 1, 2, 3, 5, 6 and 8 on, the text is "755".
    unsigned mode = 0;
    for (int tag = 0; tag < 9; ++tag)
        if (iBoxes[tag] && IsOn(iBoxes[tag])) mode |= BitOf(tag);
    if (iChmod) iChmod->setText(Octal(mode));
    SetFieldRed(false);
}

int NPermService::ConvertPermCodeToButtons(int mode, bool chmod)
{
    // Higher bits are dropped: 04755 shows and returns 0755.
    const int bits = mode & 0777;
    for (int tag = 0; tag < 9; ++tag) {
        if (!iBoxes[tag]) continue;
        iBoxes[tag]->setTristate(false);
        SetOn(iBoxes[tag], (bits & BitOf(tag)) != 0);
    }
    if (chmod && iChmod) {
        iChmod->setText(Octal(static_cast<unsigned>(bits)));
        // Called by hand because setText does not emit textEdited. It sets the boxes to the same
        // bits again and refreshes the field's colour.
        controlTextDidChange();
    }
    return bits;
}

void NPermService::ConvertPermCodeToButtons(uint16_t permSet, uint16_t permClear, bool chmod)
{
    for (int tag = 0; tag < 9; ++tag) {
        QCheckBox* box = iBoxes[tag];
        if (!box) continue;
        box->setTristate(true);
        const uint16_t bit = BitOf(tag);
        // permSet wins where both have the bit; a bit in permClear alone shows as mixed, and one
        // in neither as off. The pair from GetPermValueSet therefore restores the same boxes.
        if (permSet & bit)
            SetOn(box, true);
        else if (permClear & bit)
            box->setCheckState(Qt::PartiallyChecked);
        else
            SetOn(box, false);
    }
    if (chmod && iChmod) {
        iChmod->setText(Octal(permSet & 0777u));
        // controlTextDidChange is not used here, as it would turn the mixed boxes into plain ones.
        SetFieldRed(false);
    }
}

void NPermService::GetPermValueSet(uint16_t* set, uint16_t* keep) const
{
    uint16_t on = 0;
    // Starts with all bits kept, so mixed boxes and bits above 0777 stay as they are in (old &
    // keep) | set. With tag 1 on, tag 8 off and the rest mixed, 0455 becomes 0654.
    uint16_t kept = 0xFFFF;
    for (int tag = 0; tag < 9; ++tag) {
        const QCheckBox* box = iBoxes[tag];
        if (!box || box->checkState() == Qt::PartiallyChecked) continue;
        if (IsOn(box))
            on |= BitOf(tag);
        else
            kept &= static_cast<uint16_t>(~BitOf(tag));
    }
    if (set) *set = on;
    if (keep) *keep = kept;
}

bool NPermService::IsPermTextValid() const
{
    if (!iChmod) return false;
    const QString text = iChmod->text();
    if (text.isEmpty()) return false;
    // Refuses signs, blanks and the digits 8 and 9, which strtol would accept or stop at.
    for (QChar c : text)
        if (c < u'0' || c > u'7') return false;
    return text.toLong(nullptr, 8) <= kMaxMode;
}

long NPermService::GetPermValue()
{
    const QByteArray text = iChmod ? iChmod->text().toLatin1() : QByteArray();
    if (text.isEmpty()) {
        SetFieldRed(true);
        return 0;
    }
    char* end = nullptr;
    // Reads as far as the octal digits go: "79" returns 7 and turns the field red.
    const long value = std::strtol(text.constData(), &end, 8);
    SetFieldRed(!IsPermTextValid());
    return value;
}

void NPermService::controlTextDidChange()
{
    const long value = GetPermValue();
    // A negative number clears the boxes, and "1755" sets them as 755 does. They follow the text
    // even while it is marked invalid.
    const int bits = value > 0 ? static_cast<int>(value & 0777) : 0;
    for (int tag = 0; tag < 9; ++tag) {
        if (!iBoxes[tag]) continue;
        iBoxes[tag]->setTristate(false);
        SetOn(iBoxes[tag], (bits & BitOf(tag)) != 0);
    }
}

void NPermService::SetFieldRed(bool red)
{
    iFieldRed = red;
    if (!iChmod) return;
    QPalette palette = iChmod->palette();
    // A fresh QPalette supplies the application's normal background, so the field's earlier colour
    // need not be stored.
    palette.setColor(QPalette::Base, red ? QColor(Qt::red) : QPalette().color(QPalette::Base));
    iChmod->setPalette(palette);
}
