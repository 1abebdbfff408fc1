// Binary templates: the typed reads of the evaluation context, the Tcl
// evaluator (a PNG read through a template at anchor 0 and at an offset;
// hostile templates refused or stopped by the limits), and the panel
// offscreen (the template list, None, the outline's menu, the highlight,
// the anchor item of the byte views' menu, coalesced re-runs).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QUrl>

#include <fstream>

#include "PeerUtil.h"
#include "UserDefaults.h"
#include "viewers/hexview/NHexBytes.h"
#include "viewers/hexview/NHexController.h"
#include "viewers/templates/HFBinaryTemplateController.h"
#include "viewers/templates/HFBinaryTemplateRepresenter.h"
#include "viewers/templates/HFTemplateController.h"

namespace tarvo::test {
namespace {

using tarvo::foundation::UserDefaults;

// A file that cannot be opened gives the same empty array as an empty file, so callers have to
// check for emptiness where it matters.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the missing parent folders first, which lets tests name files in subfolders straight away.
// The assertion needs a function that returns void and, when it fails, leaves this helper but not
// the test that called it.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The path is put together at compile time from a macro that must be a string literal, since it is
// joined to the literal after it.
QString PngTemplate()
{
    return QString::fromUtf8(ReadFile(QStringLiteral(TARVO_TEST_DATA_DIR "/templates/PNG.tcl")));
}

// A 7 x 5 PNG made by ImageMagick.
QByteArray MakePng(const std::string& dir)
{
    const QString path = QString::fromStdString(dir + "/image.png");
    QProcess convert;
    // The arguments go to the program as a list without a shell, and the png: prefix sets the
    // output format whatever the file is called.
    convert.start(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("7x5"),
                                              QStringLiteral("xc:red"), QStringLiteral("png:") + path});
    // A program that cannot be started, runs longer than 30 seconds or exits with an error gives
    // an empty array, which the callers assert against.
    if (!convert.waitForFinished(30000) || convert.exitCode() != 0) return {};
    return ReadFile(path);
}

// Finds a direct child by its label, passing over the first skip matches. The counter goes down at
// matching labels alone, because && does not evaluate it for the others: with skip 1 the second
// match is returned. The node still belongs to the group, so the pointer must not outlive the
// tree; no match gives null.
const HFTemplateNode* Child(const HFTemplateNode& group, const QString& label, int skip = 0)
{
    for (const auto& child : group.children())
        if (child->label() == label && skip-- == 0) return child.get();
    return nullptr;
}

// The file manager's bus interface as a stand-in: it records the folders shown.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // One entry per call received, so the size shows how often a folder was asked for.
    QList<QStringList> iShown;
public slots:
    // ExportAllSlots publishes this slot on the bus. Callers find it by its name and argument
    // types, a list of strings and a string, so neither may change; the second argument is
    // ignored.
    void ShowFolders(const QStringList& uris, const QString&) { iShown.append(uris); }
};

// Every test starts without stored defaults and without a templates folder, both of which outlast
// a single test. The scratch folder and the controller are made anew each time.
class Templates : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running without its scratch folder.
        ASSERT_TRUE(dir.ok());
        UserDefaults& defaults = UserDefaults::Standard();
        for (const auto& [key, value] : defaults.Stored())
            defaults.Remove(key);
        // The panel lists whatever lies below this folder, so files left by an earlier test would
        // shift the indexes that the panel tests use.
        QDir(HFBinaryTemplateController::templatesFolder()).removeRecursively();
    }
    // Replaces the whole contents, so a test may call it again to start over with other bytes.
    void SetBytes(const QByteArray& bytes)
    {
        controller.setByteArray(NHexBytes::FromBytes(bytes.toStdString()));
    }
    TempDir dir{"tarvo-templates"};
    NHexController controller;
};

