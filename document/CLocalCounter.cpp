/*
 * Adds up file sizes on a worker thread that talks to its owner through atomics: iStop goes in,
 * iSize and iFinished come out.
 */
#include "CLocalCounter.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

void CLocalCounter::Join()
{
    iStop = true;
    if (iThread.joinable()) iThread.join();
}

void CLocalCounter::StartForPath(const std::string& path)
{
    // The old worker must end first: assigning to a joinable std::thread terminates the program,
    // and a running worker would write into the fields reset below.
    Join();
    iStop = false;
    iFinished = false;
    iSize = 0;
    iThread = std::thread([this, path] {
        std::error_code ec;
        int64_t total = 0;
        const fs::file_status start = fs::status(path, ec);
        if (ec) {
            iSize = kFailed;
        } else if (!fs::is_directory(start)) {
            const uintmax_t size = fs::file_size(path, ec);
            total = ec ? 0 : static_cast<int64_t>(size);
        } else {
            fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
            if (ec) total = kFailed;
            for (; !ec && it != fs::recursive_directory_iterator() && !iStop; it.increment(ec)) {
                std::error_code entryError;
                if (it->is_regular_file(entryError) && !it->is_symlink(entryError)) {
                    const uintmax_t size = it->file_size(entryError);
                    if (!entryError) total += static_cast<int64_t>(size);
                }
            }
        }
        if (iSize != kFailed) iSize = total;
        // Set last, so whoever sees Finished return true reads the final size.
        iFinished = true;
    });
}
