// The pure parts of the S3 layer: signed links, names, paths, access lists.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "s3/CAmazonS3.h"
#include "s3/CS3Service.h"
#include "s3/S3Signature.h"
#include "s3/S3Status.h"

namespace {

SS3BucketContext ExampleBucket()
{
    SS3BucketContext bucket;
    bucket.endpoint.host = "s3.amazonaws.com";
    bucket.bucket = "examplebucket";
    bucket.credentials = {"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"};
    bucket.region = "us-east-1";
    return bucket;
}

} // namespace

TEST(S3Presign, MatchesThePublishedVersion4Example)
{
    // 2013-05-24T00:00:00Z, valid for a day.
    std::string url = MakeS3PresignedUrl(ExampleBucket(), "test.txt", 1369353600, 86400);
    EXPECT_EQ(url, "https://examplebucket.s3.amazonaws.com/test.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256"
                   "&X-Amz-Credential=AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request"
                   "&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&X-Amz-SignedHeaders=host"
                   "&X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404");
}

TEST(S3Presign, RefusesLivesOutsideSevenDaysAndEmptyKeys)
{
    EXPECT_FALSE(MakeS3PresignedUrl(ExampleBucket(), "a", 1369353600, kS3LinkLongestLife).empty());
    EXPECT_TRUE(MakeS3PresignedUrl(ExampleBucket(), "a", 1369353600, kS3LinkLongestLife + 1).empty());
    EXPECT_TRUE(MakeS3PresignedUrl(ExampleBucket(), "a", 1369353600, 0).empty());
    EXPECT_TRUE(MakeS3PresignedUrl(ExampleBucket(), "", 1369353600, 60).empty());
}

TEST(S3Status, BucketNameChecks)
{
    static const std::string tooLong(64, 'a');
    struct Case {
        const char* name;
        S3Status expected;
    } cases[] = {
        {"photos-2024", S3StatusOK},
        {"ab", S3StatusInvalidBucketNameTooShort},
        {"-photos", S3StatusInvalidBucketNameFirstCharacter},
        {"Photos", S3StatusInvalidBucketNameCharacter},
        {"a..b", S3StatusInvalidBucketNameCharacterSequence},
        {"a.-b", S3StatusInvalidBucketNameCharacterSequence},
        {"192.168.1.1", S3StatusInvalidBucketNameDotQuadNotation},
        {tooLong.c_str(), S3StatusInvalidBucketNameTooLong},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S3CheckBucketName(c.name), c.expected) << c.name;
}

TEST(S3Status, RepliesMapToNamedStatuses)
{
    EXPECT_EQ(S3StatusFromReply(404, ""), S3StatusHttpErrorNotFound);
    EXPECT_EQ(S3StatusHttpErrorNotFound, 129);
    EXPECT_EQ(S3StatusFromReply(404, "NoSuchKey"), S3StatusErrorNoSuchKey);
    EXPECT_EQ(S3StatusFromReply(409, "BucketNotEmpty"), S3StatusErrorBucketNotEmpty);
    EXPECT_EQ(S3StatusFromReply(400, "SomethingNew"), S3StatusErrorUnknown);
    EXPECT_STREQ(S3StatusName(S3StatusErrorSignatureDoesNotMatch), "ErrorSignatureDoesNotMatch");
}

TEST(S3Paths, SplitAndEntryPath)
{
    struct Case {
        const char* path;
        const char* bucket;
        const char* key;
    } cases[] = {
        {"/", "", ""},
        {"/photos", "photos", ""},
        {"/photos/a/b", "photos", "a/b/"},
        {"photos/a/", "photos", "a/"},
        {"//photos//a", "photos", "/a/"},
    };
    for (const Case& c : cases) {
        std::string bucket, key;
        CAmazonS3::SplitS3Path(c.path, bucket, key);
        EXPECT_EQ(bucket, c.bucket) << c.path;
        EXPECT_EQ(key, c.key) << c.path;
    }
    CAmazonS3 client;
    client.iCurrentDir = "/photos/a/b";
    EXPECT_EQ(client.MakeS3EntryPath(), "a/b/");
    client.iCurrentDir = "/photos";
    EXPECT_EQ(client.MakeS3EntryPath(), "");
    std::string bucket, key;
    client.MakeAbsolutePath("x.jpg", bucket, key);
    EXPECT_EQ(bucket, "photos");
    EXPECT_EQ(key, "x.jpg/");
}

