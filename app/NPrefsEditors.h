#pragma once
// The preferences' editors box: the table of editors per file extension
// (the user default "editorExtensions") and the default-editor pop-up.
//
// Each row of "editorExtensions" is a dictionary of "appPath" (a desktop
// entry or an executable), "appName" and "extensions" (separated by ",").
// The table is filled by InitExtEditors and written back by StoreTable when
// the window closes; the pop-up's choice is LastUserEditor, which the window
// stores with NPrefs::SetEditor.
//
//   NPrefsEditors editors(prefs, defaults, window);
//   editors.Fill();
//   ... the window closes ...
//   editors.StoreTable();
//   prefs.SetEditor(editors.LastUserEditor().value_or(""));
#include <QIcon>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class NPrefs;
class QComboBox;
class QFileDialog;
class QPushButton;
class QTableWidget;

namespace tarvo::foundation {
class UserDefaults;
}

class NPrefsEditors : public QWidget {
public:
    // Item tags of the editor pop-up.
    enum ETag {
        kTagNone = 0,       // no editor
        kTagTextEditor = 1, // the desktop's text editor
        kTagChosen = 97,    // the application chosen (or stored) before
        kTagChooseApp = 98, // chooser over the desktop entries
        kTagChooseAny = 99, // chooser over any executable
    };
    // Columns of the table.
    enum { kColExtensions = 0, kColApplication = 1 };

    NPrefsEditors(NPrefs& prefs, tarvo::foundation::UserDefaults& defaults, QWidget* window,
                  QWidget* parent = nullptr);

    // Takes the store's editor into the pop-up, then fills the table.
    void Fill();
    void InitExtEditors();
    // The rows without their icons, as "editorExtensions".
    void StoreTable();
    const std::optional<std::string>& LastUserEditor() const { return iLastUserEditor; }

    // Table editing.
    void AddExtension();
    void RemoveFE();
    void GetTableEditor(QWidget* button);
    void ChooseEditor(int row);
    void DelayedSelection();
    bool CanAddObject() const;
    bool CanRemoveObject() const;
    void RefreshButtons();

    // The default-editor pop-up.
    void GetEditor(QComboBox* popup);
    void EditorChoosen(int code, const QString& path, QComboBox* popup);
    void SelectEditor(QComboBox* popup, const std::optional<std::string>& path, bool add);

    // A path's display name (a desktop entry's name, else the file name) and
    // icon (the generic file icon when it has none).
    static QString DisplayName(const std::string& path);
    static QIcon IconOf(const std::string& path);
    // A desktop entry GIO reads, or an executable file.
    static bool IsApplication(const std::string& path);

    QTableWidget* iTableView = nullptr;
    QPushButton* iAddExtBtn = nullptr;
    QPushButton* iRemoveExtBtn = nullptr;
    QComboBox* iEditorCombo = nullptr;

private:
    void AddRow(const std::string& path, const std::string& name, const std::string& extensions);
    void SetRowApplication(int row, const std::string& path);
    int RowOfButton(QWidget* button) const;
    QFileDialog* OpenChooser(const QString& objectName, const QString& folder, bool anyFile,
                             std::function<void(int code, const QString& path)> done);
    void FillPopup();

    NPrefs& iPrefs;
    tarvo::foundation::UserDefaults& iDefaults;
    QWidget* iWindow;
    std::optional<std::string> iLastUserEditor;
};
