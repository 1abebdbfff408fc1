// NMacFS's volume methods on the running machine, and on a tmpfs of the
// test's own when it may mount one (root).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "CFileInfoList.h"
#include "NMacFS.h"

namespace {

TEST(NMacFSVolumes, TheRunningMachinesVolumesAreRead)
{
    CFileInfoList list;
    // The list starts with an entry in it. Since the loop below expects "/" at index 0, the call
    // has to drop old entries and not append to them.
    list.Add(std::make_unique<FileInfoClass>());
    ASSERT_TRUE(NMacFS::GetAllMountedVolumes(list));
    ASSERT_GE(list.GetCount(), 1);
    FileInfoClass* entry = nullptr;
    // GetNext moves i on by itself, so the loop header has no step, and the index of the current
    // entry is saved before the call.
    for (int32_t i = 0; i < list.GetCount();) {
        const int32_t at = i;
        ASSERT_TRUE(list.GetNext(&entry, &i));
        const QString path = QString::fromUtf8(entry->iPath.Value);
        if (at == 0) {
            EXPECT_EQ(path, "/");
        }
        EXPECT_EQ(entry->iAttrib, WENX_ATTR_FOLDER | WENX_ATTR_VOLUME) << path.toStdString();
        EXPECT_FALSE(QFileInfo(path).fileName().startsWith('.')) << path.toStdString();
        EXPECT_TRUE(QFileInfo(path).isDir()) << path.toStdString();
        EXPECT_FALSE(entry->DisplayName().IsEmpty());
    }
    EXPECT_EQ(NMacFS::VolumeMountPath("/"), "/");
    const QString etc = NMacFS::VolumeMountPath("/etc/hostname");
    ASSERT_FALSE(etc.isNull());
    // Only a prefix is asked for, because in a container /etc/hostname can be a mount point itself
    // and the answer is then not "/".
    EXPECT_TRUE(QString("/etc/hostname").startsWith(etc));
    EXPECT_FALSE(NMacFS::VolumeNameForPath("/").isEmpty());
    // The root volume's colon path is its name alone.
    EXPECT_EQ(NMacFS::UnixPathToColonFormat("/"), NMacFS::VolumeNameForPath("/"));
}

TEST(NMacFSVolumes, EmptyAndMissingPaths)
{
    const QString missing = "/nonexistent-folder-of-the-test/x";
    // An empty path counts as read-only, while a missing one does not, so false here does not mean
    // that a folder can be written to.
    EXPECT_TRUE(NMacFS::FolderIsReadOnly(""));
    EXPECT_FALSE(NMacFS::FolderIsReadOnly(missing));
    EXPECT_TRUE(NMacFS::VolumeMountPath("").isNull());
    EXPECT_TRUE(NMacFS::VolumeMountPath(missing).isNull());
    EXPECT_TRUE(NMacFS::VolumeNameForPath("").isNull());
    EXPECT_TRUE(NMacFS::VolumeNameForPath(missing).isNull());
    EXPECT_EQ(NMacFS::UnixPathToColonFormat(""), "");
    // Where the other methods return null for a path without a volume, this one hands the path
    // back unchanged.
    EXPECT_EQ(NMacFS::UnixPathToColonFormat(missing), missing);
    EXPECT_FALSE(NMacFS::IsEjectable(missing));
    EXPECT_FALSE(NMacFS::VolumeCanBeRenamed(missing));
    EXPECT_FALSE(NMacFS::RenameVolume(missing, "/x/New"));
    EXPECT_FALSE(NMacFS::EjectVolume(missing, true));
    EXPECT_FALSE(NMacFS::MountAFP(""));
}

TEST(NMacFSVolumes, MountingAFileServerThatIsNotThereFails)
{
    // No AFP server on this machine (and often no AFP backend): an answer, no hang.
    EXPECT_FALSE(NMacFS::MountAFP("127.0.0.1:9"));
}

// Mounts a tmpfs of 1 MB on "Disk" inside a temporary folder, which gives the tests a volume whose
// name and contents they know. TearDown runs before iDir is destroyed, so the volume is gone by
// the time its mount point is removed.
class NMacFSTmpfs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(iDir.isValid());
        iDisk = iDir.path() + "/Disk";
        ASSERT_TRUE(QDir().mkpath(iDisk));
        // A skip in SetUp returns at once and leaves out the test body, but TearDown still runs;
        // iMounted is false then, so nothing is unmounted.
        if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
        if (mount("tmpfs", iDisk.toUtf8().constData(), "tmpfs", 0, "size=1m") != 0)
            GTEST_SKIP() << "mount -t tmpfs refused: " << strerror(errno);
        iMounted = true;
        // The folders are made after mounting so that they lie on the tmpfs. Made earlier, they
        // would be hidden beneath it.
        ASSERT_TRUE(QDir().mkpath(iDisk + "/a/b"));
    }
    void TearDown() override
    {
        // MNT_DETACH takes the volume out of the tree even if something on it is still in use.
        if (iMounted) umount2(iDisk.toUtf8().constData(), MNT_DETACH);
    }
    QTemporaryDir iDir;
    QString iDisk;
    bool iMounted = false;
};

