#pragma once
// The preferences' interface-language pop-up: the order of "AppleLanguages"
// (read by the string tables at start), and the offer to restart at once.
//
//   NPrefsLanguage language(defaults, window, [] { restart the program });
//   language.Fill();
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QComboBox;

namespace tarvo::foundation {
class UserDefaults;
}

class NPrefsLanguage : public QWidget {
public:
    NPrefsLanguage(tarvo::foundation::UserDefaults& defaults, QWidget* window, std::function<void()> restart,
                   QWidget* parent = nullptr);

    // The order of a tag (1 to 3); empty for any other (the system's order).
    static std::vector<std::string> OrderOfTag(int tag);
    // Selects the tag whose order equals "AppleLanguages", else tag 0.
    void Fill();
    // Stores the selected order (or removes the key), writes the user
    // defaults and asks whether to restart now.
    void ChangeLanguage(QComboBox* popup);

    QComboBox* iLanguageSelector = nullptr;

private:
    tarvo::foundation::UserDefaults& iDefaults;
    QWidget* iWindow;
    std::function<void()> iRestart;
};
