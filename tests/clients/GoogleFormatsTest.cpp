/*
 * Pins down the text and JSON helpers behind the Google clients with fixed inputs, so the tests
 * need neither a client nor a server. Readers such as ReadDriveFileList fill a caller's object and
 * report unreadable text by returning false, while ReadGoogleError returns an error object
 * whatever the body was. The batch tests cover both directions: building a multipart request,
 * splitting its answer into replies, and reducing those replies to one verdict with a text and a
 * code.
 */
#include "google/GoogleBatch.h"
#include "google/GoogleJson.h"
#include "google/IsoDuration.h"

#include "Base64.h"

#include <gtest/gtest.h>

using namespace google;

TEST(GoogleFormats, IsoDurations)
{
    // Units add up, so PT1H2M3S is 3600 + 120 + 3 = 3723. An M before the T is a month of 30 days
    // (30 * 86400 = 2592000), after it a minute. Fractions of a second are dropped. Malformed text
    // gives 0, the same as a true zero such as P0D: a missing P, a unit without a number, units
    // out of order as in PT3S1M, or a T with nothing after it.
    const std::pair<const char*, uint64_t> cases[] = {
        {"PT4M13S", 253},  {"PT45S", 45},   {"PT3M", 180},   {"PT1H2M3S", 3723}, {"PT1H", 3600},
        {"P1DT1S", 86401}, {"P1W", 604800}, {"PT45.6S", 45}, {"P0D", 0},         {"P1M", 2592000},
        {"", 0},           {"PT", 0},       {"1H", 0},       {"PTS", 0},         {"PT3S1M", 0},
        {"PT1X", 0},       {"P1DT", 0},
    };
    for (const auto& [text, seconds] : cases)
        EXPECT_EQ(ParseIsoDurationSeconds(text), seconds) << text;
}

TEST(GoogleFormats, Rfc3339Times)
{
    int64_t seconds = 0;
    uint16_t fraction = 0;
    ASSERT_TRUE(ParseRfc3339("2024-03-01T10:20:30.5Z", seconds, fraction));
    EXPECT_EQ(seconds, 1709288430);
    // The fraction counts in 1/65536 of a second, so .5 becomes 0.5 * 65536 = 32768.
    EXPECT_EQ(fraction, 32768);
    // The offset is subtracted to reach UTC: 11:20:30 at +01:00 is 10:20:30Z, the same second as
    // above.
    ASSERT_TRUE(ParseRfc3339("2024-03-01T11:20:30+01:00", seconds, fraction));
    EXPECT_EQ(seconds, 1709288430);
    // The T between date and time is required, and text left over after the zone fails the parse.
    EXPECT_FALSE(ParseRfc3339("2024-03-01 10:20:30", seconds, fraction));
    EXPECT_FALSE(ParseRfc3339("yesterday", seconds, fraction));
    EXPECT_FALSE(ParseRfc3339("2024-03-01T10:20:30Zjunk", seconds, fraction));
}

