/*
 * Reads a gzip file to its end and throws the data away, because zlib compares the stored checks
 * while it unpacks.
 */
#include "GzipCheck.h"

#include <zlib.h>

#include <memory>
#include <vector>

std::optional<std::string> GzipDamage(const std::string& path, const std::atomic<bool>& canceled)
{
    const std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzopen(path.c_str(), "rb"), gzclose);
    if (!file) return std::string("cannot be opened");
    std::vector<char> buffer(256 * 1024);
    int read = 0;
    while (!canceled &&
           (read = gzread(file.get(), buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
    }
    if (canceled) return std::nullopt;
    // A stream cut short reads to its end with Z_BUF_ERROR noted.
    int code = Z_OK;
    const char* text = gzerror(file.get(), &code);
    if (read >= 0 && code == Z_OK) return std::nullopt;
    // zlib's text belongs to the open file, so it is copied before file closes on return.
    return std::string(text != nullptr && *text != '\0' ? text : "damaged gzip data");
}
