#pragma once
// The texts the windows share: localised strings, sizes, rates, times left
// and the status line of a set of transfers.
#include <QString>

#include <cstdint>

// The localised string of key; fallback (when given) if the tables lack it.
QString L(const char* key, const char* fallback = nullptr);
// File-count style: "0 bytes", "999 bytes", "1.5 MB" (powers of 1000).
QString ConvertSize(uint64_t bytes);
// "42 sec", "3:05 min", "1:02:03".
QString ConvertTimeLeft(uint16_t seconds);
// Bytes per second as "1.5 kB/s"; 0xFFFFFFFE is the linking text.
QString ConvertTransRate(uint32_t bytesPerSecond);
// The status line of a set of transfers (rich text) from the counters
// [active items, all items, bytes done, total bytes, error rows, bytes
// transferred]; longStatus: the long form's text, none for the short.
QString ConvertBytesStatus(const uint64_t* values, const QString* longStatus, bool mainWnd = false);