TEST_F(Templates, TypedReadsFollowTheByteOrderAndFailWithoutChangingAnything)
{
    // Offsets 0 to 2 hold 01 02 03, offsets 3 and 4 hold FF FF, and from 5 on lies 0000803F, the
    // little-endian float 1. Nine bytes in all.
    SetBytes(QByteArray::fromHex("010203FFFF0000803F"));
    // An endian of 0 reads the lowest byte first and 1 the highest: three bytes at 0 are 0x030201,
    // or 197121, in the first case and 0x010203, or 66051, in the second.
    struct Case {
        uint64_t at;
        uint64_t endian;
        const char* read;
        const char* value;
    } cases[] = {
        {0, 0, "uint24", "197121"},  {0, 1, "uint24", "66051"}, {3, 0, "int8", "-1"},
        {3, 0, "uint8", "255"},      {3, 0, "uint16", "65535"}, {3, 0, "int16", "-1"},
        {5, 0, "float", "1.000000"}, {5, 1, "uint32", "32831"}, {0, 1, "uint32", "16909311"},
        {1, 0, "hex", "02 03 FF"},
    };
    for (const Case& c : cases) {
        HFTemplateController context;
        context.setController(&controller);
        (void)context.evaluateScript(QString(), &controller, nullptr); // a fresh root
        context.setPosition(c.at);
        context.setEndian(c.endian);
        const QString read = QString::fromLatin1(c.read);
        bool ok = false;
        // Picks the typed read by its name. A name that matches no branch leaves ok false and
        // fails the assertion after the chain.
        if (read == "uint24") {
            uint32_t v;
            ok = context.readUInt24(&v, "f");
        } else if (read == "int8") {
            int8_t v;
            ok = context.readInt8(&v, "f");
        } else if (read == "uint8") {
            uint8_t v;
            ok = context.readUInt8(&v, "f");
        } else if (read == "uint16") {
            uint16_t v;
            ok = context.readUInt16(&v, "f");
        } else if (read == "int16") {
            int16_t v;
            ok = context.readInt16(&v, "f");
        } else if (read == "float") {
            float v;
            ok = context.readFloat(&v, "f");
        } else if (read == "uint32") {
            uint32_t v;
            ok = context.readUInt32(&v, "f");
        } else if (read == "hex") {
            // The hex read has no output parameter; it returns an optional, which is empty when
            // the read fails.
            ok = context.readHexDataForSize(3, "f").has_value();
        }
        ASSERT_TRUE(ok) << c.read;
        // One read must add exactly one node, and the lines below index that node.
        ASSERT_EQ(context.root()->children().size(), 1u) << c.read;
        EXPECT_EQ(context.root()->children()[0]->value().toStdString(), c.value) << c.read << " at " << c.at;
        EXPECT_EQ(context.root()->children()[0]->range().location, c.at) << c.read;
    }

    // Two bytes before the end: a 4-byte read fails and adds nothing; a
    // 2-byte read still succeeds at the same place.
    HFTemplateController context;
    (void)context.evaluateScript(QString(), &controller, nullptr);
    // Positions count from the anchor: anchor 3 and position 4 mean offset 7, with two of the nine
    // bytes left.
    context.setAnchor(3);
    context.goTo(4);
    // The 7 is a marker that a failed read has to leave alone.
    uint32_t four = 7;
    EXPECT_FALSE(context.readUInt32(&four, "a"));
    EXPECT_EQ(four, 7u);
    EXPECT_EQ(context.position(), 4u);
    EXPECT_TRUE(context.root()->children().empty());
    uint16_t two = 0;
    EXPECT_TRUE(context.readUInt16(&two, "b"));
    // The bytes at 7 and 8 are 80 3F, which little-endian is 0x3F80.
    EXPECT_EQ(two, 0x3F80);
    EXPECT_TRUE(context.isEOF());
    // A node's range counts from the start of the data and not from the anchor, hence 7 and not 4.
    EXPECT_EQ(context.root()->children()[0]->range(), (HFRange{7, 2}));
    // Requirements count from the anchor and never move the position.
    EXPECT_TRUE(context.requireDataAtOffset(0, "FF FF 00"));
    // Still 4 plus the two bytes just read, although the requirement looked at the bytes right
    // behind the anchor.
    EXPECT_EQ(context.position(), 6u);
    EXPECT_FALSE(context.requireFailed());
    // Three hex digits do not make whole bytes. The requirement is refused and the context
    // remembers the failure.
    EXPECT_FALSE(context.requireDataAtOffset(0, "FFF"));
    EXPECT_TRUE(context.requireFailed());
}

