#pragma once
// Helpers of the encryption tests: files in a temporary folder and the
// system's `openssl enc -aes-256-cbc`, run with an argument vector and the
// password in a file.
#include <QByteArray>
#include <QString>

namespace enctest {

QByteArray Read(const QString& path);
void Write(const QString& path, const QByteArray& data);
// Random bytes (a fixed seed per size).
QByteArray Sample(qsizetype size);
// openssl enc -aes-256-cbc [-d] -pass file:<passFile> -in -out; salt: fixed
// hex salt (the output gets the header the tool leaves out then) or empty
// for a random one. True on exit code 0.
bool OpenSsl(bool decrypt, const QString& in, const QString& out, const QByteArray& password,
             const QString& salt = QString());

} // namespace enctest
