#pragma once
// The command codes of a protocol client. The owner hands one of them with
// its parameters to ROzoClient::DoCommand; the same numbers name the
// operations in the history log.
#include <cstdint>

enum ECommands : int32_t {
    WENX_CMD_NONE = 0,
    WENX_CMD_CONNECT = 1,
    WENX_CMD_RECONNECT = 2,
    WENX_CMD_LOGIN = 3,
    WENX_CMD_LIST = 4,
    WENX_CMD_LIST_SUBFOLDER = 5,
    WENX_CMD_REFRESH = 6,
    WENX_CMD_CWD = 7,
    WENX_CMD_CDUP = 8,
    WENX_CMD_PWD = 9,
    WENX_CMD_GET = 10,
    WENX_CMD_PUT = 11,
    WENX_CMD_MKDIR = 12,
    WENX_CMD_REMOVE = 13,
    WENX_CMD_RENAME = 14,
    WENX_CMD_MOVE = 15,
    WENX_CMD_FOLDER_SIZE = 16,
    WENX_CMD_FIND = 17,
    WENX_CMD_CHMOD = 18,
    WENX_CMD_CHOWN = 19,
    WENX_CMD_SET_DEFAULT_PERMS = 20,
    WENX_CMD_GET_DEFAULT_PERMS = 21,
    WENX_CMD_GET_TO_OPEN = 22,
    WENX_CMD_PUT_EDITED = 23,
    WENX_CMD_RESUME = 24,
    WENX_CMD_OPEN_FOLDER = 25,
    WENX_CMD_CWD_PWD = 26,
    WENX_CMD_SIZE = 27,
    WENX_CMD_NOOP = 28,
    WENX_CMD_RAW = 29,
    WENX_CMD_RAW_CONSOLE = 30,
    WENX_CMD_RESERVED31 = 31,
    WENX_CMD_RESERVED32 = 32,
    WENX_CMD_SYNGET = 33,
    WENX_CMD_SYNPUT = 34,
    WENX_CMD_SYNCHRO = 35,
    WENX_CMD_SERVER_COPY = 36,
    WENX_CMD_SERVER_COPY_SOURCE = 37,
    WENX_CMD_CONNECT_TLS = 38,
    WENX_CMD_ITEMS_SIZE = 39,
    WENX_CMD_CHMOD_MASKED = 40,
    WENX_CMD_TASK_GET = 41,
    WENX_CMD_TASK_PUT = 42,
    WENX_CMD_GET_INFO = 43,
    WENX_CMD_GET_LINKS = 44,
};

// The highest code with a meaning; higher codes are accepted and run nothing.
constexpr int32_t WENX_CMD_LAST = WENX_CMD_GET_LINKS;
