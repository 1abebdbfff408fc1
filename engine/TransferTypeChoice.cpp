/*
 * Reduces a command's type code and switches to one type letter, from which each file's
 * text-or-binary choice follows.
 */
#include "TransferTypeChoice.h"

#include "TransferList.h"

char TransferTypeFor(const STransferTypeInputs& in)
{
    char type = 0;
    if (IsAutomaticListType(in.typeCode))
        type = in.convertLineEnds ? 'X' : 'I';
    else if (in.typeCode == WENX_LIST_TYPE_BINARY)
        type = 'I';
    else if (in.typeCode == WENX_LIST_TYPE_TEXT)
        type = 'A';
    else
        return 0;
    if (!in.typedProtocol) type = 'I';
    // Comes last, so it wins even where the line above chose binary.
    return in.forceText ? 'A' : type;
}

bool IsTextTransfer(char type, bool nameIsText)
{
    return type == 'A' || (type == 'X' && nameIsText);
}
