/*
 * Keeps one record per account key in a singly linked list, guarded by one mutex for the whole
 * process. The methods by key and ClearAll take the lock, then work through FindEntry, AddEntry,
 * FindOrAdd and FreeAll, which do not lock themselves. Setting an answer or marking an id creates
 * a missing record, while the queries leave the list unchanged. Records stay until ClearAll or the
 * destructor frees them.
 */
#include "CUserAnswers.h"

#include "EngineQuestion.h"

#include <cstring>
#include <mutex>

namespace {

// One lock for every instance (there is one per process).
std::mutex gAnswersLock;

bool KeysMatch(const XString& recordKey, const XString& key)
{
    // Tested first, so a record without a key also matches a null key, and strcmp below gets two
    // valid strings.
    if (recordKey.Value == nullptr) return true;
    if (key.Value == nullptr) return false;
    return std::strcmp(recordKey.Value, key.Value) == 0;
}

int32_t StoredId(int32_t id)
{
    // A 0 in askedIds marks a free place, so id 0 needs another value. Marking and looking up both
    // convert through here and therefore agree.
    return id == 0 ? 999 : id;
}

} // namespace

CUserAnswers::~CUserAnswers()
{
    FreeAll();
}

CUserAnswers& CUserAnswers::Shared()
{
    static CUserAnswers shared;
    return shared;
}

XString CUserAnswers::AccountKey(const XString& user, const XString& host, const XString& password,
                                 int protocol)
{
    if (protocol == PROTOCOL_YOUTUBE || protocol == PROTOCOL_GDRIVE) return XString(password);
    return user + host;
}

SUserAnswer* CUserAnswers::FindEntry(const XString& key)
{
    for (SUserAnswer* record = iFirst; record != nullptr; record = record->next) {
        if (KeysMatch(record->key, key)) return record;
    }
    return nullptr;
}

SUserAnswer* CUserAnswers::AddEntry(const XString& key)
{
    auto* record = new SUserAnswer;
    record->key = key;
    record->next = iFirst;
    iFirst = record;
    return record;
}

SUserAnswer* CUserAnswers::FindOrAdd(const XString& key)
{
    SUserAnswer* record = FindEntry(key);
    return record != nullptr ? record : AddEntry(key);
}

void CUserAnswers::SetAnswerForKey(int32_t code, int32_t answer, const XString& key)
{
    std::lock_guard<std::mutex> guard(gAnswersLock);
    SUserAnswer* record = FindOrAdd(key);
    if (code >= 0 && code < SUserAnswer::kCodes) record->answers[code] = answer;
}

int32_t CUserAnswers::GetAnswerForKey(int32_t code, const XString& key)
{
    std::lock_guard<std::mutex> guard(gAnswersLock);
    if (code < 0 || code >= SUserAnswer::kCodes) return 0;
    SUserAnswer* record = FindEntry(key);
    return record != nullptr ? record->answers[code] : 0;
}

bool CUserAnswers::IsCancelStoredForKey(int32_t code, const XString& key)
{
    // No lock is taken here: GetAnswerForKey takes it, and locking a std::mutex twice on one
    // thread is not allowed.
    const int32_t answer = GetAnswerForKey(code, key);
    return answer == WENX_ANSWER_CANCEL || answer == WENX_ANSWER_CANCEL_ALL;
}

bool CUserAnswers::WasAskedForKey(int32_t id, const XString& key)
{
    std::lock_guard<std::mutex> guard(gAnswersLock);
    SUserAnswer* record = FindEntry(key);
    if (record == nullptr) return false;
    const int32_t wanted = StoredId(id);
    // Ids are filled in from the front without gaps, so the first free place ends the search.
    for (int i = 0; i < SUserAnswer::kAskedIds && record->askedIds[i] > 0; ++i) {
        if (record->askedIds[i] == wanted) return true;
    }
    return false;
}

void CUserAnswers::MarkAskedForKey(int32_t id, const XString& key)
{
    std::lock_guard<std::mutex> guard(gAnswersLock);
    SUserAnswer* record = FindOrAdd(key);
    for (int i = 0; i < SUserAnswer::kAskedIds; ++i) {
        // Duplicates are not looked for: an id marked twice takes two places.
        if (record->askedIds[i] == 0) {
            record->askedIds[i] = StoredId(id);
            return;
        }
    }
}

void CUserAnswers::ClearAll()
{
    std::lock_guard<std::mutex> guard(gAnswersLock);
    FreeAll();
}

void CUserAnswers::FreeAll()
{
    while (iFirst != nullptr) {
        SUserAnswer* next = iFirst->next;
        delete iFirst;
        iFirst = next;
    }
}
