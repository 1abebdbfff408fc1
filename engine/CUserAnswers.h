#pragma once
// Answers that apply to all later cases of a question, remembered per server
// account, and per account the ids of questions already asked. Shared by
// every connection to the account, the transfer queue's workers included.
#include <cstdint>

#include "EServerProtocol.h"
#include "XString.h"

struct SUserAnswer {
    static constexpr int kCodes = 69;
    static constexpr int kAskedIds = 150;

    XString key;
    int32_t answers[kCodes] = {};
    int32_t askedIds[kAskedIds] = {};
    SUserAnswer* next = nullptr;
};

class CUserAnswers {
public:
    CUserAnswers() = default;
    virtual ~CUserAnswers();
    CUserAnswers(const CUserAnswers&) = delete;
    CUserAnswers& operator=(const CUserAnswers&) = delete;

    // The process-wide instance.
    static CUserAnswers& Shared();

    // The account key: for YouTube and Google Drive records the password
    // (the stored account identifier), otherwise the user name immediately
    // followed by the host name. protocol < 0: no server record.
    static XString AccountKey(const XString& user, const XString& host, const XString& password,
                              int protocol);

    // The key of a client: any client class with the connection strings
    // iUserName, iHostName and iPassword and the server record iServerInfo
    // (may be null) with its iProtocol.
    template <class Client> static XString AccountKeyOf(const Client& client)
    {
        const int protocol =
            client.iServerInfo != nullptr ? static_cast<int>(client.iServerInfo->iProtocol) : -1;
        return AccountKey(client.iUserName, client.iHostName, client.iPassword, protocol);
    }

    // The operations by client; a null client does nothing and gives 0/false.
    template <class Client> void SetAnswer(int32_t code, int32_t answer, const Client* client)
    {
        if (client != nullptr) SetAnswerForKey(code, answer, AccountKeyOf(*client));
    }
    template <class Client> int32_t GetAnswer(int32_t code, const Client* client)
    {
        return client != nullptr ? GetAnswerForKey(code, AccountKeyOf(*client)) : 0;
    }
    template <class Client> bool IsCancelStored(int32_t code, const Client* client)
    {
        return client != nullptr && IsCancelStoredForKey(code, AccountKeyOf(*client));
    }
    template <class Client> bool WasAsked(int32_t id, const Client* client)
    {
        return client != nullptr && WasAskedForKey(id, AccountKeyOf(*client));
    }
    template <class Client> void MarkAsked(int32_t id, const Client* client)
    {
        if (client != nullptr) MarkAskedForKey(id, AccountKeyOf(*client));
    }

    // The same by account key.
    void SetAnswerForKey(int32_t code, int32_t answer, const XString& key);
    int32_t GetAnswerForKey(int32_t code, const XString& key);
    // The remembered answer is 2 or 79 (cancel, once or for all).
    bool IsCancelStoredForKey(int32_t code, const XString& key);
    bool WasAskedForKey(int32_t id, const XString& key);
    // Appends id (0 stored as 999) at the first free place; dropped when the
    // list is full.
    void MarkAskedForKey(int32_t id, const XString& key);

    // Forgets every record.
    void ClearAll();

    // Callers hold the lock. The first record whose key equals key byte for
    // byte (a record with a null key matches every key; a null key matches
    // only such a record); null when none.
    SUserAnswer* FindEntry(const XString& key);
    // A new record for key, pushed at the head.
    SUserAnswer* AddEntry(const XString& key);

private:
    SUserAnswer* FindOrAdd(const XString& key);
    void FreeAll();

    SUserAnswer* iFirst = nullptr;
};
