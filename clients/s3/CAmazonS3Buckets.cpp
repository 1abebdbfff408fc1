// Buckets, folders, deletion, rename and the access presets of the S3 client.
#include <cstring>

#include "CAmazonS3.h"
#include "CUserAnswers.h"
#include "Clock.h"
#include "CopyName.h"
#include "DBOfflineBrowser.h"
#include "TraceStyles.h"
#include "TransferList.h"

namespace {

// Turns a null string pointer into an empty string, so that the std::string values built from
// XString fields below never start from null.
const char* TextOf(const char* s)
{
    return s ? s : "";
}
constexpr size_t kMaxGrants = 100;

// Puts exactly one "/" between the two parts when the folder ends in at most one: "/" and "a" give
// "/a", "/bucket" and "a" give "/bucket/a".
std::string Join(const std::string& folder, const std::string& name)
{
    return folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + name;
}

// Gives the path of the folder that holds a key. With bucket "b", the key "x/y/" loses its
// trailing slash, is cut at the last "/" and gives "/b/x"; the key "x/" has no slash left after
// trimming and gives "/b".
std::string ParentFolderOf(const std::string& bucket, std::string key)
{
    while (!key.empty() && key.back() == '/')
        key.pop_back();
    size_t slash = key.find_last_of('/');
    std::string parent = slash == std::string::npos ? "" : key.substr(0, slash);
    return "/" + bucket + (parent.empty() ? "" : "/" + parent);
}

} // namespace

// Turns the status of the last run into a question to the user and returns whether to go on. False
// comes back only when a cancel is stored for FtpReplyErr; an OK status returns true without
// asking.
bool CAmazonS3::ReportS3Error(bool more)
{
    if (iStatus == S3StatusOK) return true;
    CUserAnswers& answers = CUserAnswers::Shared();
    // The status is used as an id in the table of asked questions, so it is range-checked first; a
    // status outside the table is asked each time.
    bool remembered = iStatus >= 0 && iStatus < SUserAnswer::kAskedIds && answers.WasAsked(iStatus, this);
    if (remembered) {
        // The user has already settled this status for this client, so answer 1 is stored in place
        // of a new question and the work continues.
        answers.SetAnswer(FtpReplyErr, 1, this);
        return true;
    }
    iQuestionButtons = more ? 7 : 1;
    iLastError = FtpReplyErr;
    iReply.Clear();
    iReply.AppendLine(S3StatusName(iStatus));
    uint32_t answer = Ask({FtpReplyErr, iQuestionButtons, std::string(S3StatusName(iStatus))}, nullptr);
    answers.SetAnswer(FtpReplyErr, static_cast<int32_t>(answer), this);
    // Answer 4 marks this status as asked, which makes later calls with the same status take the
    // remembered branch above.
    if (answer == 4 && iStatus >= 0 && iStatus < SUserAnswer::kAskedIds) answers.MarkAsked(iStatus, this);
    // The error has been shown and answered, so it is cleared here; callers decide from the return
    // value and from iStatus, which keeps its value.
    iLastError = FtpNoErr;
    return !answers.IsCancelStored(FtpReplyErr, this);
}

