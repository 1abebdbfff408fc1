/*
 * Runs one recursive permission change on the thread inherited from CLocalCounter. Both start
 * methods wait for the earlier run, give the walker its mode or mask, and let Begin reset the
 * results and start the thread. Run then reports through iSuccess and, by way of PathFailed,
 * iFailedPaths.
 */
#include "CLocalAttrSetter.h"

CLocalAttrSetter::CLocalAttrSetter() = default;

CLocalAttrSetter::~CLocalAttrSetter()
{
    // The body uses this class's own members, so it must end before they are destroyed; the base
    // destructor would wait too late.
    StopAndWait();
}

bool CLocalAttrSetter::Begin(const char* fileSystemPath, int32_t filter, bool collectFailedPaths)
{
    iSuccess = false;
    iDone.Set(false);
    iFilter = filter;
    iPath = fileSystemPath ? fileSystemPath : "";
    iItems.reset();
    if (collectFailedPaths)
        iFailedPaths = std::make_unique<std::vector<std::string>>();
    else
        iFailedPaths.reset();
    // Qualified because this class's own Start hides the thread's.
    if (CThread::Start(false)) return true;
    // No body will run to set this, so it is set back here.
    iDone.Set(true);
    return false;
}

bool CLocalAttrSetter::Start(const char* fileSystemPath, uint16_t mode, int32_t filter,
                             bool collectFailedPaths)
{
    WaitForFinish(); // the fields belong to the body until it ends
    iWalker.SetPermissionMode(mode);
    return Begin(fileSystemPath, filter, collectFailedPaths);
}

bool CLocalAttrSetter::StartMasked(const char* fileSystemPath, uint16_t set, uint16_t keep, int32_t filter,
                                   bool collectFailedPaths)
{
    WaitForFinish();
    iWalker.SetPermissionMask(set, keep);
    return Begin(fileSystemPath, filter, collectFailedPaths);
}

void CLocalAttrSetter::PathFailed(void* setter, const char* path)
{
    auto* self = static_cast<CLocalAttrSetter*>(setter);
    if (self->iFailedPaths) self->iFailedPaths->emplace_back(path);
}

int CLocalAttrSetter::Run()
{
    FSRef ref;
    if (!iPath.empty() && GetFSRefOfPath(iPath.c_str(), &ref))
        iSuccess = iWalker.SetPermissionsRecursive(&ref, &StopPoll, this, iFilter, &PathFailed);
    else
        iSuccess = false;
    // Comes last: once iDone is true the owner may read the results.
    Finish();
    return 0;
}
