#include "google/NUpFile.h"

#include "CFileInfoList.h"

#include <gtest/gtest.h>

namespace {

CFileInfoList TransferList()
{
    CFileInfoList list;
    list.Add(new FileInfoClass()); // header
    list.Add(new FileInfoClass("/home/u/clips", "clips", 0, WENX_ATTR_FOLDER, {}, "", 0));
    list.Add(new FileInfoClass("/home/u/Holiday.mov", "Holiday.mov", 10, 0, {}, "", 0));
    list.Add(new FileInfoClass("/home/u/talk.mp4", "talk.mp4", 20, 0, {}, "", 0));
    return list;
}

struct CategoriesReset : ::testing::Test {
    ~CategoriesReset() override { NUploadFilesModel::SetCategories({}); }
};

} // namespace

TEST_F(CategoriesReset, SheetTakesTheFilesNotTheFolders)
{
    CFileInfoList list = TransferList();
    NUploadFilesModel model;
    model.InitWithFiles(&list);
    ASSERT_EQ(model.upFiles().size(), 2u);
    const NUpFile& holiday = *model.upFiles()[0];
    EXPECT_EQ(holiday.title, "Holiday");
    EXPECT_EQ(holiday.caption, "Holiday.mov");
    EXPECT_EQ(holiday.desc, "My movie");
    EXPECT_EQ(holiday.keywords, "movie");
    EXPECT_EQ(holiday.privacy, "private");
    EXPECT_EQ(holiday.category, "");
    EXPECT_EQ(holiday.Description(), "Path: /home/u/Holiday.mov");

    int32_t index = 2;
    FileInfoClass* entry = nullptr;
    list.GetNext(&entry, &index);
    EXPECT_EQ(NUpFile::FromObject(entry->GetObject()), model.upFiles()[0]);
    NUploadFilesModel::ReleaseDatasIn(&list);
    EXPECT_FALSE(entry->GetObject());
}

TEST_F(CategoriesReset, OnlyNUpFilesAreTakenForMetadata)
{
    EXPECT_FALSE(NUpFile::FromObject(std::make_shared<std::string>("queue data")));
    EXPECT_FALSE(NUpFile::FromObject(nullptr));
    auto copy = NUpFile::InitWithPath("/v/a.mp4")->Copy();
    EXPECT_TRUE(NUpFile::FromObject(copy));
    EXPECT_TRUE(copy->IsEqual(*NUpFile::InitWithPath("/v/a.mp4")));
}

TEST_F(CategoriesReset, UploadButtonNeedsEveryVideoDescribed)
{
    CFileInfoList list = TransferList();
    NUploadFilesModel model;
    model.InitWithFiles(&list);
    EXPECT_TRUE(model.CanUpload("Holiday", "My movie", "movie"));
    EXPECT_FALSE(model.CanUpload("Holiday", "", "movie"));
    model.upFiles()[1]->keywords = "";
    EXPECT_FALSE(model.CanUpload("Holiday", "My movie", "movie"));
}

TEST_F(CategoriesReset, CategoriesShowAsTitles)
{
    EXPECT_EQ(NCategoryTransformer::TransformedValue("1"), "");
    EXPECT_EQ(NCategoryTransformer::ReverseTransformedValue("Film"), std::nullopt);
    NUploadFilesModel::SetCategories({{"1", "Film"}, {"10", "Music"}});
    EXPECT_EQ(NUpFile::InitWithPath("/v/a.mp4")->category, "1");
    EXPECT_EQ(NCategoryTransformer::TransformedValue("10"), "Music");
    EXPECT_EQ(NCategoryTransformer::TransformedValue("99"), "Film");
    EXPECT_EQ(NCategoryTransformer::TransformedValue(""), "Film");
    EXPECT_EQ(NCategoryTransformer::ReverseTransformedValue("Music"), "10");
    EXPECT_EQ(NCategoryTransformer::ReverseTransformedValue(""), std::nullopt);
    EXPECT_EQ(NCategoryTransformer::ReverseTransformedValue("Sport"), std::nullopt);
}
