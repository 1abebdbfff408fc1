/*
 * Builds the texts shown when a transfer meets an existing item, and reads them back.
 * MakeOverwriteRecord formats sizes and dates into a fixed order of six elements that
 * ReadOverwriteRecord relies on, so the two must change together. Sizes and dates travel as
 * finished text and cannot be turned back into numbers; only the kind is mapped both ways.
 */
#include "OverwriteQuestion.h"

#include "EngineBridges.h"
#include "FileSystemHelpers.h"

#include <string>

CString FormatByteCount(uint64_t count)
{
    std::u16string digits;
    std::string decimal = std::to_string(count);
    char16_t separator = PrefThSep();
    for (size_t i = 0; i < decimal.size(); ++i) {
        // A separator goes before a digit when the number of digits still to come divides by
        // three: 1234567 has seven, so it falls before the 2 and the 5. A separator of 0 turns
        // grouping off.
        if (i > 0 && (decimal.size() - i) % 3 == 0 && separator != 0) digits.push_back(separator);
        digits.push_back(static_cast<char16_t>(decimal[i]));
    }
    digits.push_back(u' ');
    char16_t unit = GetByteUnitLetter();
    digits.push_back(unit != 0 ? unit : u'B');
    PStringRef text = PStringCreate(std::move(digits));
    if (!text) return CString(PStringCreate(u"? B"));
    return CString(text);
}

CString FormatRecordDate(const UTCDateTime& time)
{
    CString date, clock;
    FormatUTCDate(time, date, nullptr, 2);  // medium date
    FormatUTCTime(time, clock, nullptr, 1); // medium time, with seconds
    // Date and time are shown together or not at all; one missing half gives "?" for the whole.
    if (!date.HasString() || !clock.HasString()) return CString(PStringCreate(u"?"));
    PStringRef text = PStringCreateWithFormat(PStringCreate(u"%@ %@"), {date.Get(), clock.Get()});
    if (!text) return CString(PStringCreate(u"?"));
    return CString(text);
}

std::optional<COverwriteRecord> MakeOverwriteRecord(const CString& name, uint64_t size1, uint64_t size2,
                                                    const UTCDateTime& time1, const UTCDateTime& time2,
                                                    uint32_t kind)
{
    static const char16_t* const kLetters[] = {u"D", u"U", u"L", u"R"};
    COverwriteRecord record;
    record.reserve(6);
    record.push_back(name);
    record.push_back(FormatByteCount(size1));
    record.push_back(FormatByteCount(size2));
    record.push_back(FormatRecordDate(time1));
    record.push_back(FormatRecordDate(time2));
    // The range check comes before the index, so kind 0 or 9 gives "A" instead of reading outside
    // kLetters. Kind 3 gives "L".
    record.push_back(CString(PStringCreate(kind >= 1 && kind <= 4 ? kLetters[kind - 1] : u"A")));
    return record;
}

bool ReadOverwriteRecord(const COverwriteRecord* record, CString* name, CString* size1, CString* size2,
                         CString* date1, CString* date2, int32_t* kind)
{
    // On false none of the outputs has been touched. Elements beyond the sixth are ignored.
    if (record == nullptr || record->size() < 6) return false;
    CString* outputs[] = {name, size1, size2, date1, date2};
    for (size_t i = 0; i < 5; ++i) {
        if (outputs[i] == nullptr) continue;
        const CString& element = (*record)[i];
        *outputs[i] = element.HasString() ? element : CString(PStringCreate(u"?"));
    }
    if (kind != nullptr) {
        const CString& letter = (*record)[5];
        // Any letter not matched below, including "A" and an absent one, reads as 5, so a kind of
        // 0 comes back as 5.
        if (letter == PStringCreate(u"D"))
            *kind = 1;
        else if (letter == PStringCreate(u"U"))
            *kind = 2;
        else if (letter == PStringCreate(u"L"))
            *kind = 3;
        else if (letter == PStringCreate(u"R"))
            *kind = 4;
        else
            *kind = 5;
    }
    return true;
}
