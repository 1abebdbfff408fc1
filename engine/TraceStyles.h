#pragma once
// Trace styles: every trace line a client writes carries one. The
// trace window and the trace files render a line by its style.
#include <cstdint>

enum ETraceStyle : int32_t {
    WENX_TRACE_REPLY = 1,      // plain text
    WENX_TRACE_SUCCESS = 3,    // replies of classes other than 5
    WENX_TRACE_COMMAND = 4,    // commands sent
    WENX_TRACE_CONNECT = 5,    // the "Connecting" line
    WENX_TRACE_INFO = 6,       // "Disconnected", time-out and progress lines
    WENX_TRACE_FAILURE = 7,    // replies of class 5, changed passive address
    WENX_TRACE_ERROR = 8,      // errors (shown like style 6)
    WENX_TRACE_RAWCMD = 98,    // text for the raw command console
    WENX_TRACE_HIGHLIGHT = 99, // highlighted text
};

// A console line (style 98) that starts with this mark is a server's reply
// to a console command, "%d %s" after the mark; other console lines are
// text as received (listing data).
inline constexpr char kRawReplyMark = '\x1e';
