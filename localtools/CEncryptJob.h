#pragma once
// The work of the encryption sheet without its windows: where each file's
// output goes, and one file encrypted or decrypted into it. The output is
// written to a private temporary file (mkstemp, 0600) in the output's folder
// and renamed into place only after success; an item it replaces goes to the
// Trash only then. A failure or a stop leaves no output.
//
//   SEncOutput out = CEncryptJob::OutputFor(true, "/d/report.txt", "", false, true, "/d");
//   // out.path == "/d/report.txt.enc"
//   std::string error;
//   CEncryptJob::Process(true, "/d/report.txt", out.path, password, &stop, &error);
#include <atomic>
#include <string>

struct SEncOutput {
    std::string path;       // empty: the file is skipped
    bool overwrite = false; // replaces what is there without asking
    std::string skipLog;    // why it was skipped
};

class CEncryptJob {
public:
    enum Result { kOk, kFailed, kBadPassword, kCanceled };

    // Where source's output goes. text: the output field; a text without
    // "/" names a place in folder (the pane's). oneFile: one file selected.
    static SEncOutput OutputFor(bool encrypt, const std::string& source, const std::string& text,
                                bool overwrite, bool oneFile, const std::string& folder);
    // The name without a final ".enc" or ".dec".
    static std::string StripExtension(const std::string& name);
    // The output's name beside the source: encrypting, with ".enc" (after a
    // final ".enc" or ".dec" is removed); decrypting, without its ".enc"
    // (".dec" added to a name without one, which would name the source).
    static std::string OutputName(bool encrypt, const std::string& name);

    // Encrypts or decrypts source into output (replacing what is there, to
    // the Trash). error receives the reason of a failure; kBadPassword:
    // the password fits no form of the file.
    static Result Process(bool encrypt, const std::string& source, const std::string& output,
                          const std::string& password, const std::atomic<bool>* cancel, std::string* error);
};
