#pragma once
// The transfer type of a command and the text-or-binary choice of each of
// its files, apart from the clients that act on them. A file's bytes change
// only when it goes as text, and it goes as text only when the person asked
// for it: the text type chosen for the command, the automatic type with
// "Convert line ends of text files" on (then by the text-file names), or a
// download into memory with ASCII transfers forced.
#include <cstdint>

struct STransferTypeInputs {
    uint64_t typeCode = 0;        // the list header's type code (WENX_LIST_TYPE_*)
    bool typedProtocol = false;   // the protocol knows TYPE A and TYPE I (FTP)
    bool convertLineEnds = false; // line ends of text files are converted
    bool forceText = false;       // a download into memory with ASCII transfers forced
};

// 'X' each file by the text-file names, 'I' binary, 'A' text; 0 for an
// unknown type code.
char TransferTypeFor(const STransferTypeInputs& in);

// Whether one file of a command of `type` goes as text; nameIsText: its
// name is on the text-file list.
bool IsTextTransfer(char type, bool nameIsText);
