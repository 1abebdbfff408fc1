#include "CommandQueue.h"

#include "ECommands.h"

EBusyPolicy BusyPolicy(int32_t command)
{
    switch (command) {
    case WENX_CMD_LIST:
    case WENX_CMD_LIST_SUBFOLDER:
    case WENX_CMD_REFRESH:
    case WENX_CMD_PWD:
        return EBusyPolicy::WaitOnce;
    // The steps of a connection follow one another by completion; a copy's
    // source and the queue's tasks have a worker waiting for them now.
    case WENX_CMD_CONNECT:
    case WENX_CMD_RECONNECT:
    case WENX_CMD_LOGIN:
    case WENX_CMD_RESUME:
    case WENX_CMD_SERVER_COPY_SOURCE:
    case WENX_CMD_CONNECT_TLS:
    case WENX_CMD_TASK_GET:
    case WENX_CMD_TASK_PUT:
        return EBusyPolicy::CannotWait;
    case WENX_CMD_NONE:
    case WENX_CMD_NOOP:
    case WENX_CMD_RESERVED31:
    case WENX_CMD_RESERVED32:
        return EBusyPolicy::Skip;
    default:
        return command > WENX_CMD_LAST ? EBusyPolicy::Skip : EBusyPolicy::Wait;
    }
}

EParamShape ParamShape(int32_t command, int* count)
{
    int texts = 0;
    EParamShape shape = EParamShape::None;
    switch (command) {
    case WENX_CMD_CONNECT:
    case WENX_CMD_RECONNECT:
    case WENX_CMD_CONNECT_TLS:
        texts = 2;
        break;
    case WENX_CMD_LOGIN:
    case WENX_CMD_FIND:
        texts = 3;
        break;
    case WENX_CMD_CHMOD:
    case WENX_CMD_CHOWN:
        texts = 4;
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
    case WENX_CMD_GET:
    case WENX_CMD_PUT:
    case WENX_CMD_REMOVE:
    case WENX_CMD_RENAME:
    case WENX_CMD_MOVE:
    case WENX_CMD_GET_TO_OPEN:
    case WENX_CMD_PUT_EDITED:
    case WENX_CMD_SYNGET:
    case WENX_CMD_SYNPUT:
    case WENX_CMD_SERVER_COPY:
    case WENX_CMD_SERVER_COPY_SOURCE:
    case WENX_CMD_ITEMS_SIZE:
    case WENX_CMD_CHMOD_MASKED:
    case WENX_CMD_TASK_GET:
    case WENX_CMD_TASK_PUT:
    case WENX_CMD_GET_INFO:
    case WENX_CMD_GET_LINKS:
        shape = EParamShape::List;
        break;
    default:
        break;
    }
    if (texts > 0) shape = EParamShape::Texts;
    if (count != nullptr) *count = texts;
    return shape;
}

SWaitingCommand::SWaitingCommand(int32_t command, const void* param) : iCommand(command)
{
    int count = 0;
    iShape = ParamShape(command, &count);
    if (param == nullptr) {
        // A missing text reads as an empty one; a missing list stays missing.
        if (iShape == EParamShape::Text) iTexts.emplace_back();
        if (iShape == EParamShape::Texts) iTexts.resize(count);
        return;
    }
    switch (iShape) {
    case EParamShape::Text:
        iTexts.emplace_back(static_cast<const char*>(param));
        break;
    case EParamShape::Texts:
        for (int i = 0; i < count; ++i) {
            const char* text = static_cast<const char* const*>(param)[i];
            iTexts.emplace_back(text != nullptr ? text : "");
        }
        break;
    case EParamShape::List:
        iList = std::make_unique<CFileInfoList>(*static_cast<const CFileInfoList*>(param));
        break;
    case EParamShape::None:
        break;
    }
}

const void* SWaitingCommand::Param()
{
    switch (iShape) {
    case EParamShape::Text:
        return iTexts.front().c_str();
    case EParamShape::Texts:
        iPointers.clear();
        for (const std::string& text : iTexts)
            iPointers.push_back(text.c_str());
        return iPointers.data();
    case EParamShape::List:
        return iList.get();
    case EParamShape::None:
        break;
    }
    return nullptr;
}

bool SWaitingCommand::SameRequest(const SWaitingCommand& other) const
{
    return iCommand == other.iCommand && iShape != EParamShape::List && iTexts == other.iTexts;
}

CommandQueue::EAsked CommandQueue::Ask(int32_t command, const void* param)
{
    const EBusyPolicy policy = BusyPolicy(command);
    if (policy == EBusyPolicy::Skip) return EAsked::Skipped;
    if (policy == EBusyPolicy::CannotWait) return EAsked::CannotWait;
    SWaitingCommand asked(command, param);
    if (policy == EBusyPolicy::WaitOnce && !iWaiting.empty() && iWaiting.back().SameRequest(asked))
        return EAsked::JoinsWaiting;
    iWaiting.push_back(std::move(asked));
    return EAsked::Waits;
}

std::optional<SWaitingCommand> CommandQueue::TakeNext()
{
    if (iWaiting.empty()) return std::nullopt;
    SWaitingCommand next = std::move(iWaiting.front());
    iWaiting.pop_front();
    return next;
}