TEST_F(Templates, APngReadsThroughItsTemplateAtAnchorZeroAndAtAnOffset)
{
    const QByteArray png = MakePng(dir.path());
    ASSERT_TRUE(png.startsWith("\x89PNG")) << "convert made no PNG";
    // The same template has to give the same fields wherever the PNG lies; between the two rounds
    // the ranges alone move, by the anchor.
    for (const uint64_t anchor : {uint64_t(0), uint64_t(100)}) {
        SetBytes(QByteArray(qsizetype(anchor), 'x') + png);
        HFTemplateController context;
        context.setAnchor(anchor);
        QString error;
        // The script runs to its end within this call, and the nodes are looked at while the
        // context is still alive.
        const HFTemplateNode* root = context.evaluateScript(PngTemplate(), &controller, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        const HFTemplateNode* signature = Child(*root, "Signature");
        ASSERT_NE(signature, nullptr);
        EXPECT_EQ(signature->value(), "89 50 4E 47 0D 0A 1A 0A");
        EXPECT_EQ(signature->range(), (HFRange{anchor, 8}));
        // Finds the first of several groups labelled "Chunk", which in a PNG is the header chunk.
        const HFTemplateNode* header = Child(*root, "Chunk");
        ASSERT_NE(header, nullptr);
        EXPECT_TRUE(header->isGroup());
        EXPECT_EQ(Child(*header, "Length")->value(), "13");
        EXPECT_EQ(Child(*header, "Type")->value(), "IHDR");
        EXPECT_EQ(Child(*header, "Width")->value(), "7");
        EXPECT_EQ(Child(*header, "Height")->value(), "5");
        // The width comes after 8 bytes of signature, 4 of length and 4 of type, which makes 16.
        EXPECT_EQ(Child(*header, "Width")->range(), (HFRange{anchor + 16, 4}));
        const HFTemplateNode* last = root->children().back().get();
        EXPECT_EQ(Child(*last, "Type")->value(), "IEND");
        // The last chunk's checksum must end on the last byte of the file, which shows that the
        // template read through to the end.
        EXPECT_EQ(Child(*last, "CRC")->range().End(), uint64_t(anchor + png.size()));
    }
    // The PNG 100 bytes in, read from 0: the requirement fails.
    HFTemplateController context;
    // The controller still holds the bytes of the last round, with 100 fill bytes in front, and
    // this new context has its anchor at 0.
    QString error;
    context.evaluateScript(PngTemplate(), &controller, &error);
    EXPECT_TRUE(context.requireFailed());
    EXPECT_EQ(error, "Template not applicable");
}

TEST_F(Templates, HostileTemplatesAreRefusedOrStoppedByTheLimits)
{
    SetBytes("abcd");
    // A real file for the source and file delete cases, so that a refusal cannot be confused with
    // a file that is not there.
    const std::string secret = dir.File("secret");
    std::ofstream(secret) << "puts hello";
    // The test itself does not make this file; it would appear if exec or open got through.
    const std::string target = dir.File("target");
    // The loops inside catch show that a script cannot swallow a limit and carry on. The endless
    // uint8 loop ends by itself instead: the fifth read finds no byte after "abcd". The remaining
    // commands must be unknown to the interpreter, so the expected text names them.
    struct Case {
        QString script;
        const char* error; // a part of the error text
    } cases[] = {
        {"while 1 {}", "limit exceeded"},
        {"proc spin {} { while 1 { set x 1 } }; spin", "limit exceeded"},
        {"while 1 { catch { while 1 {} } }", "limit exceeded"},
        {"proc deep {} { deep }; deep", "too many nested evaluations"},
        // Memory, or time on a loaded machine: either limit stops it.
        {"set s x; while 1 { catch { append s $s } }", "limit exceeded"},
        {"for {set i 0} {1} {incr i} { uint8 }", "not enough data"},
        {"exec /bin/touch " + QString::fromStdString(target), "invalid command name \"exec\""},
        {"open " + QString::fromStdString(target) + " w", "invalid command name \"open\""},
        {"source " + QString::fromStdString(secret), "invalid command name \"source\""},
        {"socket 127.0.0.1 22", "invalid command name \"socket\""},
        {"file delete " + QString::fromStdString(secret), "invalid command name \"file\""},
        {"load libc.so.6", "invalid command name \"load\""},
        {"after 100000", "invalid command name \"after\""},
        {"interp create x", "invalid command name \"interp\""},
        {"cd /", "invalid command name \"cd\""},
        {"glob /*", "invalid command name \"glob\""},
        {"set env(HOME)", "no such variable"},
    };
    for (const Case& c : cases) {
        HFTemplateController context;
        QString error;
        context.evaluateScript(c.script, &controller, &error);
        // Looks for a part of the message, since the full text may say more than the reason.
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error)))
            << c.script.toStdString() << ": " << error.toStdString();
    }
    // The error text alone does not prove that nothing happened, so the disk is checked as well:
    // no new file, and the old one still there.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(secret)));
    // Every run has a fresh interpreter: nothing stays from the last one.
    HFTemplateController context;
    QString error;
    // Both runs use the same context, so it is the interpreter that has to be new; a variable left
    // over would make the second script succeed.
    context.evaluateScript("set kept 1", &controller, &error);
    context.evaluateScript("set kept", &controller, &error);
    EXPECT_TRUE(error.contains("no such variable")) << error.toStdString();
}

