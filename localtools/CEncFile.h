#pragma once
// File encryption in the salted form of `openssl enc -aes-256-cbc` without
// -pbkdf2: "Salted__", 8 bytes of salt, then the AES-256-CBC cipher text with
// PKCS#7 padding; key and IV come from the password and the salt through one
// round of EVP_BytesToKey with SHA-256 (that command's default digest).
// Works in blocks, so memory stays flat whatever the file's size.
//
//   std::atomic<bool> stop{false};
//   auto r = CEncFile::Run(true, inFd, outFd, password, &stop);
//   if (r == CEncFile::kBadPassword) ...   // wrong password or a damaged file
#include <atomic>
#include <string>

class CEncFile {
public:
    enum Result { kOk, kFailed, kBadPassword, kCanceled };
    static constexpr size_t kBlock = 1 << 20;

    // Reads in to its end and writes the result to out (both open
    // descriptors). On anything but kOk, out holds no usable data.
    static Result Run(bool encrypt, int in, int out, const std::string& password,
                      const std::atomic<bool>* cancel = nullptr, std::string* error = nullptr);
};
