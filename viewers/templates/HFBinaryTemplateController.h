#pragma once
// The binary-template panel: a pop-up of the template files found in the
// Templates folder, the outline of the chosen template's result over the
// document's bytes, and an error field. Selecting a row highlights the
// field's bytes; the outline's menu jumps to, copies or selects a field.
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "hexview/HFTypes.h"
#include "templates/HFTemplateNode.h"
#include "templates/HFTemplateOutlineView.h"

class NHexController;
class QMenu;
class QTreeWidgetItem;

struct HFTemplateFile {
    QString path;
    QString name;
};

class HFBinaryTemplateController : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCoalesceMs = 200;
    // Pop-up item kinds (item data).
    enum ItemKind { kNoneItem = 1, kTemplateItem, kRefreshItem, kOpenFolderItem };

    explicit HFBinaryTemplateController(QWidget* parent = nullptr);
    ~HFBinaryTemplateController() override;

    static QString templatesFolder();
    static QString titleOfLastTemplate();
    static void saveTitleOfLastTemplate(const QString& title);

    void loadTemplates();
    void refresh();
    void noTemplate();
    void selectTemplateFile(int popUpIndex);
    void openTemplatesFolder();
    // A change of the bytes: the next run comes kCoalesceMs later, once for
    // a burst of changes.
    void rerunTemplateWithController(NHexController* controller);
    // Records the controller for later runs without running.
    void setHexController(NHexController* controller) { iController = controller; }
    void rerunTemplate();
    void anchorTo(uint64_t position);
    void setRootNode(std::unique_ptr<HFTemplateNode> root, const QString& error);

    QColor selectionColor() const;
    void updateSelectionColor();
    void updateSelectionColorRange();
    void outlineViewSelectionDidChange();
    std::unique_ptr<QMenu> outlineViewMenuForEvent(QPoint viewportPos);
    void jumpToField();
    void copyValue();
    void selectBytes();

    const std::vector<HFTemplateFile>& templates() const { return iTemplates; }
    const std::optional<HFTemplateFile>& selectedFile() const { return iSelectedFile; }
    HFTemplateNode* node() const { return iNode.get(); }
    uint64_t anchorPosition() const { return iAnchorPosition; }
    NHexController* controller() const { return iController; }
    HFTemplateOutlineView* outlineView() const { return iOutline; }
    QComboBox* templatesPopUp() const { return iPopUp; }
    QLabel* errorTextField() const { return iError; }
    QTimer* rerunTimer() { return &iRerunTimer; }
    bool hasColorRange() const { return iHasColorRange; }

private:
    HFTemplateNode* SelectedNode() const;
    void Choose(int index);
    void SelectStoredTitle();
    void AddItems(QTreeWidgetItem* parent, const HFTemplateNode& group);
    NColorRange* ColorRange() const;

    QPointer<HFTemplateOutlineView> iOutline;
    QPointer<QComboBox> iPopUp;
    QPointer<QLabel> iError;
    QPointer<NHexController> iController;
    std::unique_ptr<HFTemplateNode> iNode;
    std::vector<HFTemplateFile> iTemplates;
    std::optional<HFTemplateFile> iSelectedFile;
    bool iHasColorRange = false;
    HFRange iColorRangeRange;
    uint64_t iAnchorPosition = 0;
    QTimer iRerunTimer;
    int iObserver = -1;
};
