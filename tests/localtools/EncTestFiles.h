#pragma once
// Helpers of the encryption tests: files in a temporary folder and the
// system's `openssl enc -aes-256-cbc`, run with an argument vector and the
// password in a file.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace enctest {

// A QTemporaryDir template for the tests' files, on the volume of the
// Trash the program sets up for them ($XDG_DATA_HOME in a folder of its own).
QString WorkTemplate();

QByteArray Read(const QString& path);
void Write(const QString& path, const QByteArray& data);
// Random bytes (a fixed seed per size).
QByteArray Sample(qsizetype size);
// The tool's arguments for the key derivation of the files we write.
QStringList OurForm();
// openssl enc -aes-256-cbc [-d] <form> -pass file:<passFile> -in -out; salt:
// fixed hex salt (the output gets the header the tool leaves out then) or
// empty for a random one; form: the key derivation's arguments (none: the
// tool's default without -pbkdf2). True on exit code 0.
bool OpenSsl(bool decrypt, const QString& in, const QString& out, const QByteArray& password,
             const QString& salt = QString(), const QStringList& form = OurForm());

} // namespace enctest