// Creates a bucket at the root and a folder marker elsewhere. A null argument takes the name from
// iParam1, as queued commands do.
bool CAmazonS3::MakeDir(const char* nameArg)
{
    std::string name = nameArg ? nameArg : TextOf(iParam1.Value);
    if (IsAtRoot()) {
        // The new bucket has no region to ask for yet, so the request starts from the service
        // context and gets the bucket name put in afterwards.
        SS3BucketContext bucket = BucketContext("");
        bucket.bucket = name;
        CS3Service::CreateBucket(*iContext, bucket, "private", StoreStatus());
        bool ok = RunRequests();
        // Statuses between these two enumerators concern the bucket name itself, so the localized
        // naming rules are added to the reply. The test depends on the order of the enumerators.
        if (!ok && iStatus >= S3StatusInvalidBucketNameTooLong &&
            iStatus <= S3StatusInvalidBucketNameDotQuadNotation) {
            CString explanation;
            if (explanation.LoadLocalized("S3BucketShort2") && explanation.Get())
                iReply.AppendLine(PStringToUTF8(explanation.Get()).c_str());
        }
        return ok;
    }
    std::string bucket, key;
    MakeAbsolutePath(name, bucket, key);
    double begin = Now();
    // A folder is an object of zero bytes whose key ends in "/". With "/bucket/a" as current
    // folder, the name "b" becomes the key "a/b/"; there is no data to send, hence the null data
    // callback.
    CS3Service::PutObject(*iContext, BucketContext(bucket), key, 0, {}, nullptr, StoreStatus());
    bool ok = RunRequests();
    RecordS3History(WENX_CMD_MKDIR, Join(TextOf(iCurrentDir.Value), name), begin);
    return ok;
}

// Fetches one page of keys into the list that iWalkList points to, so the caller must set
// iWalkList first. marker is both input and output: it says where to continue, and comes back
// empty after the last page, which ends the callers' loops.
bool CAmazonS3::ListPrefixPage(const SS3BucketContext& bucket, const std::string& prefix, std::string& marker)
{
    // The start position is copied before iMarker is cleared. Without the clearing, a final page
    // that sets no marker would leave the old one and the caller would ask for the same page
    // again.
    std::string from = marker;
    iMarker.clear();
    CS3Service::ListBucket(
        *iContext, bucket, prefix, from, "", iPageSize,
        [this](const SS3ListPage& page) { return OnWalkPage(page); }, StoreStatus());
    bool ok = RunRequests();
    marker = iMarker;
    return ok;
}

// Deletes the keys under a prefix page by page: list a page, queue one deletion per key, run them,
// then ask the user about a failure. If the user chooses to go on after an error, the walk
// continues and the result stays true.
bool CAmazonS3::DeletePrefix(std::string prefix, const SS3BucketContext& bucket, bool more)
{
    // The closing slash keeps the match to this folder: "a/b" as a bare prefix would also cover
    // "a/bc.txt", while "a/b/" does not.
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    std::string marker;
    bool ok = true;
    do {
        CFileInfoList page;
        // The callbacks fill a list local to this pass. iWalkList must not outlive it, so both
        // breaks and the normal end lead to the reset to iListing after the loop.
        iWalkList = &page;
        if (!ListPrefixPage(bucket, prefix, marker)) {
            ok = false;
            break;
        }
        FileInfoClass* entry = nullptr;
        int32_t index = 0;
        // Entries of a walk carry the whole key in iName, so no folder prefix is added here.
        while (page.GetNext(&entry, &index) && !IsStopRequested())
            CS3Service::DeleteObject(*iContext, bucket, TextOf(entry->iName.Value), StoreStatus());
        // The result is not tested because ReportS3Error reads the same outcome from iStatus.
        RunRequests();
        if (!ReportS3Error(more)) {
            ClearCommandParameters();
            ok = false;
            break;
        }
    } while (!marker.empty() && !IsStopRequested());
    iWalkList = &iListing;
    // Runs after a failure or a stop as well, since part of the folder may already be gone and the
    // remembered listing of its parent would be out of date.
    if (iOffline)
        iOffline->RemoveFolders(TextOf(iHostName.Value), TextOf(iUserName.Value),
                                ParentFolderOf(bucket.bucket, NameText(prefix)).c_str());
    return ok;
}