TEST_F(NMacFSTmpfs, ColonPathsMountPointAndReadOnly)
{
    EXPECT_EQ(NMacFS::VolumeMountPath(iDisk + "/a/b"), iDisk);
    EXPECT_EQ(NMacFS::VolumeMountPath(iDisk), iDisk);
    EXPECT_EQ(NMacFS::VolumeNameForPath(iDisk + "/a"), "Disk");
    // The mount point is replaced by the volume's name and each further component follows after a
    // colon. A slash at the end adds no empty component: "/a/b/" gives "Disk:a:b".
    const struct {
        const char* rest;
        const char* colon;
    } cases[] = {{"/a/b", "Disk:a:b"}, {"/a/b/", "Disk:a:b"}, {"", "Disk"}, {"/", "Disk"}, {"/a", "Disk:a"}};
    for (const auto& c : cases)
        EXPECT_EQ(NMacFS::UnixPathToColonFormat(iDisk + c.rest), c.colon) << c.rest;
    // The folder holding the mount point lies on another volume.
    EXPECT_NE(NMacFS::VolumeMountPath(iDir.path()), iDisk);
    EXPECT_FALSE(NMacFS::FolderIsReadOnly(iDisk + "/a"));
    EXPECT_FALSE(NMacFS::IsEjectable(iDisk)); // not a desktop volume
    // The refusal must leave the volume mounted, since the remount further down needs it.
    EXPECT_FALSE(NMacFS::EjectVolume(iDisk, true));
    // A tmpfs carries no label.
    EXPECT_FALSE(NMacFS::VolumeCanBeRenamed(iDisk));
    EXPECT_FALSE(NMacFS::RenameVolume(iDisk, iDir.path() + "/New"));
    // MS_REMOUNT changes the mounted volume in place, so "a" is still there and only writing to it
    // is now barred.
    ASSERT_EQ(mount("tmpfs", iDisk.toUtf8().constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
    EXPECT_TRUE(NMacFS::FolderIsReadOnly(iDisk + "/a"));
    EXPECT_TRUE(NMacFS::FolderIsReadOnly(iDisk));
}

// Mounts below /mnt join the list under their folder's name; hidden ones
// (a name beginning with ".") do not.
TEST(NMacFSVolumeList, MountsBelowMntShownHiddenOnesLeftOut)
{
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    // The process number keeps two test runs on one machine from using the same folders.
    const std::string shown = "/mnt/tarvo-vol-" + std::to_string(getpid());
    const std::string hidden = "/mnt/.tarvo-vol-" + std::to_string(getpid());
    if (mkdir(shown.c_str(), 0700) != 0 || mkdir(hidden.c_str(), 0700) != 0)
        GTEST_SKIP() << "no /mnt to mount in";
    // The destructor runs on every way out after this point, a skip or a failed ASSERT included,
    // so it has to be in place before the mounts. It unmounts first because rmdir fails on a
    // folder that is in use as a mount point; for a folder not mounted yet, the failing umount2 is
    // ignored.
    struct Cleanup {
        std::string a, b;
        ~Cleanup()
        {
            for (const std::string& p : {a, b}) {
                umount2(p.c_str(), MNT_DETACH);
                rmdir(p.c_str());
            }
        }
    } cleanup{shown, hidden};
    if (mount("tmpfs", shown.c_str(), "tmpfs", 0, "size=1m") != 0 ||
        mount("tmpfs", hidden.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mount -t tmpfs refused: " << strerror(errno);
    QFile file(QString::fromStdString(shown + "/data"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(100 * 1024, 'd')), 100 * 1024);
    file.close();

    CFileInfoList list;
    ASSERT_TRUE(NMacFS::GetAllMountedVolumes(list));
    const FileInfoClass* found = nullptr;
    FileInfoClass* entry = nullptr;
    // The loop ends when GetNext returns false after the last entry.
    for (int32_t i = 0; list.GetNext(&entry, &i);) {
        EXPECT_NE(hidden, entry->iPath.Value);
        if (shown == entry->iPath.Value) found = entry;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(QString::fromStdU16String(found->DisplayName().Text()),
              QFileInfo(QString::fromStdString(shown)).fileName());
    EXPECT_GE(found->iSize, 100u * 1024); // the used bytes
    // The upper bound tells used bytes from capacity: the volume holds 1048576 bytes in total,
    // which would fail here, while the 102400 written bytes plus some overhead pass.
    EXPECT_LT(found->iSize, 1024u * 1024);
    EXPECT_EQ(found->iAttrib, WENX_ATTR_FOLDER | WENX_ATTR_VOLUME);
    EXPECT_NE(found->iFileNumber, 0u);
}

} // namespace
