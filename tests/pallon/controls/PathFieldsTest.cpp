// The path fields: drops of real folders, the drop highlight, and the
// centring layout of the path view.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "controls/NCenteringView.h"
#include "controls/NDropTextField.h"
#include "controls/NTextField2.h"
#include "tests/pallon/PallonTestUtil.h"

namespace {

// A path field that notes the calls a drop makes on the module and passes
// them on.
class NotingField : public NDropTextField {
public:
    using NDropTextField::NDropTextField;
    // In call order, so tests can check that the opposite path is set before the folders are
    // checked.
    QStringList calls;

protected:
    void SetOppositeTo(const QString& path) override
    {
        calls << "opposite " + path;
        NDropTextField::SetOppositeTo(path);
    }
    void CheckComparedFolders() override
    {
        calls << QStringLiteral("check");
        NDropTextField::CheckComparedFolders();
    }
};

// Sets up three real folders, a module and a window with two fields: the path field under test and
// a plain one that can hold the focus. Drag events are sent straight to the path field, so no real
// drag is needed.
struct DropFixture : ::testing::Test {
    DropFixture()
    {
        // Letters outside ASCII and spaces make sure that paths survive the trip through file
        // URLs, where they are percent-encoded.
        for (const char* name : {"Ärger", "東京 mit Leerzeichen", "ελληνικά"}) {
            tree.Dir(name);
            folders << tree.Path(name);
        }
        window.resize(400, 100);
        left = new NotingField(&window);
        left->setGeometry(10, 10, 180, 24);
        other = new QLineEdit(&window);
        other->setGeometry(10, 50, 180, 24);
        left->iDelegate = fx.module.get();
        // As the form binds it: the field's text is the module's left path.
        QObject::connect(left, &QLineEdit::textChanged,
                         [this](const QString& text) { fx.module->iLeftField = text; });
        window.show();
    }
    // Packs local paths as a URL list, the form in which file managers offer files. The caller
    // owns the result and must keep it alive while events point to it.
    static std::unique_ptr<QMimeData> Files(const QStringList& paths)
    {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        return data;
    }
    // Returns whether the field takes the drag. Move and link are offered as well, but an accepted
    // drag must settle on copy.
    bool Enter(const QMimeData* data)
    {
        QDragEnterEvent event(QPoint(20, 10), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data,
                              Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(left, &event);
        if (event.isAccepted()) {
            EXPECT_EQ(event.dropAction(), Qt::CopyAction);
        }
        return event.isAccepted();
    }
    bool Drop(const QMimeData* data)
    {
        QDropEvent event(QPointF(20, 10), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(left, &event);
        return event.isAccepted();
    }
    // Samples one pixel in from the left edge at mid height, clear of the text, to see whether the
    // highlight is drawn.
    QColor EdgePixel()
    {
        const QImage image = left->grab().toImage();
        return image.pixelColor(1, image.height() / 2);
    }

    TempTree tree;
    QStringList folders;
    // Declared before the window, so it is destroyed after it: the field's delegate and the
    // textChanged lambda both point to this module.
    ModuleFixture fx;
    QWidget window;
    NotingField* left = nullptr;
    QLineEdit* other = nullptr;
};

struct DropCase {
    int count; // folders dropped
};

// Built on the same fixture as the plain tests, with the number of folders added as a parameter.
class Drops : public DropFixture, public ::testing::WithParamInterface<DropCase> {};

// With three folders, the first becomes this field's text, the second goes to the opposite side
// and the third is dropped from view. The expected calls are then "opposite" with the second path
// and one "check"; with a single folder only "check" remains.
TEST_P(Drops, FirstToThisFieldSecondToTheOtherRestIgnoredCheckedOnce)
{
    const DropCase c = GetParam();
    const auto data = Files(folders.mid(0, c.count));
    ASSERT_TRUE(Enter(data.get()));
    EXPECT_TRUE(left->iDragIsOver);
    EXPECT_TRUE(Drop(data.get()));
    EXPECT_FALSE(left->iDragIsOver);
    EXPECT_EQ(left->text(), folders.at(0));
    QStringList expected;
    if (c.count >= 2) expected << "opposite " + folders.at(1);
    expected << QStringLiteral("check");
    EXPECT_EQ(left->calls, expected);
    // The module checked the dropped path, not the field's old text.
    EXPECT_EQ(fx.module->iLeftField, folders.at(0));
    // The message is the folder's name alone, which shows that the check ran on the new path.
    EXPECT_EQ(fx.module->iLeftMsg, QStringLiteral("Ärger"));
}

INSTANTIATE_TEST_SUITE_P(Folders, Drops, ::testing::Values(DropCase{1}, DropCase{2}, DropCase{3}));

// A path offered as plain text doesn't count as a file, even if the folder exists, and neither
// does a URL that isn't local. A refused drag must leave no highlight, call or text behind.
TEST_F(DropFixture, DragsWithoutFileNamesAreRefused)
{
    QMimeData text;
    text.setText(folders.at(0));
    EXPECT_FALSE(Enter(&text));
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("http://127.0.0.1/folder"))});
    EXPECT_FALSE(Enter(&remote));
    EXPECT_FALSE(left->iDragIsOver);
    EXPECT_TRUE(left->calls.isEmpty());
    EXPECT_TRUE(left->text().isEmpty());
}