// Deletes the entries of iParamList: buckets at the root, otherwise objects and folders. Bucket
// and object deletions are queued and run together at the end at the latest, whereas a folder goes
// through DeletePrefix, which runs requests itself and so also runs what was queued before it.
bool CAmazonS3::DeleteList()
{
    if (!iParamList) return false;
    std::string prefix = MakeS3EntryPath();
    FileInfoClass* first = nullptr;
    int32_t index = 0;
    // A first entry with a full path moves the whole list to that folder: "/b/x" sets iBucket to
    // "b" and the prefix to "x/", which then applies to each entry in place of the current folder.
    if (iParamList->GetNext(&first, &index) && (first->iAttrib & WENX_ATTR_FULLPATH) &&
        first->iPath.GetLength() > 0) {
        std::string path = first->iPath.Value;
        if (path == "/") return false;
        std::string bucket;
        SplitS3Path(KeyText(path), bucket, prefix);
        iBucket = bucket.c_str();
    }
    std::string current = TextOf(iCurrentDir.Value);
    const bool root = IsAtRoot();
    SS3BucketContext bucket = root ? BucketContext("") : BucketContext(TextOf(iBucket.Value));
    int32_t count = iParamList->GetCount();
    FileInfoClass* entry = nullptr;
    int32_t n = 0;
    index = 0;
    while (iParamList->GetNext(&entry, &index) && !IsStopRequested()) {
        ++n;
        std::string name = TextOf(entry->iName.Value);
        double begin = Now();
        if (root) {
            // Each bucket may lie in another region, so each gets a context of its own.
            SS3BucketContext target = BucketContext(name);
            CS3Service::DeleteBucket(*iContext, target, StoreStatus());
            continue;
        }
        std::string key = prefix + KeyText(name);
        if (entry->iAttrib & WENX_ATTR_FOLDER) {
            // n < count tells the question whether more entries follow. False means the listing
            // failed or the user cancelled, and the remaining entries are left alone.
            if (!DeletePrefix(key, bucket, n < count)) return false;
        } else {
            SendStatusText(WENX_MSG_STATUS, MakeCFString(name.c_str()).Get());
            if (iOffline)
                iOffline->RemoveFolders(TextOf(iHostName.Value), TextOf(iUserName.Value),
                                        ParentFolderOf(bucket.bucket, NameText(key)).c_str());
            CS3Service::DeleteObject(*iContext, bucket, key, StoreStatus());
        }
        RecordS3History(WENX_CMD_REMOVE, Join(current, name), begin);
    }
    bool ok = RunRequests();
    bool goOn = ReportS3Error(count > 1);
    ClearCommandParameters();
    if (!goOn) return true;
    iLastError = ok ? FtpNoErr : iLastError;
    return ok;
}

// Looks for an unused key by asking for the head of each candidate in turn. key changes only on
// success; on failure the caller still holds the original.
bool CAmazonS3::FindFreeCopyName(const SS3BucketContext& bucket, std::string& key)
{
    for (int i = 1; i <= kCopyNameTries; ++i) {
        std::string candidate = CopyName(key, i);
        CS3Service::HeadObject(*iContext, bucket, candidate, StoreStatus());
        RunRequests();
        // "Not found" is the wanted answer here, so the error it left behind is cleared. Any other
        // status, errors included, counts as not free and leads to the next candidate, except an
        // interruption, which ends the search.
        if (iStatus == S3StatusHttpErrorNotFound) {
            key = candidate;
            iLastError = FtpNoErr;
            return true;
        }
        if (iStatus == S3StatusInterrupted) return false;
    }
    // Every copy name is taken: the copy does not happen, the source stays.
    iStatus = S3StatusErrorUnknown;
    iLastError = FtpFileExistErr;
    return false;
}

