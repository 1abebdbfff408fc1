/*
 * Supplies the encryption tests with files and with the system's openssl as the second party to
 * encrypt or decrypt them. OpenSsl uses Read and Write itself to put the header in front of output
 * made with a given salt.
 */
#include "EncTestFiles.h"

#include "CEncFile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdlib>

#include <random>

namespace enctest {

namespace {

const QTemporaryDir& Home()
{
    static QTemporaryDir home;
    return home;
}

// Before GIO first reads it.
const bool kHomeSet = [] {
    // Runs during static initialization, so the variable is set before any test body.
    setenv("XDG_DATA_HOME", QFile::encodeName(Home().path() + "/data").constData(), 1);
    return true;
}();

} // namespace

QString WorkTemplate()
{
    // Reading kHomeSet ties the template to the changed environment; a call before its
    // initialization gets an empty string.
    return kHomeSet ? Home().path() + "/work-XXXXXX" : QString();
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(data);
}

QByteArray Sample(qsizetype size)
{
    std::mt19937 random(static_cast<unsigned>(size));
    QByteArray data(size, '\0');
    for (char& c : data)
        c = static_cast<char>(random());
    return data;
}

QStringList OurForm()
{
    return {"-pbkdf2", "-iter", QString::number(CEncFile::kRounds)};
}

bool OpenSsl(bool decrypt, const QString& in, const QString& out, const QByteArray& password,
             const QString& salt, const QStringList& form)
{
    QTemporaryFile pass;
    if (!pass.open()) return false;
    // The tool takes the file's first line as the password; the flush makes it readable by name
    // before the process starts.
    pass.write(password + "\n");
    pass.flush();
    QStringList args{"enc", "-aes-256-cbc"};
    if (decrypt) args << "-d";
    args << form;
    if (!salt.isEmpty()) args << "-S" << salt;
    args << "-pass"
         << "file:" + pass.fileName() << "-in" << in << "-out" << out;
    QProcess openssl;
    openssl.start("openssl", args);
    if (!openssl.waitForFinished(120000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return false;
    // Read(out) is evaluated before Write truncates the same file.
    if (!salt.isEmpty() && !decrypt) // a given salt is not written: the header as the tool writes it
        Write(out, "Salted__" + QByteArray::fromHex(salt.toLatin1()) + Read(out));
    return true;
}

} // namespace enctest
