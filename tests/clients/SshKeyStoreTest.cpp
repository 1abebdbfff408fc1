// The SSH key store: keys sealed in memory, pass phrases in the secret store,
// the file form read by `openssl enc`, and files of the older form.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "PasswordScrambler.h"
#include "PeerUtil.h"
#include "PropertyList.h"
#include "SecretStore.h"
#include "XString.h"
#include "sftp/CKeyCipher.h"
#include "sftp/CSshKeyBridge.h"
#include "sftp/NSshKeys.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::SecretStore;
using tarvo::test::TempDir;
namespace PropertyList = tarvo::foundation::PropertyList;

namespace {

const std::string kKeyText =
    "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ\n-----END OPENSSH "
    "PRIVATE KEY-----\n";

struct KeyStoreFixture : ::testing::Test {
    TempDir dir{"tarvo-keys"};
    SecretStore secrets{{SecretStore::Mode::FileOnly, dir.File("secrets"), nullptr}};
    NSshKeys keys{{dir.path(), &secrets}};

    std::string WriteKey(const std::string& name, const std::string& text = kKeyText)
    {
        const std::string path = dir.File(name);
        tarvo::test::WriteTextFile(path, text, 0600);
        return path;
    }
    PropertyValue Records()
    {
        PropertyValue value;
        PropertyList::ReadFile(keys.FilePath(), value);
        return value;
    }
    std::string Secret(long id)
    {
        std::string secret;
        secrets.Lookup(NSshKeys::kSecretService, std::to_string(id), secret);
        return secret;
    }
};

TEST_F(KeyStoreFixture, AddedKeyComesBackWithItsPassphraseAndNothingInClear)
{
    long id = 0;
    ASSERT_TRUE(keys.StoreKey(WriteKey("id_test.pem"), "my pass", "", &id));
    EXPECT_GT(id, 0);

    NSshKeys::Bytes key;
    std::string pass;
    ASSERT_TRUE(keys.RetriveFileToData(id, key, pass));
    EXPECT_EQ(std::string(key.begin(), key.end()), kKeyText);
    EXPECT_EQ(pass, "my pass");

    // The name defaults to the file name without extension.
    ASSERT_EQ(keys.KeyList().size(), 1u);
    EXPECT_EQ(keys.KeyList()[0].name, "id_test");
    EXPECT_EQ(keys.NameOf(id).value_or(""), "id_test");

    // Neither the key, its pass phrase nor the store pass phrase is in the file.
    const std::string raw = tarvo::test::ReadTextFile(keys.FilePath());
    const std::string storePass = Secret(id);
    ASSERT_EQ(storePass.size(), 64u + 7u);
    EXPECT_EQ(raw.find("OPENSSH"), std::string::npos);
    EXPECT_EQ(raw.find("b3BlbnNzaC1rZXkt"), std::string::npos);
    EXPECT_EQ(raw.find("my pass"), std::string::npos);
    EXPECT_EQ(raw.find(storePass.substr(0, 16)), std::string::npos);

    struct stat info {};
    ASSERT_EQ(stat(keys.FilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // w2 is the scrambled reference to the secret store.
    const PropertyValue records = Records();
    ASSERT_EQ(records.AsArray().size(), 1u);
    const auto& w2 = records.AsArray()[0].Find("w2")->AsData();
    XString ref(std::string(w2.begin(), w2.end()).c_str());
    UnscramblePassword(ref);
    EXPECT_TRUE(SecretStore::IsReference(ref.Value));
}

TEST_F(KeyStoreFixture, OpensslToolReadsTheSealedKey)
{
    const std::string openssl = tarvo::test::FindProgram("openssl");
    if (openssl.empty()) GTEST_SKIP() << "openssl not installed";
    long id = 0;
    ASSERT_TRUE(keys.StoreKey(WriteKey("k"), "", "named", &id));
    const PropertyValue records = Records();
    const auto& w1 = records.AsArray()[0].Find("w1")->AsData();
    const std::string sealedPath = dir.File("sealed");
    tarvo::test::WriteTextFile(sealedPath, std::string(w1.begin(), w1.end()), 0600);
    std::string out;
    int code = -1;
    // The pass phrase reaches the tool on its standard input, never its arguments.
    ASSERT_TRUE(tarvo::test::RunProgram(
        {openssl, "enc", "-d", "-aes-256-cbc", "-pbkdf2", "-in", sealedPath, "-pass", "stdin"},
        Secret(id) + "\n", &out, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, kKeyText);
}

TEST_F(KeyStoreFixture, OldFormFileIsStillRead)
{
    const std::string openssl = tarvo::test::FindProgram("openssl");
    if (openssl.empty()) GTEST_SKIP() << "openssl not installed";
    // An old record: w1 by `openssl enc` without -pbkdf2, w2 the scrambled
    // store pass phrase (the fixed text around the key's own pass phrase).
    const std::string storePass = "mOkTsecretsShKy";
    const std::string sealedPath = dir.File("old.enc");
    std::string out;
    int code = -1;
    for (const char* md : {"sha256", "md5"}) {
        SCOPED_TRACE(md);
        ASSERT_TRUE(tarvo::test::RunProgram({openssl, "enc", "-e", "-aes-256-cbc", "-md", md, "-in",
                                             WriteKey("old.key"), "-out", sealedPath, "-pass", "stdin"},
                                            storePass + "\n", &out, &code));
        ASSERT_EQ(code, 0) << out;
        const std::string sealed = tarvo::test::ReadTextFile(sealedPath);
        XString scrambledPass(storePass.c_str());
        ScramblePassword(scrambledPass);
        XString scrambledName("old key");
        ScramblePassword(scrambledName);
        PropertyValue record = PropertyValue::MakeDictionary();
        record.Set("w0", PropertyValue::Integer(123));
        record.Set("w1", PropertyValue::Data(NSshKeys::Bytes(sealed.begin(), sealed.end())));
        record.Set("w2", PropertyValue::Data(NSshKeys::Bytes(
                             scrambledPass.Value, scrambledPass.Value + scrambledPass.GetLength())));
        record.Set("w3", PropertyValue::String(scrambledName.Value));
        ASSERT_TRUE(PropertyList::WriteFile(keys.FilePath(), PropertyValue::MakeArray({record}),
                                            PropertyList::Format::Xml));

        NSshKeys fresh({dir.path(), &secrets});
        NSshKeys::Bytes key;
        std::string pass;
        ASSERT_TRUE(fresh.RetriveFileToData(123, key, pass));
        EXPECT_EQ(std::string(key.begin(), key.end()), kKeyText);
        EXPECT_EQ(pass, "secret");
        EXPECT_EQ(fresh.NameOf(123).value_or(""), "old key");
        // A store pass phrase without the fixed text is not a key of ours.
        NSshKeys otherFormat({dir.path(), &secrets, "xxxx%@yyyyy"});
        EXPECT_FALSE(otherFormat.RetriveFileToData(123, key, pass));
    }
}

TEST_F(KeyStoreFixture, KeysOfOneSecondGetDistinctIds)
{
    long first = 0, second = 0;
    ASSERT_TRUE(keys.StoreKey(WriteKey("a"), "", "a", &first));
    ASSERT_TRUE(keys.StoreKey(WriteKey("b", kKeyText + "b"), "", "b", &second));
    EXPECT_NE(first, second);
    NSshKeys::Bytes key;
    std::string pass;
    ASSERT_TRUE(keys.RetriveFileToData(second, key, pass));
    EXPECT_EQ(std::string(key.begin(), key.end()), kKeyText + "b");
}

TEST_F(KeyStoreFixture, KeyFilesOutsideTheSizeLimitAreRefused)
{
    EXPECT_FALSE(keys.StoreKey(WriteKey("empty", ""), "", ""));
    EXPECT_FALSE(keys.StoreKey(WriteKey("big", std::string(NSshKeys::kMaxKeySize + 1, 'k')), "", ""));
    EXPECT_FALSE(keys.StoreKey(dir.File("missing"), "", ""));
    EXPECT_FALSE(keys.StoreKey(dir.path(), "", "")); // a folder
    EXPECT_TRUE(keys.KeyList().empty());
    EXPECT_TRUE(keys.StoreKey(WriteKey("max", std::string(NSshKeys::kMaxKeySize, 'k')), "", ""));
}

TEST_F(KeyStoreFixture, RenameKeepsIdAndPlaceAndSameNameWritesNothing)
{
    long a = 0, b = 0;
    ASSERT_TRUE(keys.StoreKey(WriteKey("a"), "", "first", &a));
    ASSERT_TRUE(keys.StoreKey(WriteKey("b"), "", "second", &b));
    keys.RenameKey(a, "renamed");
    auto list = keys.KeyList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, a);
    EXPECT_EQ(list[0].name, "renamed");
    EXPECT_EQ(list[1].name, "second");

    struct stat before {
    }, after{};
    ASSERT_EQ(stat(keys.FilePath().c_str(), &before), 0);
    keys.RenameKey(a, "renamed");
    ASSERT_EQ(stat(keys.FilePath().c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino); // an atomic write would make a new file
}

TEST_F(KeyStoreFixture, RemovedKeyIsGoneWithItsSecretAndBridgeAnswersZero)
{
    long id = 0;
    ASSERT_TRUE(keys.StoreKey(WriteKey("a"), "pp", "a", &id));
    CSshKeyBridge bridge(&keys);
    const std::string password = "mokt.ssh_key|" + std::to_string(id);
    EXPECT_TRUE(bridge.PasswordIsSshKey(password.c_str()));
    EXPECT_FALSE(bridge.PasswordIsSshKey("plain password"));

    char key[10000];
    size_t length = sizeof key;
    char pass[CSshKeyBridge::kPassphraseSize];
    ASSERT_EQ(bridge.GetKeyData(password.c_str(), key, &length, pass), id);
    EXPECT_EQ(std::string(key, length), kKeyText);
    EXPECT_STREQ(pass, "pp");

    // A pass phrase typed at login serves for the rest of the run only.
    bridge.StorePassphrase(id, "typed");
    length = sizeof key;
    ASSERT_EQ(bridge.GetKeyData(password.c_str(), key, &length, pass), id);
    EXPECT_STREQ(pass, "typed");
    NSshKeys restarted({dir.path(), &secrets});
    NSshKeys::Bytes bytes;
    std::string stored;
    ASSERT_TRUE(restarted.RetriveFileToData(id, bytes, stored));
    EXPECT_EQ(stored, "pp");

    keys.RemoveKey(id);
    length = sizeof key;
    EXPECT_EQ(bridge.GetKeyData(password.c_str(), key, &length, pass), 0);
    EXPECT_TRUE(keys.KeyList().empty());
    EXPECT_EQ(Secret(id), "");
    EXPECT_EQ(bridge.GetKeyData("mokt.ssh_key|", key, &length, pass), 0);
    EXPECT_EQ(bridge.GetKeyData("", key, &length, pass), 0);
}

TEST(KeyCipher, WrongPassphraseOrDamagedDataFails)
{
    const NSshKeys::Bytes plain(kKeyText.begin(), kKeyText.end());
    NSshKeys::Bytes sealed, out;
    ASSERT_TRUE(CKeyCipher::Encrypt(plain, "right", sealed));
    EXPECT_EQ(std::string(sealed.begin(), sealed.begin() + 8), "Salted__");
    EXPECT_FALSE(CKeyCipher::Decrypt(sealed, "wrong", out) && out == plain);
    NSshKeys::Bytes cut(sealed.begin(), sealed.end() - 3);
    EXPECT_FALSE(CKeyCipher::Decrypt(cut, "right", out));
    EXPECT_FALSE(CKeyCipher::Decrypt(NSshKeys::Bytes{1, 2, 3}, "right", out));
    ASSERT_TRUE(CKeyCipher::Decrypt(sealed, "right", out));
    EXPECT_EQ(out, plain);
}

} // namespace