TEST(GoogleFormats, DriveFilesAndLists)
{
    SGDriveFileList list;
    // Sizes come as JSON strings. The last entry is not an object and is skipped without failing
    // the list, so four entries give three files.
    ASSERT_TRUE(ReadDriveFileList(R"({"nextPageToken":"p2","files":[
        {"id":"F1","name":"a.txt","mimeType":"text/plain","size":"1234","modifiedTime":"2024-01-02T03:04:05Z",
         "parents":["P"],"webViewLink":"https://drive/F1","trashed":false},
        {"id":"D1","name":"Docs","mimeType":"application/vnd.google-apps.folder"},
        {"id":"G1","name":"Plan","mimeType":"application/vnd.google-apps.document","trashed":true},
        "junk"]})",
                                  list));
    ASSERT_EQ(list.files.size(), 3u);
    EXPECT_EQ(list.nextPageToken, "p2");
    EXPECT_EQ(list.files[0].size, 1234u);
    EXPECT_TRUE(list.files[0].hasSize);
    EXPECT_EQ(list.files[0].parents, std::vector<std::string>{"P"});
    EXPECT_EQ(list.files[0].webViewLink, "https://drive/F1");
    EXPECT_TRUE(list.files[1].IsFolder());
    // The folder type shares the application/vnd.google-apps prefix with Google's own documents,
    // so it has to be excluded from IsGoogleNative explicitly.
    EXPECT_FALSE(list.files[1].IsGoogleNative());
    // hasSize tells an absent size from a real size of 0.
    EXPECT_FALSE(list.files[1].hasSize);
    EXPECT_TRUE(list.files[2].IsGoogleNative());
    EXPECT_TRUE(list.files[2].trashed);
    EXPECT_FALSE(ReadDriveFileList("not json", list));

    SGDriveFile file;
    ASSERT_TRUE(ReadDriveFile(R"({"id":"X","owners":[{"displayName":"Ann","emailAddress":"ann@example.com"}],
        "createdTime":"2024-01-01T00:00:00Z","thumbnailLink":"https://t/X"})",
                              file));
    ASSERT_EQ(file.owners.size(), 1u);
    EXPECT_EQ(file.owners[0].emailAddress, "ann@example.com");
    EXPECT_EQ(file.thumbnailLink, "https://t/X");
}

TEST(GoogleFormats, ErrorsOfTheServices)
{
    SGoogleError e = ReadGoogleError(
        R"({"error":{"code":404,"message":"File not found: X.","errors":[{"message":"File not found: X.","reason":"notFound"}]}})",
        404);
    EXPECT_EQ(e.code, 404);
    EXPECT_EQ(ErrorText(e), "File not found: X.");
    e = ReadGoogleError(R"({"error":{"code":403,"message":"Forbidden"}})", 403);
    EXPECT_EQ(ErrorText(e), "Forbidden");
    // With no JSON to read, the code comes from the HTTP status passed as second argument and the
    // text is made from it.
    e = ReadGoogleError("<html>bad gateway</html>", 502);
    EXPECT_EQ(e.code, 502);
    EXPECT_EQ(ErrorText(e), "HTTP error 502");
    // Here error is a plain string with its description beside it, not an object; the two are
    // joined with a colon.
    e = ReadGoogleError(
        R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})", 400);
    EXPECT_EQ(ErrorText(e), "invalid_grant: Token has been expired or revoked.");
}

TEST(GoogleFormats, YouTubeAnswers)
{
    SYouTubePlaylists playlists;
    bool found = false;
    ASSERT_TRUE(ReadChannelPlaylists(
        R"({"items":[{"contentDetails":{"relatedPlaylists":{"uploads":"UU1","likes":"LL1","watchLater":"WL"}}}]})",
        playlists, found));
    EXPECT_TRUE(found);
    // Channel folders are picked by index: 0 is uploads, 1 likes and 4 watch later. Index 2 has no
    // playlist in this answer and gives an empty id, whereas the unknown index 9 falls back to
    // uploads.
    EXPECT_EQ(playlists.ForChannel(0), "UU1");
    EXPECT_EQ(playlists.ForChannel(1), "LL1");
    EXPECT_EQ(playlists.ForChannel(2), "");
    EXPECT_EQ(playlists.ForChannel(4), "WL");
    EXPECT_EQ(playlists.ForChannel(9), "UU1");
    // An answer without channels is still a valid answer, so the call succeeds and found carries
    // the difference.
    ASSERT_TRUE(ReadChannelPlaylists(R"({"items":[]})", playlists, found));
    EXPECT_FALSE(found);

    std::vector<SYouTubePlaylistItem> items;
    std::string next;
    // The second item has no contentDetails, so its video id must come from snippet.resourceId.
    ASSERT_TRUE(ReadPlaylistItems(R"({"nextPageToken":"n","items":[
        {"snippet":{"title":"Trip","publishedAt":"2024-01-02T03:04:05Z","thumbnails":{"default":{"url":"https://i/1.jpg"}}},
         "contentDetails":{"videoId":"v1"}},
        {"snippet":{"title":"Old","resourceId":{"videoId":"v2"}}}]})",
                                  items, next));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(next, "n");
    EXPECT_EQ(items[0].videoId, "v1");
    EXPECT_EQ(items[0].thumbnailUrl, "https://i/1.jpg");
    EXPECT_EQ(items[1].videoId, "v2");

    std::vector<SYouTubeVideo> videos;
    // Counts are accepted both as strings ("1000") and as numbers (12), and a count that is absent
    // reads as 0.
    ASSERT_TRUE(ReadVideos(R"({"items":[{"id":"v1","contentDetails":{"duration":"PT1H2M3S"},
        "statistics":{"viewCount":"1000","likeCount":"7"}},{"id":"v2","statistics":{"viewCount":12}}]})",
                           videos));
    ASSERT_EQ(videos.size(), 2u);
    EXPECT_EQ(videos[0].viewCount, 1000u);
    EXPECT_EQ(videos[0].likeCount, 7u);
    EXPECT_EQ(videos[0].dislikeCount, 0u);
    EXPECT_EQ(videos[1].viewCount, 12u);

    std::vector<SVideoCategory> categories;
    // The second entry has neither id nor title and is left out of the result.
    ASSERT_TRUE(ReadVideoCategories(R"({"items":[{"id":"1","snippet":{"title":"Film"}},{"snippet":{}}]})",
                                    categories));
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0].title, "Film");
}