class TemplatePanel : public Templates {
protected:
    QString Folder() const { return HFBinaryTemplateController::templatesFolder(); }
    // Separators come out as empty strings. They take up an index like any other item, so
    // positions in this list are the indexes that activated() expects.
    QStringList Titles(const HFBinaryTemplateController& panel) const
    {
        QStringList titles;
        for (int i = 0; i < panel.templatesPopUp()->count(); ++i)
            titles << panel.templatesPopUp()->itemText(i);
        return titles;
    }
};

TEST_F(TemplatePanel, ListsTheTclFilesBelowTheFolderAndRemembersTheChoice)
{
    {
        // This panel lives in a block of its own and is gone before the files are written, so the
        // panel below builds its list afresh.
        HFBinaryTemplateController empty;
        EXPECT_EQ(Titles(empty), (QStringList{"None", "", "Refresh", "Open Templates Folder"}));
        EXPECT_EQ(HFBinaryTemplateController::titleOfLastTemplate(), "None");
    }
    WriteFile(Folder() + "/PNG.tcl", PngTemplate().toUtf8());
    WriteFile(Folder() + "/a/Same.tcl", "hex 1 first");
    WriteFile(Folder() + "/b/Same.tcl", "hex 1 second");
    // Neither this file nor notes.txt turns up in the list below: the ending .tcl is matched with
    // its case.
    WriteFile(Folder() + "/Upper.TCL", "hex 1 x");
    WriteFile(Folder() + "/notes.txt", "x");
    // Stored before the panel is made, because the panel looks up the last title while it is being
    // built.
    HFBinaryTemplateController::saveTitleOfLastTemplate("Same");
    HFBinaryTemplateController panel;
    EXPECT_EQ(Titles(panel),
              (QStringList{"None", "", "PNG", "Same", "Same", "", "Refresh", "Open Templates Folder"}));
    // The lower of the two items of the stored title; nothing runs yet.
    EXPECT_EQ(panel.templatesPopUp()->currentIndex(), 4);
    ASSERT_TRUE(panel.selectedFile());
    // None and the separator come before the templates, so item 4 of the pop-up is entry 2 of the
    // list.
    EXPECT_EQ(panel.selectedFile()->path, panel.templates()[2].path);
    EXPECT_EQ(panel.node(), nullptr);

    // None: the key goes; a new panel then selects None and stores its title.
    emit panel.templatesPopUp()->activated(0);
    EXPECT_FALSE(UserDefaults::Standard().HasStored("BinaryTemplatesLastTemplate"));
    EXPECT_FALSE(panel.selectedFile());
    HFBinaryTemplateController next;
    EXPECT_EQ(next.templatesPopUp()->currentIndex(), 0);
    EXPECT_EQ(HFBinaryTemplateController::titleOfLastTemplate(), "None");

    // A template chosen before the panel has a controller shows nothing; it
    // runs once the bytes are handed over.
    SetBytes("\x05");
    // Item 3 is the upper of the two called "Same". Both templates read a single byte, so the
    // value checked at the end is 05 for either.
    emit next.templatesPopUp()->activated(3);
    EXPECT_EQ(HFBinaryTemplateController::titleOfLastTemplate(), "Same");
    EXPECT_EQ(next.node(), nullptr);
    // Two requests in a row start one delayed run: the timer is active and there is no tree yet.
    next.rerunTemplateWithController(&controller);
    next.rerunTemplateWithController(&controller);
    EXPECT_TRUE(next.rerunTimer()->isActive());
    EXPECT_EQ(next.node(), nullptr);
    // Runs the event loop until the timer has fired and the tree is there, for five seconds at
    // most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return next.node() != nullptr; }, 5000));
    EXPECT_FALSE(next.rerunTimer()->isActive());
    ASSERT_EQ(next.outlineView()->topLevelItemCount(), 1);
    EXPECT_EQ(next.outlineView()->topLevelItem(0)->text(1), "05");
}

