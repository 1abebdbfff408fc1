#pragma once
// File encryption in the salted form of `openssl enc -aes-256-cbc`
// (CSaltedCipher). New files derive key and IV with PBKDF2-HMAC-SHA256 and
// kRounds rounds, what `openssl enc -d -aes-256-cbc -pbkdf2 -iter 600000`
// reads. Decryption also reads the command's other forms: -pbkdf2 with its
// default rounds, and without -pbkdf2 (one round of EVP_BytesToKey, SHA-256
// or, from old versions, MD5), which is how files were made here before.
// Works in blocks, so memory stays flat whatever the file's size.
//
//   std::atomic<bool> stop{false};
//   auto r = CEncFile::Run(true, inFd, outFd, password, &stop);
//   if (r == CEncFile::kBadPassword) ...   // no form fits the password
#include <atomic>
#include <string>

class CEncFile {
public:
    enum Result { kOk, kFailed, kBadPassword, kCanceled };
    static constexpr size_t kBlock = 1 << 20;
    static constexpr int kRounds = 600000;

    // Reads in to its end and writes the result to out (both open
    // descriptors; in is a regular file when decrypting, read from its
    // start). On anything but kOk, out holds no usable data.
    static Result Run(bool encrypt, int in, int out, const std::string& password,
                      const std::atomic<bool>* cancel = nullptr, std::string* error = nullptr);
};
