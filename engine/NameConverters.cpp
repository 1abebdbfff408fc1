/*
 * Selects the converters for server names and hands them out as bare pointers. Reader and Writer
 * look at iOwn first and at iProcessUTF8 only without it, so a switch to a shared or absent pair
 * has to drop iOwn.
 */
#include "NameConverters.h"

#include "TextConversion.h"

void CNameConverters::UseNone()
{
    iOwn.reset();
    iProcessUTF8 = false;
}

void CNameConverters::UseProcessUTF8()
{
    CreateProcessTextConverters();
    iOwn.reset();
    iProcessUTF8 = true;
}

void CNameConverters::UseEncoding(PStringEncoding encoding)
{
    if (iOwn && iOwn->encoding == encoding) {
        iProcessUTF8 = false;
        return;
    }
    if (encoding == kTextEncodingUTF8) {
        UseProcessUTF8();
        return;
    }
    auto pair = std::make_shared<SOwnPair>();
    pair->encoding = encoding;
    pair->reader.reset(CTextConverter::Create(encoding, kTextEncodingUnicode));
    pair->writer.reset(CTextConverter::Create(kTextEncodingUnicode, encoding));
    // One direction alone is not enough. The half-made pair is freed on return, and iOwn is
    // replaced only once both converters exist.
    if (!pair->reader || !pair->writer) {
        UseProcessUTF8();
        return;
    }
    iProcessUTF8 = false;
    iOwn = std::move(pair);
}

CTextConverter* CNameConverters::Reader() const
{
    if (iOwn) return iOwn->reader.get();
    return iProcessUTF8 ? GetUTF8ReaderConverter() : nullptr;
}

CTextConverter* CNameConverters::Writer() const
{
    if (iOwn) return iOwn->writer.get();
    return iProcessUTF8 ? GetUTF8WriterConverter() : nullptr;
}
