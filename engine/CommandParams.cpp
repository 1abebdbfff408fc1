/*
 * Maps a command code to the form of its parameter. CommandParamShape names the commands with
 * strings and some of those with a list, and asks CommandNeedsList about the rest, so a command
 * entered there gets the List shape too. A command found in neither switch gives None and a count
 * of 0.
 */
#include "CommandParams.h"

#include "ECommands.h"

bool CommandNeedsList(int32_t command)
{
    switch (command) {
    case WENX_CMD_GET:
    case WENX_CMD_PUT:
    case WENX_CMD_GET_TO_OPEN:
    case WENX_CMD_PUT_EDITED:
    case WENX_CMD_SYNGET:
    case WENX_CMD_SYNPUT:
    case WENX_CMD_SERVER_COPY:
    case WENX_CMD_SERVER_COPY_SOURCE:
    case WENX_CMD_TASK_PUT:
        return true;
    default:
        return false;
    }
}

EParamShape CommandParamShape(int32_t command, int* texts)
{
    int count = 0;
    EParamShape shape = EParamShape::None;
    switch (command) {
    case WENX_CMD_CONNECT:
    case WENX_CMD_RECONNECT:
    case WENX_CMD_CONNECT_TLS:
        count = 2;
        break;
    case WENX_CMD_LOGIN:
    case WENX_CMD_FIND:
        count = 3;
        break;
    case WENX_CMD_CHMOD:
    case WENX_CMD_CHOWN:
        count = 4;
        break;
    case WENX_CMD_LIST:
    case WENX_CMD_LIST_SUBFOLDER:
    case WENX_CMD_REFRESH:
    case WENX_CMD_CWD:
    case WENX_CMD_MKDIR:
    case WENX_CMD_FOLDER_SIZE:
    case WENX_CMD_SET_DEFAULT_PERMS:
    case WENX_CMD_OPEN_FOLDER:
    case WENX_CMD_CWD_PWD:
    case WENX_CMD_SIZE:
    case WENX_CMD_RAW:
    case WENX_CMD_RAW_CONSOLE:
        shape = EParamShape::Text;
        break;
    // These take a list as well, but CommandNeedsList gives false for them.
    case WENX_CMD_REMOVE:
    case WENX_CMD_RENAME:
    case WENX_CMD_MOVE:
    case WENX_CMD_ITEMS_SIZE:
    case WENX_CMD_CHMOD_MASKED:
    case WENX_CMD_TASK_GET:
    case WENX_CMD_GET_INFO:
    case WENX_CMD_GET_LINKS:
        shape = EParamShape::List;
        break;
    default:
        if (CommandNeedsList(command)) shape = EParamShape::List;
        break;
    }
    // A count set above is what makes the shape Texts: WENX_CMD_CHMOD gives Texts with 4,
    // WENX_CMD_LIST gives Text with 0.
    if (count > 0) shape = EParamShape::Texts;
    if (texts != nullptr) *texts = count;
    return shape;
}
