// The pairing of a server-to-server copy: the target pane's client asks for
// its source; the source pane starts its side of the copy with the same
// items, and the answer names the source client by its pairing token. The
// target's worker itself waits (bounded) until the source is ready, so the
// main thread never sleeps here.
#include "CPortComm.h"
#include "NDocument.h"

void NDocument::AnswerCopySource(const SAskedQuestion& question, CPortComm* sender)
{
    NDocumentPane* source = iSrcPromiseBrowser;
    const bool started = source != nullptr && HasPane(source) && source->iFtp && question.list != nullptr &&
                         static_cast<CPortComm*>(source->iFtp.get()) != sender &&
                         BeginAsyncCommand(WENX_CMD_SERVER_COPY_SOURCE, question.list, source);
    if (!started) {
        sender->SetAnswer(WENX_ANSWER_CANCEL, 0, nullptr);
        return;
    }
    const uint64_t token = source->iFtp->PairToken();
    sender->SetAnswer(WENX_ANSWER_REPLACE, sizeof token, &token);
}
