// NZIP's jobs that change files: extraction, creation, adding and deleting.
#include "NZIP.h"

// None of the jobs defined here does any work: each ignores its arguments, touches no state and at
// once reports failure.
bool NZIP::UnpackFile(const std::optional<std::string>&, const std::optional<std::string>&, int)
{
    return false;
}

bool NZIP::Create(const std::string&, const std::string&, int, const std::string&,
                  const std::vector<std::string>&, uint64_t)
{
    return false;
}

bool NZIP::PrepareCopyIntoZip(SCopyIntoZip)
{
    return false;
}

bool NZIP::AppendFile(const std::string&, const std::string&, uint64_t)
{
    return false;
}

bool NZIP::DeleteFile(const std::string&)
{
    return false;
}

bool NZIP::CheckFiles(std::vector<std::string>&, size_t)
{
    return false;
}

bool NZIP::NeedPassword(std::string*, const std::string&)
{
    return false;
}

bool NZIP::MoveUnpackedFiles(const std::string&)
{
    return false;
}

bool NZIP::ZZArchiveBookmarks(const std::string&, const std::string&)
{
    return false;
}

// Failure is nullopt here and not false, because a successful result would be a folder path; a
// caller has to test the optional before using it.
std::optional<std::string> NZIP::ZZUnarchiveBookmarks(const std::string&)
{
    return std::nullopt;
}