// Builds the unpadded, URL-safe Base64 that token parts use, by encoding with the standard
// alphabet and then translating the result.
static std::string Base64Url(const std::string& text)
{
    // The buffer is sized by the estimate first; the encoder then reports through length how much
    // it wrote, and the string is cut to that.
    std::string out(Base64EncodedLength(static_cast<int32_t>(text.size())), '\0');
    int32_t length = static_cast<int32_t>(out.size());
    Base64Encode(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()),
                 reinterpret_cast<uint8_t*>(out.data()), &length);
    out.resize(static_cast<size_t>(length));
    std::string url;
    for (char ch : out) {
        // Line breaks and padding have no place in a token part, so both are dropped.
        if (ch == '\n' || ch == '=') continue;
        url += ch == '+' ? '-' : ch == '/' ? '_' : ch;
    }
    return url;
}

TEST(GoogleFormats, EmailOfTheIdToken)
{
    // The question mark in sub is the 57th byte of the payload and so ends a three-byte group. Its
    // low six bits are 63, which standard Base64 writes as a slash and this form as an underscore,
    // so the decoder must know the URL-safe alphabet to reach the email.
    std::string token = Base64Url(R"({"alg":"RS256"})") + "." +
                        Base64Url(R"({"iss":"accounts","email":"ann.lee@example.com","sub":"1?>"})") + ".sig";
    EXPECT_EQ(EmailFromIdToken(token), "ann.lee@example.com");
    // A payload without an email, a token without dots and a payload that is not Base64 all give
    // an empty string.
    EXPECT_EQ(EmailFromIdToken(Base64Url("{}") + "." + Base64Url(R"({"sub":"1"})") + ".s"), "");
    EXPECT_EQ(EmailFromIdToken("no-dots"), "");
    EXPECT_EQ(EmailFromIdToken("a.%%%.c"), "");
}

TEST(GoogleFormats, QueryTextsEscapeTheirValues)
{
    // Without the C++ escaping, it's a\b becomes it\'s a\\b: quotes and backslashes both gain a
    // backslash, so a value cannot end its quoted text early.
    EXPECT_EQ(EscapeQueryValue("it's a\\b"), "it\\'s a\\\\b");
    EXPECT_EQ(QueryChildren("root"), "'root' IN parents AND trashed!=true");
    EXPECT_EQ(QueryNamed("Bob's", "F1", false), "name = 'Bob\\'s' and 'F1' in parents and trashed = false");
    EXPECT_EQ(QueryNamed("a", "F1", true),
              "name = 'a' and 'F1' in parents and trashed = false and mimeType = "
              "'application/vnd.google-apps.folder'");
    // Encoding works on UTF-8 bytes, so é turns into the two escapes %C3%A9, and a space becomes
    // %20 rather than a plus.
    EXPECT_EQ(UrlEncode("a b/c&d=é"), "a%20b%2Fc%26d%3D%C3%A9");
}