TEST_F(TemplatePanel, OpenTemplatesFolderMakesTheFolderAndShowsItKeepingTheChoice)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) GTEST_SKIP() << "no session bus";
    FileManagerStandIn standIn;
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
    ASSERT_TRUE(
        bus.registerObject("/org/freedesktop/FileManager1", &standIn, QDBusConnection::ExportAllSlots));
    HFBinaryTemplateController panel;
    // SetUp() removed the folder, and building a panel must not bring it back; choosing the item
    // is what makes it.
    ASSERT_FALSE(QFileInfo::exists(Folder()));
    const int open = panel.templatesPopUp()->count() - 1;
    ASSERT_EQ(panel.templatesPopUp()->itemText(open), "Open Templates Folder");
    // Moves the selection as a click would, so that the check for the way back to None has
    // something to undo.
    panel.templatesPopUp()->setCurrentIndex(open);
    emit panel.templatesPopUp()->activated(open);
    EXPECT_TRUE(QFileInfo(Folder()).isDir());
    // Checked without running the event loop in between: the call must have arrived by the time
    // the signal's handlers return.
    ASSERT_EQ(standIn.iShown.size(), 1);
    // The folder is passed as an encoded file URL in a list of one, not as a plain path.
    EXPECT_EQ(standIn.iShown[0], QStringList{QString::fromLatin1(QUrl::fromLocalFile(Folder()).toEncoded())});
    EXPECT_EQ(panel.templatesPopUp()->currentIndex(), 0); // back on None

    // Refresh finds what was added meanwhile and keeps the stored choice.
    WriteFile(Folder() + "/PNG.tcl", PngTemplate().toUtf8());
    HFBinaryTemplateController::saveTitleOfLastTemplate("PNG");
    // Refresh is the item just above the last one. Counting from the end keeps the index right
    // however many templates are listed.
    emit panel.templatesPopUp()->activated(panel.templatesPopUp()->count() - 2);
    EXPECT_EQ(panel.templatesPopUp()->currentText(), "PNG");
    ASSERT_TRUE(panel.selectedFile());
    bus.unregisterObject("/org/freedesktop/FileManager1");
    bus.unregisterService("org.freedesktop.FileManager1");
}