TEST_F(DropFixture, HighlightFromEnteringToLeavingAndEditingEnds)
{
    window.activateWindow();
    other->setFocus();
    // Focus arrives only after the window system has activated the window, so the test waits for
    // it. Without real focus the check that the drag takes it away would pass for nothing.
    ASSERT_TRUE(UiTestApp::WaitFor([&] { return other->hasFocus(); }));
    // Taken before the drag, to be compared again once it has left.
    const QColor plain = EdgePixel();
    const auto data = Files({folders.at(0)});
    ASSERT_TRUE(Enter(data.get()));
    EXPECT_FALSE(other->hasFocus());
    const QColor lit = EdgePixel();
    // The tolerance of 0.02 is about five steps of an 8-bit channel, room for rounding.
    EXPECT_NEAR(lit.redF(), 0.58, 0.02);
    EXPECT_NEAR(lit.greenF(), 0.77, 0.02);
    EXPECT_NEAR(lit.blueF(), 1.0, 0.02);
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(left, &leave);
    EXPECT_FALSE(left->iDragIsOver);
    EXPECT_EQ(EdgePixel(), plain);
    EXPECT_TRUE(left->calls.isEmpty());
}

// The path view: left field at x 20, left button 28 wide (middle gap
// 28 + 42 = 70), change button 24 wide, right margin 57.
struct LayoutCase {
    int width;
    // Expected width of the left path, and of the status below it.
    int leftWidth;
};

// Supplies a view with the six children of the path view. It is kept apart from the parameterized
// class so that plain tests can use it too.
class CentringView : public ::testing::Test {
protected:
    void SetUp() override
    {
        UiTestApp::Ensure();
        // The object name is the only link the test gives the view to each child, so it must match
        // the member the view fills on waking. The view becomes the parent and deletes the child.
        const auto make = [this](QWidget* widget, const char* name, QRect frame) {
            widget->setParent(&view);
            widget->setObjectName(QString::fromLatin1(name));
            widget->setGeometry(frame);
        };
        make(new NDropTextField, "iLeftPath", {20, 10, 100, 24});
        make(new NTextField2, "iLeftStatus", {22, 40, 100, 16});
        // The x of 0 here, and in the other children right of the left path, is a placeholder that
        // the layout has to replace.
        make(new QPushButton, "iLeftBtn", {0, 10, 28, 24});
        make(new QPushButton, "iChangeBtn", {0, 10, 24, 24});
        make(new NDropTextField, "iRightPath", {0, 10, 100, 24});
        make(new NTextField2, "iRightStatus", {0, 40, 100, 16});
    }
    NCenteringView view;
};

class Centring : public CentringView, public ::testing::WithParamInterface<LayoutCase> {};

