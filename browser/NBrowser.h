#pragma once
// NBrowser: the list base of every browser pane. It wraps the pane's outline
// view, holds the top-level rows, the pane kind, the sort column and order and
// the lock flag, and offers finding, selecting, sorting, storing a selection
// with its scroll position and keeping the column layout in the user
// defaults. Row indexes are rows of the outline as displayed (expanded
// children included) unless said otherwise.
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "browser/NFileBrowserRow.h"
#include "platform/foundation/PropertyList.h"

class NTypeHeadOutline;
class NBrowserModel;
class NPaneDelegate;

class NBrowser : public QObject {
    Q_OBJECT
public:
    static constexpr int64_t kNotFound = std::numeric_limits<int64_t>::max();
    static constexpr int kColumnCount = 5; // identifiers "1" name .. "5" permissions
    using Dictionary = tarvo::foundation::PropertyValue::Dictionary;
    using SelEnumerator = std::shared_ptr<std::deque<std::weak_ptr<NFileBrowserRow>>>;

    NBrowser();
    ~NBrowser() override;

    // Makes the list the outline's data source; the font is not used.
    void SetupBrowser(NTypeHeadOutline* outline, NPaneDelegate* delegate, bool editable);
    NTypeHeadOutline* Browser() const { return iBrowser2; }
    NBrowserModel* Model() const { return iModel; }
    NPaneDelegate* Delegate() const { return iDelegate; }
    NPaneDelegate* Document() const { return iDelegate; }
    void SetDelegate(NPaneDelegate* delegate) { iDelegate = delegate; }
    int32_t Type() const { return iType; }
    virtual void SetType(int32_t kind);
    // Small fonts when the flag (or, without one, "brwsSmallFonts") is on.
    // The list's font: the pane's chosen font (ChosenFont), in the small
    // size when "brwsSmallFonts" (or small) says so.
    void UpdateFontSize(std::optional<bool> small = std::nullopt);
    // The family and point size chosen for this pane in the preferences;
    // false: the list keeps its own.
    virtual bool ChosenFont(std::string& family, double& size) const;
    bool Editable() const { return iIsEditable; }
    void SetEditable(bool editable);

    virtual void Lock() { iLocked = true; }
    virtual void Unlock() { iLocked = false; }
    bool Locked() const { return iLocked; }

    // Rows.
    void RemoveRowAtIndex(size_t index);
    virtual void RemoveAllRows();
    void RefreshRow(int64_t index);
    void RefreshRowForObject(NFileBrowserRow* row);
    bool EditInProgress() const;
    NRowArray& Nodes() { return *iNodes; }

    // The outline's rows in display order (expanded children included).
    std::vector<NFileBrowserRow*> VisibleRows() const;
    NFileBrowserRow* RowAtIndex(int64_t index) const;
    int64_t NumberOfRows() const { return static_cast<int64_t>(VisibleRows().size()); }
    // Reloads the outline from the rows, keeping expanded rows expanded.
    void ReloadData();
    // Runs change, which removes, sorts or filters rows in place, and tells
    // the outline which rows went, came and moved (no reload).
    void ChangeRows(const std::function<void()>& change);

    // Finding rows.
    int64_t GetRowNamedIndex2(const QString& name) const;
    int64_t GetMainRowIndexNamed(const QString& name) const;
    bool FileNameExists(const QString& name) const { return GetMainRowIndexNamed(name) != kNotFound; }
    NFileBrowserRow* GetRowNamed(const QString& relativePath) const;
    int64_t GetRowIndexNamed(const QString& relativePath) const;
    int64_t GetRowIndexWithPrefix(const QString& text) const;
    NFileBrowserRow* SelectedRow() const;
    std::vector<int64_t> SelectedRowIndexes() const;

    // Selecting.
    void SelectItem(NFileBrowserRow* row);
    void SelectAll();
    void UnselectAll();
    bool AreAllSelected() const;
    void InvertSelection();
    int64_t SelectName(const std::optional<QString>& name);
    void TypeAheadString(const QString& text);
    SelEnumerator StartSelEnumeratorForItems(const std::optional<std::vector<int64_t>>& indexes) const;
    SelEnumerator StartSelEnumerator() const { return StartSelEnumeratorForItems(std::nullopt); }
    bool GetNextSel(QString* name, const SelEnumerator& enumerator) const;

    // Storing and restoring a selection.
    QSet<QString> SaveSelection(QPointF* point) const;
    void RestoreSelection(const QSet<QString>& paths, QPointF point);
    void SaveSelectionInternally();
    void RestoreSelectionInternally();
    bool IsStoredSelectionInternally() const { return !iStoredSelection.isEmpty(); }
    QPointF ScrollPosition() const;
    void SetScrollPosition(QPointF point);

    // Refreshing after rows changed.
    void RefreshRestoreSelection(bool keep);
    void RefreshAndSelect(const QString& name);
    void RefreshAndSelectFirstElement();
    int64_t RefreshMergeFiles(bool keep);

    // Sorting; column identifiers 1 to 5, 0 for none.
    void SortByColumnId(int column, bool descending);
    void SortByColumn(int column, bool descending, bool manual);
    void ReSort();
    bool ReSortIfSortedBy(int column);
    int SortingColumn() const { return iSortingColumn; }
    bool SortDescending() const { return iSortDescending; }
    virtual void SortArray(NRowArray& rows) = 0;
    virtual void ReSortWithoutStoringSel() = 0;

    // Column layout under prefix + "Browser3".
    Dictionary GetLayoutWithPrefix(const std::string& prefix) const;
    virtual bool RestoreLayoutWithPrefix(const std::string& prefix, size_t tabIndex);
    static int GetUnusedColId(const std::vector<std::string>& ids, int maxColId);

    static QString ConvertSizeToTime(int64_t seconds);

    virtual bool BecomeFirstResponder() { return true; }
    virtual bool ResignFirstResponder() { return true; }
    void QuickPreview();

    // The root row of the pane; supplied by the pane.
    virtual NFileBrowserRow* RootRow() const = 0;

protected:
    NTypeHeadOutline* iBrowser2 = nullptr;
    NPaneDelegate* iDelegate = nullptr;
    int32_t iType = 0;
    bool iSortDescending = false;
    int iSortingColumn = 0;
    int64_t iLastSelected = kNotFound;
    bool iLocked = false;
    bool iIsEditable = false;
    QSet<QString> iStoredSelection;
    QPointF iScrollPoint;
    bool iCanCrash = false;
    std::shared_ptr<NRowArray> iNodes;
    NBrowserModel* iModel = nullptr;
    int iOutlineTag = 0; // number of columns when the layout was restored
    static int sCellIconSize;

    void SelectRowIndex(int64_t index, bool extend);
    void ScrollRowToVisible(int64_t index);
};
