// The video upload sheet: its items, its upload button and what it leaves
// in the transfer entries.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

#include "CFileInfoList.h"
#include "DocumentFixture.h"
#include "document/NUploadFiles.h"

namespace {

// Builds the upload sheet over a list of four entries and drives its widgets directly, without
// showing it. Edits in the fields are expected in the sheet's per-video data at once, and the
// upload button has to reflect all videos, not just the selected one. The category list is static
// and shared between tests, so it is set before a sheet is built and emptied after each test.
class NUploadFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tarvo::test::EnsureApplication();
        // This blank entry and the folder get no item, which leaves two of the four.
        list.Add(new FileInfoClass());
        list.Add(new FileInfoClass("/v/clips", "clips", 0, WENX_ATTR_FOLDER, UTCDateTime{}, "", 0));
        list.Add(new FileInfoClass("/v/Holiday.mov", "Holiday.mov", 10, 0, UTCDateTime{}, "", 0));
        list.Add(new FileInfoClass("/v/talk.mp4", "talk.mp4", 20, 0, UTCDateTime{}, "", 0));
    }
    void TearDown() override { NUploadFilesModel::SetCategories({}); }
    CFileInfoList list;
};

} // namespace

TEST_F(NUploadFilesTest, EditsEachVideoAndEnablesUploadOnlyWhenAllAreDescribed)
{
    NUploadFilesModel::SetCategories({{"1", "Film"}, {"10", "Music"}});
    NUploadFiles sheet(&list);
    ASSERT_EQ(sheet.upFiles().size(), 2u) << "the folder gets no item";
    EXPECT_EQ(sheet.iList->count(), 2);
    // The title starts as the file name without its ending.
    EXPECT_EQ(sheet.iName->text(), QStringLiteral("Holiday"));
    EXPECT_EQ(sheet.iCategoryPopup->count(), 2);
    EXPECT_TRUE(sheet.iUpload->isEnabled());

    sheet.iName->setText(QStringLiteral("Our holiday"));
    sheet.iCategoryPopup->setCurrentIndex(1);
    EXPECT_EQ(sheet.upFiles()[0]->title, "Our holiday");
    // Index 1 is {"10", "Music"}: the identifier is stored, not the label.
    EXPECT_EQ(sheet.upFiles()[0]->category, "10");
    sheet.iDesc->setText(QString());
    EXPECT_FALSE(sheet.iUpload->isEnabled());
    sheet.iDesc->setText(QStringLiteral("Beach"));
    EXPECT_TRUE(sheet.iUpload->isEnabled());

    // Emptying another video's keywords disables the button too.
    sheet.iList->setCurrentRow(1);
    EXPECT_EQ(sheet.iName->text(), QStringLiteral("talk"));
    sheet.iKeys->setText(QString());
    EXPECT_FALSE(sheet.iUpload->isEnabled());
    sheet.iList->setCurrentRow(0);
    // The first video is fully described, but the second still lacks keywords, so going back must
    // not enable the button.
    EXPECT_FALSE(sheet.iUpload->isEnabled());
    EXPECT_EQ(sheet.iName->text(), QStringLiteral("Our holiday"));
}

TEST_F(NUploadFilesTest, UploadEndsWithOneAndCancelLeavesNoMetadata)
{
    NUploadFiles sheet(&list);
    EXPECT_EQ(sheet.iCategoryPopup->count(), 0);
    EXPECT_EQ(sheet.upFiles()[0]->category, "");
    EXPECT_EQ(sheet.upFiles()[0]->privacy, "private");
    sheet.iUpload->click();
    EXPECT_EQ(sheet.result(), 1);

    NUploadFiles second(&list);
    second.Action(0);
    EXPECT_EQ(second.result(), 0);
    // Runs over the same list both sheets used; afterwards no entry may still carry an object.
    NUploadFiles::ReleaseDatasIn(&list);
    for (SFileInfo* node = list.iList; node; node = node->iNext)
        EXPECT_FALSE(node->iEntry->GetObject());
}
