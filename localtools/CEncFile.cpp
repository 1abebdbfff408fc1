/*
 * Converts one open descriptor into another in 1 MiB blocks. Run first has Start deal with the
 * header: encrypting, it is made and written out; decrypting, it is read, the length is checked
 * and the password is tried against the file's last blocks. Only when that succeeds does the loop
 * pass data through the cipher, so a wrong password costs no output. Start must come before the
 * loop because it also leaves the input positioned at the first byte after the header.
 */
#include "CEncFile.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "CSaltedCipher.h"

namespace {

using SKdf = CSaltedCipher::SKdf;

// The likeliest first: ours, then the command's -pbkdf2 default, then its
// form without -pbkdf2 (also our earlier files), then that of old versions.
const std::vector<SKdf>& DecryptKdfs()
{
    // Built once, on first use. FindKdf's answer is an index into this list, so it must be looked
    // up in the same list again.
    static const std::vector<SKdf> kdfs{CSaltedCipher::Pbkdf2(CEncFile::kRounds),
                                        CSaltedCipher::Pbkdf2(CSaltedCipher::kToolRounds),
                                        {CSaltedCipher::kBytesToKeySha256, 1},
                                        {CSaltedCipher::kBytesToKeyMd5, 1}};
    return kdfs;
}

// Reads up to length bytes; fewer only at the end. -1 on error.
ssize_t ReadFull(int fd, uint8_t* data, size_t length)
{
    size_t done = 0;
    while (done < length) {
        const ssize_t n = read(fd, data + done, length - done);
        // A signal may interrupt the call before a byte has moved; that is no error, and the read
        // is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

bool WriteFull(int fd, const uint8_t* data, size_t length)
{
    // write may take less than it was given, so the rest is offered again until nothing is left; a
    // length of 0 succeeds without a call.
    while (length > 0) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

CEncFile::Result Fail(std::string* error, const std::string& text)
{
    // Callers may pass null when they don't want the reason.
    if (error) *error = text;
    return CEncFile::kFailed;
}

std::string SystemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Reads the header, finds the derivation that fits the password and sets
// the cipher up; in is left after the header.
CEncFile::Result StartDecrypt(int in, const std::string& password, CSaltedCipher& cipher, std::string* error)
{
    struct stat st {};
    uint8_t head[CSaltedCipher::kHeaderLength];
    if (fstat(in, &st) != 0) return Fail(error, SystemError("read"));
    const ssize_t n = ReadFull(in, head, sizeof head);
    if (n < 0) return Fail(error, SystemError("read"));
    const uint8_t* salt = CSaltedCipher::SaltOf(head, static_cast<size_t>(n));
    if (salt == nullptr) return Fail(error, "not an encrypted file");
    // For a file shorter than the header this subtraction wraps round; the size test that comes
    // first in the next condition keeps the wrapped value from being used.
    const uint64_t body = static_cast<uint64_t>(st.st_size) - sizeof head;
    if (st.st_size < static_cast<off_t>(sizeof head) || !CSaltedCipher::BodyLengthFits(body))
        return Fail(error, "damaged: the encrypted data has a wrong length");
    uint8_t tail[2 * CSaltedCipher::kBlockLength];
    // A body shorter than two blocks gives one block, a longer one its last two. In CBC mode the
    // block before the last is needed to decrypt the last.
    const size_t tailLength = body >= sizeof tail ? sizeof tail : CSaltedCipher::kBlockLength;
    // pread leaves the file offset alone, so the block loop still starts right after the header.
    if (pread(in, tail, tailLength, st.st_size - static_cast<off_t>(tailLength)) !=
        static_cast<ssize_t>(tailLength))
        return Fail(error, SystemError("read"));
    const int found = CSaltedCipher::FindKdf(DecryptKdfs(), password, salt, tail, tailLength);
    if (found < 0) {
        if (error) *error = "wrong password";
        return CEncFile::kBadPassword;
    }
    if (!cipher.StartDecrypt(DecryptKdfs()[static_cast<size_t>(found)], password, salt))
        return Fail(error, "cipher set-up failed");
    return CEncFile::kOk;
}

CEncFile::Result Start(bool encrypt, int in, int out, const std::string& password, CSaltedCipher& cipher,
                       std::string* error)
{
    if (!encrypt) return StartDecrypt(in, password, cipher, error);
    uint8_t head[CSaltedCipher::kHeaderLength];
    if (!cipher.StartEncrypt(CSaltedCipher::Pbkdf2(CEncFile::kRounds), password, head))
        return Fail(error, "cipher set-up failed");
    // The header has to precede all encrypted data, since decryption takes the salt from it.
    if (!WriteFull(out, head, sizeof head)) return Fail(error, SystemError("write"));
    return CEncFile::kOk;
}

} // namespace

CEncFile::Result CEncFile::Run(bool encrypt, int in, int out, const std::string& password,
                               const std::atomic<bool>* cancel, std::string* error)
{
    CSaltedCipher cipher;
    Result result = Start(encrypt, in, out, password, cipher, error);
    if (result != kOk) return result;
    std::vector<uint8_t> inBuf(kBlock);
    // The cipher may hold back part of a block and release it with the next input, so one call can
    // give up to a block more than it was fed.
    std::vector<uint8_t> outBuf(kBlock + CSaltedCipher::kBlockLength);
    for (;;) {
        // Looked at once per block, and once more before the final step, so a stop waits for at
        // most one block's work.
        if (cancel && cancel->load()) {
            result = kCanceled;
            break;
        }
        const ssize_t n = ReadFull(in, inBuf.data(), inBuf.size());
        if (n < 0) {
            result = Fail(error, SystemError("read"));
            break;
        }
        size_t written = 0;
        // ReadFull returns 0 only at the end of the input, which makes this the one place that
        // calls Finish. An empty input goes there on the first pass.
        if (n > 0) {
            if (!cipher.Update(inBuf.data(), static_cast<size_t>(n), outBuf.data(), &written)) {
                result = Fail(error, "cipher failed");
                break;
            }
        } else if (!cipher.Finish(outBuf.data(), &written)) {
            result = Fail(error, "damaged: bad padding at the end"); // the password fitted the end before
            break;
        }
        if (!WriteFull(out, outBuf.data(), written)) {
            result = Fail(error, SystemError("write"));
            break;
        }
        // Leaves only after the bytes from Finish have been written.
        if (n == 0) break;
    }
    // One of the two buffers holds plain text in either direction. Failures and stops inside the
    // loop break rather than return so that they pass here too.
    OPENSSL_cleanse(inBuf.data(), inBuf.size());
    OPENSSL_cleanse(outBuf.data(), outBuf.size());
    return result;
}
