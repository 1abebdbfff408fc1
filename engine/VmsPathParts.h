#pragma once
// Name and parent of a remote path, aware of VMS paths ([a.b]name for files,
// [a.b] for folders).
//
// vmsFlag may be null. When it points to a non-zero value the VMS rules
// apply, and it is then set to 1 for a folder and 0 for a file.
#include "XString.h"

void GetFileNameOfPath(XString& out, const XString& path, char* vmsFlag);
void GetParentOfPath(XString& out, const XString& path, char* vmsFlag);
