#include "GoogleFixture.h"

#include "PeerUtil.h"
#include "google/CYouTube.h"
#include "google/NUpFile.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace tarvo::test;

namespace {

const std::string kAnn = "ann@example.com";

class YouTubeTest : public ::testing::Test {
protected:
    YouTubeTest() : g(std::make_unique<CYouTube>())
    {
        g.google.AddAccount(kAnn);
        // Uploads, likes, no favourites, and the two lists the service
        // keeps to itself.
        g.google.SetPlaylists(kAnn, {"UU1", "LL1", "", "HL", "WL"});
    }
    // The categories would outlive the test, and the next one's wait for a non-empty list would
    // then end before its own fetch.
    ~YouTubeTest() override { NUploadFilesModel::SetCategories({}); }
    // The cast holds because the constructor gave the fixture a CYouTube.
    CYouTube& c() { return static_cast<CYouTube&>(g.f.Client()); }
    // The last error is checked as well, because Run can be true for a command that did not do
    // what was asked, as with the unknown channel below.
    bool List(const std::string& channel)
    {
        return g.f.Run(WENX_CMD_CWD, channel.c_str()) && g.f.Run(WENX_CMD_LIST, "") &&
               c().iLastError == FtpNoErr;
    }

    GoogleFixture g;
    TempDir local{"tarvo-youtube"};
};

CFileInfoList Upload(const std::string& localPath, const std::string& name)
{
    CFileInfoList list;
    list.Add(new FileInfoClass("/", 2, WENX_ATTR_FULLPATH, UTCDateTime{}, nullptr, nullptr, nullptr));
    // The size is given as 0 whatever the file holds; the upload test still expects every byte to
    // be sent.
    list.Add(new FileInfoClass(localPath.c_str(), name.c_str(), 0, 0, UTCDateTime{}, nullptr, 0));
    return list;
}

} // namespace

TEST_F(YouTubeTest, ChannelsAreThePlaylistsWithVideoDetailsInGroupsOfFifty)
{
    // 120 videos need three detail requests, of 50, 50 and 20. Number 7 alone has another
    // duration, which shows that details are matched to the right video across the groups.
    for (int i = 0; i < 120; ++i)
        g.google.AddVideo(kAnn, "UU1",
                          {"v" + std::to_string(i), "Clip " + std::to_string(i),
                           i == 7 ? "PT1H2M3S" : "PT4M13S", static_cast<uint64_t>(1000 + i), 5});
    g.google.AddVideo(kAnn, "LL1", {"liked", "Liked one", "PT45S", 9, 1});
    ASSERT_TRUE(g.ConnectAndLogin()) << g.f.TraceText();
    EXPECT_STREQ(c().iCurrentDir.Value, "Uploads");
    ASSERT_EQ(g.browser.Opened().size(), 1u);
    EXPECT_NE(g.browser.Opened()[0].find("auth%2Fyoutube"), std::string::npos) << "the YouTube scope";
    EXPECT_EQ(c().SignedInUserNameOnly(), "ann");

    ASSERT_TRUE(List("Uploads")) << g.f.TraceText();
    ASSERT_EQ(c().iListing.GetCount(), 120);
    FileInfoClass* clip = c().iListing.FindByName("Clip 7");
    ASSERT_NE(clip, nullptr);
    // The size column holds the duration in seconds: PT1H2M3S is 3600 + 120 + 3 = 3723, and the
    // PT4M13S of the others is 253. The identifier, 1000 + 7 and "5/0" fill the user, group and
    // permission columns.
    EXPECT_EQ(clip->iSize, 3723u);
    EXPECT_STREQ(clip->iUser.Get(), "v7");
    EXPECT_STREQ(clip->iGroup.Get(), "1007");
    EXPECT_STREQ(clip->iPerm.Get(), "5/0");
    EXPECT_EQ(clip->iAttrib, WENX_ATTR_VIDEO);
    EXPECT_FALSE(clip->iTime.IsZero());
    EXPECT_EQ(c().iListing.FindByName("Clip 119")->iSize, 253u);
    const auto details = g.google.RequestsTo("/youtube/v3/videos?");
    ASSERT_EQ(details.size(), 3u);
    for (const StubRequest& r : details)
        EXPECT_LE(std::count(r.path.begin(), r.path.end(), ','), 49 * 3) << "at most 50 identifiers";

    ASSERT_TRUE(List("Likes")) << g.f.TraceText();
    ASSERT_EQ(c().iListing.GetCount(), 1);
    EXPECT_EQ(c().iListing.iList->iEntry->iSize, 45u);
    EXPECT_EQ(g.google.RequestsTo("/youtube/v3/channels").size(), 1u) << "the channel is asked once";

    // One playlist has no identifier and two are withheld by the service. All three must list as
    // empty folders without an error.
    for (const char* channel : {"Favorites", "Watch History", "Watch Later"}) {
        ASSERT_TRUE(List(channel)) << channel << g.f.TraceText();
        EXPECT_EQ(c().iListing.GetCount(), 0) << channel;
        EXPECT_STREQ(c().iCurrentDir.Value, channel);
    }
    ASSERT_TRUE(g.f.Run(WENX_CMD_CWD, "Holidays"));
    EXPECT_STREQ(c().iCurrentDir.Value, "Watch Later") << "not a channel: it stays";
    EXPECT_TRUE(g.f.Dispatcher().PumpUntil([] { return !NUploadFilesModel::Categories().empty(); }, 10))
        << "the sheet's categories were fetched";
}