// Copies one object and then gives the copy the access list of its source. With givenBuckets,
// source and target are complete keys and the bucket names are input; without it they are names or
// paths resolved against the current folder, and the bucket names are output.
bool CAmazonS3::CopyObjectKeepingAcl(const std::string& source, const std::string& target, bool givenBuckets,
                                     std::string& sourceBucket, std::string& targetBucket)
{
    if (source.empty() || target.empty()) return false;
    std::string sourceKey = source, targetKey = target;
    if (!givenBuckets) {
        MakeAbsolutePath(source, sourceBucket, sourceKey);
        MakeAbsolutePath(target, targetBucket, targetKey);
        bool folder = source.back() == '/';
        // Resolved keys end in "/", which would address a folder marker. For a plain object the
        // slash is removed, so "x/a.txt/" becomes "x/a.txt".
        if (!folder) {
            while (!sourceKey.empty() && sourceKey.back() == '/')
                sourceKey.pop_back();
            while (!targetKey.empty() && targetKey.back() == '/')
                targetKey.pop_back();
        }
    }
    SS3BucketContext from = BucketContext(sourceBucket);
    SS3BucketContext to = BucketContext(targetBucket);
    // Source and target are the same object, so the copy goes to a free copy name instead of onto
    // itself.
    if (sourceBucket == targetBucket && sourceKey == targetKey && !FindFreeCopyName(to, targetKey))
        return false;
    SS3Acl acl;
    // Copy and access list are requested in one run, and iStatus holds a single value, so each
    // request stores its status separately. The callbacks write to these locals, which is why
    // RunRequests must finish before the method returns.
    S3Status copyStatus = S3StatusOK, aclStatus = S3StatusOK;
    CS3Service::CopyObject(*iContext, from, sourceKey, to, targetKey,
                           [&copyStatus](S3Status s) { copyStatus = s; });
    CS3Service::GetAcl(
        *iContext, from, sourceKey, [&acl](const SS3Acl& a) { acl = a; },
        [&aclStatus](S3Status s) { aclStatus = s; });
    RunRequests();
    // Tested before the next line overwrites iStatus, otherwise the interruption would be lost.
    if (iStatus == S3StatusInterrupted) return false;
    // A failed copy takes precedence over a failed read of the access list; both must succeed
    // before the access list is written.
    iStatus = copyStatus != S3StatusOK ? copyStatus : aclStatus;
    if (iStatus != S3StatusOK) {
        RunRequests(); // settles the error from iStatus
        iLastError = FtpReplyErr;
        iReply.Clear();
        iReply.AppendLine(S3StatusName(iStatus));
        return false;
    }
    // The copy keeps the access list of its source; its result is checked.
    CS3Service::SetAcl(*iContext, to, targetKey, acl, StoreStatus());
    return RunRequests();
}

// Copies the keys under one prefix to another in the same bucket, page by page. The first failed
// object ends the copy with false.
bool CAmazonS3::CopyPrefix(const std::string& sourcePrefix, const std::string& targetPrefix,
                           const SS3BucketContext& bucket)
{
    std::string marker;
    do {
        CFileInfoList page;
        iWalkList = &page;
        if (!ListPrefixPage(bucket, sourcePrefix, marker)) {
            // page is about to go out of scope, so iWalkList goes back to iListing on this path
            // too. CopyObjectKeepingAcl does not list, so the reset below can come before the
            // copies.
            iWalkList = &iListing;
            return false;
        }
        iWalkList = &iListing;
        FileInfoClass* entry = nullptr;
        int32_t index = 0;
        while (page.GetNext(&entry, &index) && !IsStopRequested()) {
            std::string key = TextOf(entry->iName.Value);
            if (key.size() <= sourcePrefix.size()) continue;
            // The part after the source prefix is kept: with "a/" and "b/", the key "a/x/y.txt"
            // becomes "b/x/y.txt".
            std::string target = targetPrefix + key.substr(sourcePrefix.size());
            std::string b1 = bucket.bucket, b2 = bucket.bucket;
            if (!CopyObjectKeepingAcl(key, target, true, b1, b2)) {
                ClearCommandParameters();
                return false;
            }
        }
    } while (!marker.empty() && !IsStopRequested());
    // A stopped walk has not copied everything, so it must not count as success: Rename deletes
    // the source folder when this returns true.
    return !IsStopRequested();
}