TEST(S3Escape, KeysAreEscapedOnceWhateverTheLocale)
{
    // The program runs in the user's locale; a Latin-1 one, where installed, calls "\xE4" a letter.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    if (!std::setlocale(LC_CTYPE, "de_DE.ISO-8859-1") && !std::setlocale(LC_CTYPE, "en_US.ISO-8859-1"))
        std::setlocale(LC_CTYPE, "");
    struct Case {
        const char* text;
        bool keepSlash;
        const char* escaped;
    } cases[] = {
        {"Ordner ä/", true, "Ordner%20%C3%A4/"},
        {"Ordner ä/", false, "Ordner%20%C3%A4%2F"},
        {"a-b_c.d~e", true, "a-b_c.d~e"},
        {"100%+&=?#:", true, "100%25%2B%26%3D%3F%23%3A"},
        {"日本語", true, "%E6%97%A5%E6%9C%AC%E8%AA%9E"},
        {"\xE4\xFF", true, "%E4%FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CS3Service::Escape(c.text, c.keepSlash), c.escaped) << c.text;
    std::setlocale(LC_CTYPE, saved.c_str());

    SS3BucketContext bucket;
    bucket.endpoint = {"127.0.0.1:9000", false, true};
    bucket.bucket = "b";
    EXPECT_EQ(CS3Service::MakeUrl(bucket, "Ordner ä/Grüße – Übersicht.txt", ""),
              "http://127.0.0.1:9000/b/Ordner%20%C3%A4/Gr%C3%BC%C3%9Fe%20%E2%80%93%20%C3%9Cbersicht.txt");
}

TEST(S3Signature, KeysBeyondAsciiAreSignedAsEscapedOnce)
{
    // The signatures of AWS's own signer for the same requests at 2013-05-24T00:00:00Z.
    SS3BucketContext bucket = ExampleBucket();
    bucket.endpoint = {"127.0.0.1:9000", false, true};
    bucket.bucket = "b";
    const std::string copy = MakeS3Authorization(
        bucket, "PUT", CS3Service::MakeUrl(bucket, "Ordner ä/Grüße – Übersicht.txt", ""),
        {{"x-amz-copy-source", "/b/" + CS3Service::Escape("Ordner ä/日本語.txt", true)}}, 1369353600);
    EXPECT_NE(copy.find("SignedHeaders=host;x-amz-content-sha256;x-amz-copy-source;x-amz-date, "
                        "Signature=14aa9590031bf546ee287434eaf8d8bf426f65f4816438ba4f1a6dc2dd836796"),
              std::string::npos)
        << copy;
    const std::string query = "delimiter=%2F&marker=" + CS3Service::Escape("Ordner ä/a", false) +
                              "&prefix=" + CS3Service::Escape("Ordner ä/", false);
    const std::string list =
        MakeS3Authorization(bucket, "GET", CS3Service::MakeUrl(bucket, "", query), {}, 1369353600);
    EXPECT_NE(list.find("Signature=013106d28fa67f5348f87a1ca861ae98f0209e517c5a2833773934ce38478071"),
              std::string::npos)
        << list;
}

TEST(S3Xml, ListPageAndAclRoundTrip)
{
    SS3ListPage page;
    ASSERT_TRUE(CS3Service::ListPageFromXml(
        "<?xml version=\"1.0\"?><ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">"
        "<IsTruncated>true</IsTruncated><NextMarker>b</NextMarker>"
        "<Contents><Key>a &amp; b.txt</Key><LastModified>2024-01-05T12:34:56.000Z</LastModified>"
        "<Size>12</Size></Contents><CommonPrefixes><Prefix>dir/</Prefix></CommonPrefixes></ListBucketResult>",
        page));
    EXPECT_TRUE(page.truncated);
    EXPECT_EQ(page.nextMarker, "b");
    ASSERT_EQ(page.contents.size(), 1u);
    EXPECT_EQ(page.contents[0].key, "a & b.txt");
    EXPECT_EQ(page.contents[0].size, 12u);
    EXPECT_EQ(page.contents[0].lastModified, 1704458096); // the server's UTC, no hour added
    ASSERT_EQ(page.commonPrefixes.size(), 1u);

    SS3Acl acl;
    ASSERT_TRUE(CS3Service::AclFromXml(
        "<AccessControlPolicy><Owner><ID>o1</ID><DisplayName>me</DisplayName></Owner><AccessControlList>"
        "<Grant><Grantee xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"CanonicalUser\">"
        "<ID>o1</ID></Grantee><Permission>FULL_CONTROL</Permission></Grant>"
        "<Grant><Grantee xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"Group\">"
        "<URI>http://acs.amazonaws.com/groups/global/AllUsers</URI></Grantee><Permission>READ</Permission></"
        "Grant>"
        "</AccessControlList></AccessControlPolicy>",
        acl));
    EXPECT_EQ(acl.ownerId, "o1");
    ASSERT_EQ(acl.grants.size(), 2u);
    EXPECT_EQ(acl.grants[1].type, ES3Grantee::AllUsers);
    auto headers = CS3Service::AclToGrantHeaders(acl);
    EXPECT_EQ(headers["x-amz-grant-full-control"], "id=\"o1\"");
    EXPECT_EQ(headers["x-amz-grant-read"], "uri=\"http://acs.amazonaws.com/groups/global/AllUsers\"");
}

TEST(S3Xml, EntitiesAreNotExpanded)
{
    SS3ListPage page;
    CS3Service::ListPageFromXml(
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<ListBucketResult><Contents><Key>&x;</Key></Contents></ListBucketResult>",
        page);
    for (const SS3ListedObject& object : page.contents)
        EXPECT_EQ(object.key.find("root:"), std::string::npos);
}

TEST(S3Presets, GrantsOfEachPreset)
{
    SS3Grant owner{ES3Grantee::CanonicalUser, "id", "me", "", ES3Permission::FullControl};
    SS3Grant allRead{ES3Grantee::AllUsers, "", "", "", ES3Permission::Read};
    SS3Grant awsRead{ES3Grantee::AllAwsUsers, "", "", "", ES3Permission::Read};
    auto count = [](const SS3Acl& acl, ES3Grantee type) {
        int n = 0;
        for (const SS3Grant& g : acl.grants)
            n += g.type == type;
        return n;
    };
    SS3Acl publicAcl{"id", "me", {owner, allRead}};
    EXPECT_EQ(count(CAmazonS3::ApplyPreset("public", publicAcl), ES3Grantee::AllUsers), 1); // no second grant
    EXPECT_EQ(CAmazonS3::PresetOf(publicAcl), "public");

    SS3Acl onlyAll{"id", "me", {allRead}};
    SS3Acl made = CAmazonS3::ApplyPreset("private", onlyAll);
    ASSERT_EQ(made.grants.size(), 1u);
    EXPECT_EQ(made.grants[0].type, ES3Grantee::CanonicalUser);
    EXPECT_EQ(made.grants[0].permission, ES3Permission::FullControl);
    EXPECT_EQ(CAmazonS3::PresetOf(made), "private");

    SS3Acl authenticated = CAmazonS3::ApplyPreset("authenticated", publicAcl);
    EXPECT_EQ(count(authenticated, ES3Grantee::AllUsers), 0);
    EXPECT_EQ(count(authenticated, ES3Grantee::AllAwsUsers), 1);
    EXPECT_EQ(CAmazonS3::PresetOf(SS3Acl{"id", "me", {owner, awsRead}}), "authenticated");
}
