#pragma once
// The pair of converters a client reads and writes server names with. It is
// one of three: the process-wide UTF-8 pair (what a client starts with, and
// what an encoding the platform cannot convert falls back to), which is never
// freed and never held here; a pair made for one encoding, which this object
// owns; or none (server text is ISO Latin-1), only when asked for. Copies
// share an owned pair; the last copy to go frees it. Nothing else frees a
// converter it got from here.
#include <memory>

#include "foundation/TextEncoding.h"

class CNameConverters {
public:
    // Latin-1 both ways: Reader() and Writer() give null.
    void UseNone();
    // The process-wide UTF-8 reader and writer.
    void UseProcessUTF8();
    // A pair of its own between encoding and Unicode; an own pair for that
    // encoding stays. UTF-8, and an encoding the platform cannot convert
    // both ways, give the process-wide UTF-8 pair.
    void UseEncoding(PStringEncoding encoding);

    // Server text to Unicode, and back; null: Latin-1.
    CTextConverter* Reader() const;
    CTextConverter* Writer() const;

private:
    struct SOwnPair {
        PStringEncoding encoding;
        std::unique_ptr<CTextConverter> reader;
        std::unique_ptr<CTextConverter> writer;
    };
    std::shared_ptr<const SOwnPair> iOwn;
    bool iProcessUTF8 = true;
};
