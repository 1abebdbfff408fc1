// The listing state a client keeps between lines: it belongs to the client
// (a new client never sees an old one's), a ".." entry gets a date only
// from a ".." line of the listing, and the local days a listing converted do
// not outlive it.
#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>

#include "CFileInfoList.h"
#include "FileInfoClass.h"
#include "ListingParser.h"
#include "ftp/ROzoClient.h"
#include "ScopedTimeZone.h"

namespace {

FileInfoClass* First(CFileInfoList& list)
{
    FileInfoClass* e = nullptr;
    int32_t index = 0;
    list.GetNext(&e, &index);
    return e;
}

// A cached listing file holding text, read from its start.
FILE* ListingFile(const std::string& text)
{
    FILE* file = std::tmpfile();
    if (file) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
    }
    return file;
}

TEST(ListingClientState, ClientMadeWhereAnotherWasStartsWithoutItsState)
{
    // The second client is made in the very storage of the first, so that
    // state kept by the client's address would pass from one to the other.
    alignas(ROzoClient) unsigned char storage[sizeof(ROzoClient)];
    ROzoClient* first = new (storage) ROzoClient;
    CFileInfoList list;
    first->iListingStyle = WENX_LIST_AUTO;
    // A VMS name alone on its line: its columns would follow on the next.
    char vmsName[] = "A_VERY_LONG_FILE_NAME.TXT;1";
    EXPECT_FALSE(first->ParseListing(vmsName, &list));
    EXPECT_EQ(first->iListingState.parser.iStatus, FtpListLineErr);
    first->~ROzoClient();

    ROzoClient* second = new (storage) ROzoClient;
    second->iListingStyle = WENX_LIST_AUTO;
    char unixLine[] = "-rw-r--r-- 1 ann staff 3 Jan 5 2019 notes.txt";
    EXPECT_TRUE(second->ParseListing(unixLine, &list));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_STREQ(First(list)->iName.Value, "notes.txt");
    EXPECT_EQ(second->iListingStyle, WENX_LIST_UNIX);
    second->~ROzoClient();
}

TEST(ListingClientState, ParentEntryDatedOnlyByADotDotLine)
{
    struct Case {
        const char* what;
        std::string listing;
        bool dated;
    } cases[] = {
        {"no \"..\" line", "-rw-r--r-- 1 ann staff 3 Jan 5 2019 a\r\n", false},
        {"a \"..\" line",
         "drwxr-xr-x 9 ann staff 4096 Feb 3 2021 ..\r\n-rw-r--r-- 1 ann staff 3 Jan 5 2019 a\r\n", true},
    };
    ROzoClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFileInfoList list;
        list.Add(new FileInfoClass("..", 0, WENX_ATTR_FOLDER, UTCDateTime{}, nullptr, nullptr, nullptr));
        client.iListingStyle = WENX_LIST_AUTO;
        FILE* file = ListingFile(c.listing);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(client.ListRaw(true, &list, file, "LIST", nullptr)); // closes the file
        ASSERT_EQ(list.GetCount(), 2);
        FileInfoClass* parent = First(list);
        EXPECT_STREQ(parent->iName.Value, "..");
        if (c.dated) {
            SListingDate d{2021, 2, 3, 0, 0, 0};
            EXPECT_EQ(parent->iTime, MakeUTCDateTime(d));
        } else {
            EXPECT_TRUE(parent->iTime.IsZero());
        }
    }
}

// The same folder listed in two time zones, one listing after the other
// (the day of its lines converted by the first).
TEST(ListingClientState, EachListingReadsItsDatesInTheZoneOfTheMoment)
{
    const std::string listing = "-rw-r--r-- 1 ann staff 3 Jan 5 2019 a\r\n";
    const char* zones[] = {"UTC0", "EST5"};
    int64_t seconds[2] = {0, 0};
    ROzoClient client;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(zones[i]);
        ScopedTimeZone zone(zones[i]);
        CFileInfoList list;
        client.iListingStyle = WENX_LIST_AUTO;
        FILE* file = ListingFile(listing);
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(client.ListRaw(true, &list, file, "LIST", nullptr)); // closes the file
        ASSERT_EQ(list.GetCount(), 1);
        seconds[i] = UnixSecondsFromUTCDateTime(First(list)->iTime);
    }
    // Midnight of 5 January 2019 in New York is five hours after London's.
    EXPECT_EQ(seconds[1] - seconds[0], 5 * 3600);
}

} // namespace
