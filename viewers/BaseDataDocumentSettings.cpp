// The hex document's view settings: text encoding.
#include "BaseDataDocument.h"

#include "hexview/NHexController.h"
#include "hexview/NStringEncodingTextRepresenter.h"

uint32_t BaseDataDocument::stringEncoding() const
{
    return iAsciiRepresenter->encoding();
}

void BaseDataDocument::setStringEncoding(uint32_t encoding)
{
    iAsciiRepresenter->setEncoding(encoding);
    if (iWindow) relayoutAndResizeWindowForBytesPerLine(iController->bytesPerLine());
    emit didChangeStringEncoding();
}
