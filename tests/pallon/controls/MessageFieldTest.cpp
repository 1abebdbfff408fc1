// The message fields: numbers in bold, the colour, the companion view.
#include <QTextBlock>
#include <QTextDocument>

#include "controls/NTextField2.h"
#include "tests/platformui/UiTestApp.h"

namespace {

// The runs of a field's shown text: (text, bold, colour name or "").
struct TextRun {
    QString text;
    bool bold;
    // Empty when the run sets no foreground of its own, which differs from a run explicitly set to
    // black.
    QString color;
    bool operator==(const TextRun&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print runs when a comparison
// fails.
void PrintTo(const TextRun& run, std::ostream* os)
{
    *os << '"' << run.text.toStdString() << '"' << (run.bold ? " bold" : "") << ' '
        << run.color.toStdString();
}

// Reads the field's text back as HTML through a QTextDocument, so tests compare what is shown and
// not how the markup is written. Breaks between blocks leave no trace in the runs.
std::vector<TextRun> Shown(const NTextField2& field)
{
    QTextDocument document;
    document.setHtml(field.text());
    std::vector<TextRun> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const bool bold = format.fontWeight() >= QFont::Bold;
            const QString color = format.hasProperty(QTextFormat::ForegroundBrush)
                                      ? format.foreground().color().name()
                                      : QString();
            // Neighbours that look alike are joined, so the result doesn't depend on how the
            // document splits its fragments.
            if (!runs.empty() && runs.back().bold == bold && runs.back().color == color)
                runs.back().text += fragment.text();
            else
                runs.push_back({fragment.text(), bold, color});
        }
    }
    return runs;
}

struct BoldCase {
    const char* text;
    // The expected bold runs in order; empty when nothing is bold.
    std::vector<const char*> bold;
};

class BoldRuns : public ::testing::TestWithParam<BoldCase> {};

// Besides the bold runs, checks that stringValue returns the plain text and that all runs joined
// give it back, so the markup neither loses nor adds a character.
TEST_P(BoldRuns, FromEachNumberToTheNextLetter)
{
    UiTestApp::Ensure();
    const BoldCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    NTextField2 field;
    field.setStringValue(text);
    EXPECT_EQ(field.stringValue(), text);
    std::vector<QString> bold;
    QString all;
    for (const TextRun& run : Shown(field)) {
        all += run.text;
        if (run.bold) bold.push_back(run.text);
    }
    EXPECT_EQ(all, text);
    std::vector<QString> expected;
    for (const char* run : c.bold)
        expected.push_back(QString::fromUtf8(run));
    EXPECT_EQ(bold, expected);
}

// A run starts at a digit and takes in everything up to the next letter or the end. In "v2.5 beta,
// 10 %" the first run is "2.5 " with its dot and space, and the second reaches the end as "10 %".
// The ", " between them stays plain, since after a letter only a digit starts a new run. In "3x4"
// the x separates two runs.
INSTANTIATE_TEST_SUITE_P(
    Texts, BoldRuns,
    ::testing::Values(BoldCase{"12 files, 3 folders", {"12 ", "3 "}}, BoldCase{"no numbers here", {}},
                      BoldCase{"Size 2048", {"2048"}}, BoldCase{"3x4", {"3", "4"}},
                      BoldCase{"v2.5 beta, 10 %", {"2.5 ", "10 %"}},
                      BoldCase{"Ordner: 5 Dateien, 7 Öl", {"5 ", "7 "}},
                      BoldCase{"\xd9\xa3 \xd9\x85\xd9\x84\xd9\x81\xd8\xa7\xd8\xaa", {"\xd9\xa3 "}}));

TEST(MessageField, ColourCoversTheTextAndItsBoldNumbers)
{
    UiTestApp::Ensure();
    NTextField2 field;
    field.setIColor(QColor(Qt::red));
    field.setStringValue(QStringLiteral("Left: 1 file"));
    // The space after the 1 belongs to the bold run, because bold ends only at the letter f.
    const std::vector<TextRun> expected = {
        {"Left: ", false, "#ff0000"}, {"1 ", true, "#ff0000"}, {"file", false, "#ff0000"}};
    EXPECT_EQ(Shown(field), expected);

    // Without a colour the field's own stays: no foreground at all.
    NTextField2 plain;
    plain.setStringValue(QStringLiteral("Left: 1 file"));
    const std::vector<TextRun> own = {{"Left: ", false, ""}, {"1 ", true, ""}, {"file", false, ""}};
    EXPECT_EQ(Shown(plain), own);
}

// The companion's visibility follows two things: whether the field has text, and whether the field
// itself is hidden. Both are changed here in turn.
TEST(MessageField, CompanionOnlyWhileThereIsText)
{
    UiTestApp::Ensure();
    QWidget window;
    auto* field = new NTextField2(&window);
    auto* companion = new QWidget(&window);
    field->setITextField2(companion);
    window.show();
    // Hidden although the window was shown after it was attached: the field has no text yet.
    EXPECT_TRUE(companion->isHidden());
    field->setStringValue(QStringLiteral("3 files"));
    EXPECT_FALSE(companion->isHidden());
    field->setStringValue(QString());
    EXPECT_TRUE(companion->isHidden());
    // Clearing must leave a truly empty text, with no markup around nothing.
    EXPECT_TRUE(field->text().isEmpty());

    // Hiding and showing the field takes the companion along.
    field->setStringValue(QStringLiteral("1 file"));
    field->setHidden(true);
    EXPECT_TRUE(companion->isHidden());
    EXPECT_TRUE(field->isHidden());
    field->setHidden(false);
    EXPECT_FALSE(companion->isHidden());
    EXPECT_FALSE(field->isHidden());
}

} // namespace