TEST_F(TemplatePanel, TheOutlineHighlightsJumpsCopiesAndShowsErrors)
{
    const QByteArray png = MakePng(dir.path());
    ASSERT_FALSE(png.isEmpty());
    SetBytes(png);
    WriteFile(Folder() + "/PNG.tcl", PngTemplate().toUtf8());
    WriteFile(Folder() + "/Spin.tcl", "while 1 {}");
    HFBinaryTemplateController panel;
    // The menu tests below work with row rectangles and the height of the viewport, which need a
    // panel that has a size and is shown.
    panel.resize(300, 400);
    panel.show();
    panel.rerunTemplateWithController(&controller);
    emit panel.templatesPopUp()->activated(2); // PNG
    // Choosing a template with the controller in place runs it at once, without waiting for the
    // timer.
    ASSERT_NE(panel.node(), nullptr);
    EXPECT_TRUE(panel.errorTextField()->isHidden());
    HFTemplateOutlineView* outline = panel.outlineView();
    // The items belong to the outline. The runaway template at the end empties it, so neither this
    // pointer nor width may be used after that.
    QTreeWidgetItem* signature = outline->topLevelItem(0);
    EXPECT_EQ(signature->text(0), "Signature");

    // A selected row colours its bytes; the jump and the selection follow the defaults.
    UserDefaults::Standard().SetBool("BinaryTemplatesOnSelectionSelect", true);
    // Selecting the row colours its bytes, and with the default just set it also selects them in
    // the controller.
    signature->setSelected(true);
    ASSERT_EQ(controller.colorRanges().size(), 1u);
    EXPECT_EQ(controller.colorRanges()[0].range, (HFRange{0, 8}));
    EXPECT_EQ(controller.colorRanges()[0].color, panel.selectionColor());
    EXPECT_EQ(controller.selectedRanges(), (std::vector<HFRange>{{0, 8}}));
    UserDefaults::Standard().SetString("BinaryTemplateSelectionColor", "#ff0000");
    // The new colour reaches the existing highlight after events have been processed, without
    // selecting the row again.
    QApplication::processEvents();
    EXPECT_EQ(controller.colorRanges()[0].color, QColor(Qt::red));

    // The menu on a row works on it; below the last row the selection stays
    // and the three items are disabled.
    QTreeWidgetItem* width = outline->topLevelItem(1)->child(2);
    // Makes sure that the third field of the header chunk really is the width before the test goes
    // on to use it.
    ASSERT_EQ(width->text(0), "Width");
    // Opening the menu on a row selects that row first, so the highlight moves from the signature
    // to the four bytes at 16.
    auto menu = outline->menuForEvent(outline->visualItemRect(width).center());
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(width->isSelected());
    EXPECT_EQ(controller.colorRanges()[0].range, (HFRange{16, 4}));
    menu->actions()[1]->trigger(); // Copy Value
    EXPECT_EQ(QApplication::clipboard()->text(), "7");
    menu->actions()[0]->trigger(); // Jump to Field
    // A jump places an empty selection at the start of the field: the cursor moves to 16 and no
    // bytes are selected.
    EXPECT_EQ(controller.selectedRanges(), (std::vector<HFRange>{{16, 0}}));
    // Collapsing the groups frees space below the last row, and the point two pixels above the
    // lower edge then hits no item.
    outline->collapseAll();
    auto below = outline->menuForEvent(QPoint(5, outline->viewport()->height() - 2));
    ASSERT_EQ(below->actions().size(), 3);
    EXPECT_TRUE(width->isSelected());
    for (QAction* action : below->actions())
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();

    // A runaway template: its error in the field, the outline emptied.
    emit panel.templatesPopUp()->activated(3);
    EXPECT_FALSE(panel.errorTextField()->isHidden());
    EXPECT_TRUE(panel.errorTextField()->text().contains("limit exceeded"));
    EXPECT_EQ(outline->topLevelItemCount(), 0);
    EXPECT_EQ(panel.node(), nullptr);
    // The highlight goes with the tree; without its nodes a coloured range would no longer belong
    // to a row.
    EXPECT_TRUE(controller.colorRanges().empty());
}