// S3 has no rename request, so this copies and then deletes the source. Null arguments take the
// names from iParam1 and iParam2.
bool CAmazonS3::Rename(const char* oldArg, const char* newArg)
{
    if (!oldArg && !GetRenameNames(false)) return iLastError == FtpFileExistErr;
    std::string oldName = oldArg ? oldArg : TextOf(iParam1.Value);
    std::string newName = newArg ? newArg : TextOf(iParam2.Value);
    double begin = Now();
    // A name without a trailing slash can still be a folder, which the current listing tells by
    // its attributes.
    FileInfoClass* listed = iListing.FindByName(oldName.c_str());
    bool folder =
        (!oldName.empty() && oldName.back() == '/') || (listed && (listed->iAttrib & WENX_ATTR_FOLDER));
    std::string sourceBucket, targetBucket, oldKey, newKey;
    bool ok = false;
    if (folder) {
        MakeAbsolutePath(oldName, sourceBucket, oldKey);
        MakeAbsolutePath(newName, targetBucket, newKey);
        SS3BucketContext bucket = BucketContext(sourceBucket);
        // The source goes only after the whole copy, access lists included, succeeded.
        ok = sourceBucket == targetBucket && CopyPrefix(oldKey, newKey, bucket) &&
             DeletePrefix(oldKey, bucket, false);
    } else if (CopyObjectKeepingAcl(oldName, newName, false, sourceBucket, targetBucket)) {
        // CopyObjectKeepingAcl returns the bucket but not the key, so the source key is worked out
        // again, with the same removal of the trailing slash.
        MakeAbsolutePath(oldName, sourceBucket, oldKey);
        while (!oldKey.empty() && oldKey.back() == '/')
            oldKey.pop_back();
        CS3Service::DeleteObject(*iContext, BucketContext(sourceBucket), oldKey, StoreStatus());
        ok = RunRequests();
    }
    if (iOffline)
        iOffline->RemoveFolders(TextOf(iHostName.Value), TextOf(iUserName.Value), TextOf(iCurrentDir.Value));
    RecordS3History(WENX_CMD_RENAME, Join(TextOf(iCurrentDir.Value), oldName), begin);
    return ok;
}

bool CAmazonS3::MoveList()
{
    FileInfoClass* entry = nullptr;
    int32_t index = 0;
    if (iParamList == nullptr || !iParamList->GetNext(&entry, &index)) return false;
    // The flag on the first entry decides for the whole list; without it the base class carries
    // out the move.
    if ((entry->iAttrib & WENX_LIST_DUPLICATE) == 0) return ROzoClient::MoveList();
    while (iParamList->GetNext(&entry, &index) && !IsStopRequested()) {
        const std::string name = TextOf(entry->iName.Value);
        // Duplication covers plain objects; folders and empty names are passed over.
        if (name.empty() || name.back() == '/' || (entry->iAttrib & WENX_ATTR_FOLDER)) continue;
        SendStatusText(WENX_MSG_STATUS, MakeCFString(name.c_str()).Get());
        double begin = Now();
        std::string sourceBucket, targetBucket;
        // A copy onto the object's own key takes the next free copy name; the source stays.
        const bool ok = CopyObjectKeepingAcl(name, name, false, sourceBucket, targetBucket);
        RecordS3History(WENX_CMD_MOVE, Join(TextOf(iCurrentDir.Value), name), begin);
        if (!ok) return false;
    }
    if (iOffline)
        iOffline->RemoveFolders(TextOf(iHostName.Value), TextOf(iUserName.Value), TextOf(iCurrentDir.Value));
    ClearCommandParameters();
    return true;
}

// ------------------------------------------------------------------ access presets

