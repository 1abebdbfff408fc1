#pragma once
// NSearchBrowser: the filter field of a connection window's toolbar. It is
// bound to the window's current pane: what is typed becomes that pane's
// filter, and a newly bound pane shows its own filter. While it has the
// focus its pane stays the window's current pane; without a pane it takes
// no focus.
#include <QLineEdit>
#include <QPointer>

class NFileBrowser;

// The owner told about the field's focus (the window).
class NSearchBrowserOwner {
public:
    virtual ~NSearchBrowserOwner() = default;
    // The pane became the current one.
    virtual void BecomeFirstResponder(NFileBrowser* pane) = 0;
    // The pane is no longer the current one.
    virtual void ResignFirstResponder(NFileBrowser* pane) = 0;
};

class NSearchBrowser : public QLineEdit {
public:
    explicit NSearchBrowser(QWidget* parent = nullptr);

    NFileBrowser* iBrowser() const;
    // A different pane is stored and its filter shown.
    void setIBrowser(NFileBrowser* pane);
    NSearchBrowserOwner* iMainWnd() const { return iOwner; }
    void setIMainWnd(NSearchBrowserOwner* owner) { iOwner = owner; }
    // The pane's filter becomes the field's text.
    void Action();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPointer<NFileBrowser> iPane;
    NSearchBrowserOwner* iOwner = nullptr;
};