TEST_F(TemplatePanel, TheAnchorItemOfTheByteViewsMenuReRunsAtItsOffset)
{
    const QByteArray png = MakePng(dir.path());
    ASSERT_FALSE(png.isEmpty());
    // Ten fill bytes push the PNG away from offset 0, so the template fails there and succeeds
    // with its anchor at 10.
    SetBytes(QByteArray(10, 'x') + png);
    WriteFile(Folder() + "/PNG.tcl", PngTemplate().toUtf8());
    // Stored before the representer makes its panel, so that the PNG template is already chosen
    // when it appears.
    HFBinaryTemplateController::saveTitleOfLastTemplate("PNG");
    HFBinaryTemplateRepresenter representer;
    controller.addRepresenter(&representer);
    HFBinaryTemplateController* panel = representer.viewController();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(representer.minimumViewWidthForBytesPerLine(16), 250);
    // This call runs the template directly, so its result can be checked on the next line, unlike
    // the delayed run after an edit.
    panel->rerunTemplate();
    EXPECT_EQ(panel->errorTextField()->text(), "Template not applicable");

    // At the data's length the item is disabled; a separator follows other items.
    QMenu atEnd;
    // The length is one past the last byte, where a template would have nothing to read. In an
    // empty menu the item also comes without a separator.
    representer.representerTextViewMenu(&atEnd, controller.contentsLength());
    ASSERT_EQ(atEnd.actions().size(), 1);
    EXPECT_FALSE(atEnd.actions()[0]->isEnabled());
    QMenu menu;
    menu.addAction("Copy");
    representer.representerTextViewMenu(&menu, 10);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_TRUE(menu.actions()[1]->isSeparator());
    EXPECT_EQ(menu.actions()[2]->text(), "Anchor Template at Offset 10");
    EXPECT_TRUE(menu.actions()[2]->isEnabled());
    menu.actions()[2]->trigger();
    // Triggering the item both moves the anchor and runs the template again at once; the tree is
    // checked without waiting.
    EXPECT_EQ(panel->anchorPosition(), 10u);
    ASSERT_NE(panel->node(), nullptr);
    EXPECT_TRUE(panel->errorTextField()->isHidden());
    EXPECT_EQ(panel->outlineView()->topLevelItem(0)->text(1), "89 50 4E 47 0D 0A 1A 0A");

    // An edit of the bytes re-runs once, coalesced.
    controller.setEditMode(kHexOverwriteMode);
    // In overwrite mode an insertion at this empty selection replaces the byte at 10, the first of
    // the signature, and the data keeps its length.
    controller.setSelectedRanges({{10, 0}});
    ASSERT_TRUE(controller.insertData(std::string(1, '\0')));
    EXPECT_TRUE(panel->rerunTimer()->isActive());
    // The error field was hidden before the edit, so its appearance can only come from the delayed
    // run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->errorTextField()->isHidden(); }, 5000));
    EXPECT_EQ(panel->errorTextField()->text(), "Template not applicable");
    // The controller belongs to the fixture and outlives this local representer, so it has to let
    // go of the pointer first.
    controller.removeRepresenter(&representer);
}

} // namespace
} // namespace tarvo::test

#include "BinaryTemplateTest.moc"