// At width 600 the left path gets 226, so the left button is at 20 + 226 + 6 = 252, the change
// button at 252 + 28 + 19 = 299 and the right path at 299 + 24 + 6 = 329. The right path then
// takes 600 - 329 - 57 = 214, up to the right margin.
TEST_P(Centring, PlacesBothSidesAroundTheMiddle)
{
    const LayoutCase c = GetParam();
    view.setGeometry(0, 0, 500, 70);
    // Asleep, the view lays nothing out.
    EXPECT_EQ(view.iMiddleGap, 0);
    EXPECT_EQ(view.iRightMargin, 0);
    view.setFrame({0, 0, c.width, 70});
    // Looked up by name, since the view's own pointers are relied on only after waking. The width
    // is still the 100 from the setup.
    EXPECT_EQ(view.findChild<QWidget*>("iLeftPath")->width(), 100);

    view.awakeFromNib();
    EXPECT_EQ(view.iMiddleGap, 70);
    EXPECT_EQ(view.iRightMargin, 57);
    EXPECT_FALSE(view.IShowFileType());
    view.setFrame({0, 0, c.width, 70});
    const int wl = c.leftWidth;
    EXPECT_EQ(view.iLeftPath->geometry(), QRect(20, 10, wl, 24));
    // The status lines take the width of their path but keep their own y and height, and the left
    // one its own x of 22.
    EXPECT_EQ(view.iLeftStatus->geometry(), QRect(22, 40, wl, 16));
    const int btn = 20 + wl + 6;
    EXPECT_EQ(view.iLeftBtn->geometry(), QRect(btn, 10, 28, 24));
    const int change = btn + 28 + 19;
    EXPECT_EQ(view.iChangeBtn->geometry(), QRect(change, 10, 24, 24));
    const int right = change + 24 + 6;
    EXPECT_EQ(view.iRightPath->geometry(), QRect(right, 10, c.width - right - 57, 24));
    EXPECT_EQ(view.iRightStatus->geometry(), QRect(right, 40, c.width - right - 57, 16));
    EXPECT_EQ(view.width(), c.width);
}

// 147 is the left path's x of 20 plus the gap of 70 and the margin of 57. An odd remainder is
// rounded down: 453 gives 226, 454 gives 227 and 853 gives 426.
INSTANTIATE_TEST_SUITE_P(Widths, Centring,
                         ::testing::Values(LayoutCase{600, 226}, // floor((600 - 147) x 0.5)
                                           LayoutCase{601, 227}, LayoutCase{1000, 426}));

TEST_F(CentringView, FileTypeSwitchLaysOutAgain)
{
    view.awakeFromNib();
    view.setFrame({0, 0, 600, 70});
    // Put out of place on purpose: the frame stays the same, so only a new layout can bring the
    // button back to 20 + 226 + 6 = 252.
    view.iLeftBtn->move(5, 10);
    view.setIShowFileType(true);
    EXPECT_TRUE(view.IShowFileType());
    EXPECT_EQ(view.iLeftBtn->x(), 252);
    // A plain resize lays out too.
    view.resize(601, 70);
    view.show();
    // Qt holds back the resize event of a hidden widget until it is shown, hence the wait. (601 -
    // 147) / 2 = 227.
    EXPECT_TRUE(UiTestApp::WaitFor([&] { return view.iLeftPath->width() == 227; }));
}

// Only the left path exists here, so waking and laying out must also cope with the other children
// being absent.
TEST(CentringGap, WithoutALeftButtonTheGapIs42)
{
    UiTestApp::Ensure();
    NCenteringView view;
    auto* left = new NDropTextField(&view);
    left->setObjectName("iLeftPath");
    left->setGeometry(20, 10, 100, 24);
    view.awakeFromNib();
    EXPECT_EQ(view.iMiddleGap, 42);
    view.setFrame({0, 0, 600, 70});
    // 57 + 42 + 20 = 119 is taken off, and half of the remaining 481 is rounded down to 240.
    EXPECT_EQ(left->width(), int((600 - (57 + 42 + 20)) / 2));
}

} // namespace