void CAmazonS3::AddS3ReadGrant(ES3Grantee type, std::vector<SS3Grant>& grants)
{
    for (const SS3Grant& g : grants)
        if (g.type == type &&
            (g.permission == ES3Permission::Read || g.permission == ES3Permission::FullControl))
            return;
    // With 99 or more grants nothing is added, so this method never brings a list above 99
    // entries.
    if (grants.size() >= kMaxGrants - 1) return;
    SS3Grant grant;
    grant.type = type;
    grant.permission = ES3Permission::Read;
    grants.push_back(grant);
}

// Works on a copy, so grants to other users survive a change of preset. Any text other than
// "public" or "authenticated" takes the last branch, which removes the grants of both groups.
SS3Acl CAmazonS3::ApplyPreset(const std::string& preset, const SS3Acl& acl)
{
    SS3Acl result = acl;
    auto drop = [&result](ES3Grantee type) {
        std::erase_if(result.grants, [type](const SS3Grant& g) { return g.type == type; });
    };
    // Removing group grants can empty the list. The owner then gets Fullcontrol back, so that the
    // list sent still has a grant; a list that has one already is left as it is. In the branches
    // that drop grants, this must come after the dropping.
    auto ensureOwner = [&result] {
        if (!result.grants.empty()) return;
        SS3Grant owner;
        owner.type = ES3Grantee::CanonicalUser;
        owner.id = result.ownerId;
        owner.displayName = result.ownerDisplayName;
        owner.permission = ES3Permission::FullControl;
        result.grants.push_back(owner);
    };
    if (preset == "public") {
        ensureOwner();
        AddS3ReadGrant(ES3Grantee::AllUsers, result.grants);
    } else if (preset == "authenticated") {
        drop(ES3Grantee::AllUsers);
        ensureOwner();
        AddS3ReadGrant(ES3Grantee::AllAwsUsers, result.grants);
    } else {
        drop(ES3Grantee::AllUsers);
        drop(ES3Grantee::AllAwsUsers);
        ensureOwner();
    }
    return result;
}

// The widest access wins: a list readable by both groups gives "public". Grants to single users do
// not count, so such a list still gives "private".
std::string CAmazonS3::PresetOf(const SS3Acl& acl)
{
    auto reads = [&acl](ES3Grantee type) {
        for (const SS3Grant& g : acl.grants)
            if (g.type == type &&
                (g.permission == ES3Permission::Read || g.permission == ES3Permission::FullControl))
                return true;
        return false;
    };
    if (reads(ES3Grantee::AllUsers)) return "public";
    if (reads(ES3Grantee::AllAwsUsers)) return "authenticated";
    return "private";
}

void CAmazonS3::SetCannedAcl(const std::string& preset, const SKeyAcl& record, const SS3BucketContext& bucket)
{
    CS3Service::SetAcl(*iContext, bucket, record.key, ApplyPreset(preset, record.acl), StoreStatus());
}

// Collects the keys under a prefix with their access lists, running the reads of one page before
// listing the next. Records are added to what the vector already holds, which lets
// ApplyPermissionsRecursive gather several folders.
bool CAmazonS3::GetPrefixAcls(std::string prefix, std::vector<std::unique_ptr<SKeyAcl>>& records,
                              const SS3BucketContext& bucket)
{
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    std::string marker;
    do {
        CFileInfoList page;
        iWalkList = &page;
        bool ok = ListPrefixPage(bucket, prefix, marker);
        iWalkList = &iListing;
        if (!ok) return false;
        FileInfoClass* entry = nullptr;
        int32_t index = 0;
        while (page.GetNext(&entry, &index)) {
            auto record = std::make_unique<SKeyAcl>();
            record->key = TextOf(entry->iName.Value);
            // The callback keeps a pointer to the record itself. Each record is allocated
            // separately, so the pointer stays valid while insertions move the vector's elements.
            SKeyAcl* target = record.get();
            records.insert(records.begin(), std::move(record));
            CS3Service::GetAcl(
                *iContext, bucket, target->key, [target](const SS3Acl& a) { target->acl = a; },
                StoreStatus());
        }
        if (!RunRequests()) return false;
    } while (!marker.empty() && !IsStopRequested());
    return true;
}