TEST(GoogleFormats, BatchBodiesAndAnswers)
{
    std::string body = BuildBatchBody({{"PATCH", "/drive/v3/files/A?fields=id", R"({"trashed":true})"},
                                       {"DELETE", "/drive/v3/files/B", ""}},
                                      "BND");
    EXPECT_NE(body.find("--BND\r\nContent-Type: application/http\r\n"), std::string::npos);
    // Content-ID numbers count from 1, so the second request is item-2. Having no body, it goes
    // straight from its headers to the request line and carries no JSON content type there.
    EXPECT_NE(body.find("Content-ID: <item-2>\r\n\r\nDELETE /drive/v3/files/B HTTP/1.1\r\n"),
              std::string::npos);
    EXPECT_NE(body.find("PATCH /drive/v3/files/A?fields=id HTTP/1.1\r\nContent-Type: application/json"),
              std::string::npos);
    // The closing boundary must end the body; "--BND--" and the line break make 9 characters.
    EXPECT_EQ(body.substr(body.size() - 9), "--BND--\r\n");

    // The parts come back in reverse order on purpose: a reply is matched to its request by
    // Content-ID, not by position.
    const std::string answer =
        "--batch_x\r\nContent-Type: application/http\r\nContent-ID: <response-item-2>\r\n\r\n"
        "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\n\r\n"
        R"({"error":{"code":404,"message":"File not found: B."}})"
        "\r\n--batch_x\r\nContent-Type: application/http\r\nContent-ID: <response-item-1>\r\n\r\n"
        "HTTP/1.1 200 OK\r\n\r\n{\"id\":\"A\"}\r\n--batch_x--\r\n";
    std::vector<SBatchReply> replies;
    ASSERT_TRUE(ParseBatchResponse("multipart/mixed; boundary=\"batch_x\"", answer, replies));
    ASSERT_EQ(replies.size(), 2u);
    // The index is zero-based, so response-item-2 becomes 1, while the vector keeps the order of
    // the answer.
    EXPECT_EQ(replies[0].index, 1);
    EXPECT_EQ(replies[0].status, 404);
    EXPECT_EQ(replies[1].index, 0);
    EXPECT_EQ(replies[1].body, "{\"id\":\"A\"}");
    // The boundary is taken from the content type, so without a multipart type the same answer
    // cannot be split.
    EXPECT_FALSE(ParseBatchResponse("application/json", answer, replies));
}

TEST(GoogleFormats, BatchOutcome)
{
    auto reply = [](int index, int64_t status, std::string body) { return SBatchReply{index, status, body}; };
    std::string text;
    int64_t code = 0;
    // Success needs a 2xx reply for both requests; 204 with an empty body counts.
    EXPECT_TRUE(CheckBatchReplies({reply(0, 200, "{}"), reply(1, 204, "")}, 2, text, code));

    // Five requests of which two fail: the first failure is shown.
    std::vector<SBatchReply> five = {reply(0, 200, "{}"), reply(1, 200, "{}"),
                                     reply(2, 403, R"({"error":{"code":403,"message":"No access to C"}})"),
                                     reply(3, 200, "{}"),
                                     reply(4, 404, R"({"error":{"code":404,"message":"No E"}})")};
    EXPECT_FALSE(CheckBatchReplies(five, 5, text, code));
    EXPECT_EQ(text, "No access to C\nOther errors not displayed.");
    EXPECT_EQ(code, 403);

    // A failure without error items is still a failure.
    EXPECT_FALSE(CheckBatchReplies({reply(0, 500, "")}, 1, text, code));
    EXPECT_EQ(text, "HTTP error 500");
    EXPECT_EQ(code, 500);

    // A request the answer left out failed too.
    EXPECT_FALSE(CheckBatchReplies({reply(0, 200, "{}")}, 2, text, code));
    // Index 1 is the one missing, and the message names it counting from 1.
    EXPECT_NE(text.find("request 2"), std::string::npos);
}
