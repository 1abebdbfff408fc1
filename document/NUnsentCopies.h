#pragma once
// NUnsentCopies: what keeps a remote file's edited copy whose last save did
// not reach the server. A note beside the copy's private "MOKT." folder
// names the server (without its secrets), the remote folder and name, and
// why the upload failed, so that a later start can offer the copy again;
// and the notice that tells the person which file, which server and why,
// with the choices to upload it again or to show it.
//
//   NUnsentCopies::WriteNote(data);  // after a save, until its upload arrives
//   NUnsentCopies::Tell(data, [](NUnsentCopies::EChoice c) { ... });
#include <functional>
#include <memory>
#include <string>

#include "NExtEditorData.h"

class QWidget;

namespace NUnsentCopies {

enum class EChoice { kUploadAgain, kReveal, kLater };

// The note beside a private folder, and the one of a copy inside a private
// "MOKT." folder ("" for any other copy).
inline constexpr const char* kNoteSuffix = ".unsent";
inline std::string NoteOfFolder(const std::string& folder)
{
    return folder + kNoteSuffix;
}
std::string NoteFor(const std::string& copyPath);
// Writes or replaces the copy's note; false when none could be written.
bool WriteNote(const NExtEditorData& data);
void RemoveNote(const std::string& copyPath);
// The copy a note names, with its record; none for a note that cannot be
// read or whose copy is not a plain file inside that private folder.
std::unique_ptr<NExtEditorData> ReadNote(const std::string& notePath);

// Shows the notice without blocking; chosen hears the person's choice (a
// notice closed otherwise is kLater). Answers the notice's window.
QWidget* Tell(const NExtEditorData& data, std::function<void(EChoice)> chosen);

} // namespace NUnsentCopies
