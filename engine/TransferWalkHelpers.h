#pragma once
// Small helpers shared by the upload code and the transfer walks of the FTP
// client: local dates and sizes, the resume offset kept in an entry's time
// field, and the decision report of the existence questions.
#include <time.h>

#include <cstdint>

#include "FileInfoClass.h"
#include "UTCDateTime.h"

class ROzoClient;

// Seconds since 1970 as an entry time (seconds since 1904).
UTCDateTime UnixTimeToUTCDateTime(time_t seconds);
// The modification date and size of a local item (links followed); false
// when it cannot be read (both outputs then 0).
bool ReadLocalDateAndSize(const char* path, UTCDateTime* date, uint64_t* size);
// A decided upload item carries its resume offset in its time field.
UTCDateTime OffsetToTimeField(uint64_t offset);
uint64_t TimeFieldToOffset(const UTCDateTime& time);
// Tells the window the decision marked in entry (FtpUploadConflict).
void ReportConflictDecision(ROzoClient& client, FileInfoClass& entry);
// Appends a link that leads to a folder to the cached second listing of
// folder (the list of such links).
void AppendFolderLink(ROzoClient& client, const char* folder, const char* linkName);