// Sets a preset on one object or a whole folder, or reads the current one. Arguments are used when
// a name is given, otherwise iParam1 is the path and iParam2 the preset; a trailing "/" on the
// path means a folder.
bool CAmazonS3::SetPermissionsOfList(const char* nameArg, const char* modeArg)
{
    std::string path = nameArg && *nameArg ? nameArg : TextOf(iParam1.Value);
    std::string preset = nameArg && *nameArg ? TextOf(modeArg) : TextOf(iParam2.Value);
    if (path.empty()) return false;
    bool recurse = iParam3.Value && iParam3.Value[0] == 'Y';
    std::string bucketName, key;
    MakeAbsolutePath(path, bucketName, key);
    bool folderPath = path.back() == '/';
    if (!folderPath)
        while (!key.empty() && key.back() == '/')
            key.pop_back();
    SS3BucketContext bucket = BucketContext(bucketName);
    if (folderPath && recurse) {
        std::vector<std::unique_ptr<SKeyAcl>> records;
        if (!GetPrefixAcls(key, records, bucket)) return false;
        if (records.empty()) return RunRequests();
        for (const auto& record : records)
            SetCannedAcl(preset, *record, bucket);
        return RunRequests();
    }
    SKeyAcl record;
    record.key = key;
    CS3Service::GetAcl(
        *iContext, bucket, key, [&record](const SS3Acl& a) { record.acl = a; }, StoreStatus());
    // The grants must have arrived before they are used: the new list is built from the present
    // one, not from nothing.
    if (!RunRequests()) return false;
    if (!preset.empty()) {
        SetCannedAcl(preset, record, bucket);
        return RunRequests();
    }
    // An empty preset is a query: nothing is written and the answer goes to iResultText.
    iResultText = PresetOf(record.acl).c_str();
    return true;
}

// Applies one preset to a list of entries in two stages: first the access lists of all keys are
// collected, then the changed lists are written. When the reading stage fails, nothing is written.
bool CAmazonS3::ApplyPermissionsRecursive(CFileInfoList* listArg, bool recurse, int32_t, bool* okOut)
{
    static const char* kPresets[] = {"private", "authenticated", "public"};
    int preset = iPermBitsToSet;
    CFileInfoList* list = listArg ? listArg : iParamList.get();
    // The value counts from 1, so 2 selects kPresets[1], "authenticated". Values outside 1 to 3
    // are refused before they can index the table.
    if (preset < 1 || preset > 3 || !list) return false;
    SS3BucketContext bucket = BucketContext(TextOf(iBucket.Value));
    std::string prefix = MakeS3EntryPath();
    std::vector<std::unique_ptr<SKeyAcl>> records;
    FileInfoClass* entry = nullptr;
    int32_t index = 0;
    bool ok = true;
    while (list->GetNext(&entry, &index) && !IsStopRequested()) {
        std::string key = prefix + KeyText(TextOf(entry->iName.Value));
        if ((entry->iAttrib & WENX_ATTR_FOLDER) && recurse) {
            if (!GetPrefixAcls(key, records, bucket)) {
                ok = false;
                break;
            }
            continue;
        }
        SendStatusText(WENX_MSG_STATUS, MakeCFString(TextOf(entry->iName.Value)).Get());
        auto record = std::make_unique<SKeyAcl>();
        record->key = key;
        SKeyAcl* target = record.get();
        records.insert(records.begin(), std::move(record));
        CS3Service::GetAcl(
            *iContext, bucket, key, [target](const SS3Acl& a) { target->acl = a; }, StoreStatus());
    }
    if (ok) ok = RunRequests();
    if (ok) {
        for (const auto& record : records)
            SetCannedAcl(kPresets[preset - 1], *record, bucket);
        ok = RunRequests();
    }
    ClearCommandParameters();
    if (okOut) *okOut = ok;
    return ok;
}
