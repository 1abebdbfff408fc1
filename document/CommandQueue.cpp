/*
 * Keeps the commands asked of a busy side in the order they came. Ask lets BusyPolicy refuse a
 * command first, then copies its parameter into an SWaitingCommand and either drops it as a repeat
 * or appends it. TakeNext moves the oldest one out, and its Param gives the copy back in pointer
 * form.
 */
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
        // A number past the last known command is skipped; one within the range but not named
        // above waits.
        return command > WENX_CMD_LAST ? EBusyPolicy::Skip : EBusyPolicy::Wait;
    }
}

// The command alone decides how the untyped pointer is read, so param must really have that
// command's shape. The copy is needed because the caller's data may be gone when the turn comes.
SWaitingCommand::SWaitingCommand(int32_t command, const void* param) : iCommand(command)
{
    int count = 0;
    iShape = CommandParamShape(command, &count);
    if (param == nullptr) {
        // A missing text reads as an empty one; a missing list stays missing.
        if (iShape == EParamShape::Text) iTexts.emplace_back();
        // Yields count empty strings, so Param still returns count readable texts.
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
        // The pointers lead into iTexts; the array is a member because the caller receives only
        // its address.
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
    // Only the last waiting command is compared. With REFRESH, MKDIR, REFRESH the second refresh
    // waits too, since it has to run after the folder is made.
    if (policy == EBusyPolicy::WaitOnce && !iWaiting.empty() && iWaiting.back().SameRequest(asked))
        return EAsked::JoinsWaiting;
    iWaiting.push_back(std::move(asked));
    return EAsked::Waits;
}

std::optional<SWaitingCommand> CommandQueue::TakeNext()
{
    if (iWaiting.empty()) return std::nullopt;
    // Moved out first, because pop_front destroys the element.
    SWaitingCommand next = std::move(iWaiting.front());
    iWaiting.pop_front();
    return next;
}