TEST_F(YouTubeTest, UploadsCarryTheSheetsMetadataAndArePrivateByDefault)
{
    ASSERT_TRUE(g.ConnectAndLogin()) << g.f.TraceText();
    ASSERT_TRUE(List("Uploads")) << g.f.TraceText();
    const std::string movie(600 * 1024, 'm');
    const std::string path = local.File("Holiday.mov");
    ASSERT_TRUE(WriteTextFile(path, movie));
    // The categories arrive beside the first listing.
    ASSERT_TRUE(g.f.Dispatcher().PumpUntil([] { return !NUploadFilesModel::Categories().empty(); }, 10));

    CFileInfoList list = Upload(path, "Holiday.mov");
    NUploadFilesModel sheet;
    // The sheet works on the list's own entries: what is typed into it reaches the upload although
    // only the list is passed to Run.
    sheet.InitWithFiles(&list);
    ASSERT_EQ(sheet.upFiles().size(), 1u);
    sheet.upFiles()[0]->title = "Our holiday";
    // Keywords are split at the commas and trimmed, and the blank one is dropped, which leaves "a"
    // and "b".
    sheet.upFiles()[0]->keywords = " a, ,b";
    ASSERT_TRUE(g.f.Run(WENX_CMD_PUT, &list, 60));
    EXPECT_EQ(c().iLastError, FtpNoErr) << g.f.TraceText();
    ASSERT_EQ(g.google.Uploads().size(), 1u);
    StubUpload sent = g.google.Uploads()[0];
    // Compared inside EXPECT_TRUE, so that a failure does not print two strings of 600 KB.
    EXPECT_TRUE(sent.bytes == movie);
    EXPECT_EQ(sent.part, "snippet,status");
    nlohmann::json meta = nlohmann::json::parse(sent.metadata);
    EXPECT_EQ(meta["snippet"]["title"], "Our holiday");
    // Description, category and privacy were not touched in the sheet, so these are its defaults.
    EXPECT_EQ(meta["snippet"]["description"], "My movie");
    EXPECT_EQ(meta["snippet"]["tags"], nlohmann::json::array({"a", "b"}));
    EXPECT_EQ(meta["snippet"]["categoryId"], "1");
    EXPECT_EQ(meta["status"]["privacyStatus"], "private");
    EXPECT_TRUE(g.f.TraceHas("Uploading Holiday.mov"));
    EXPECT_TRUE(g.f.TraceHas("Finished OK. Sent"));

    // Without the sheet: titled by the file name, still private.
    const std::string bare = local.File("clip");
    ASSERT_TRUE(WriteTextFile(bare, "tiny"));
    CFileInfoList plain = Upload(bare, "clip");
    ASSERT_TRUE(g.f.Run(WENX_CMD_PUT, &plain, 60));
    EXPECT_EQ(c().iLastError, FtpNoErr) << g.f.TraceText();
    ASSERT_EQ(g.google.Uploads().size(), 2u);
    meta = nlohmann::json::parse(g.google.Uploads()[1].metadata);
    EXPECT_EQ(meta["snippet"]["title"], "clip");
    EXPECT_EQ(meta["status"]["privacyStatus"], "private");
    // The name has no extension to tell the type from, so the upload falls back to MP4.
    EXPECT_EQ(g.google.Uploads()[1].contentType, "video/mp4");
}
