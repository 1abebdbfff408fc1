// NMacFS: volumes. Mount points from the mount table (GIO's unix mounts),
// capacity and the read-only flag from statvfs, names, eject and network
// mounts from GIO's volume monitor, renaming from UDisks2 on the system bus.
// Every wait for an outcome ends after kVolumeWaitMs.
//
// GIO's volume monitor serves the main thread only; elsewhere the names come
// from the mount table and the device labels, and the list holds no GIO mounts.
#include <gio/gio.h>
#include <gio/gunixmounts.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <QUrl>
#include <QVariantMap>
#include <algorithm>
#include <memory>
#include <vector>

#include "CFileInfoList.h"
#include "NAppHelp.h"
#include "NMacFS.h"

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so g_object_unref never gets null from
// here.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
// Holds one reference. Give it only results that the caller owns, or a reference taken with
// g_object_ref.
template <class T> using GPtr = std::unique_ptr<T, Unref>;
struct MountEntryFree {
    void operator()(GUnixMountEntry* entry) const { g_unix_mount_free(entry); }
};
using MountEntryPtr = std::unique_ptr<GUnixMountEntry, MountEntryFree>;
struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree>;

// Null stays a null QString, while "" becomes an empty one that is not null.
QString Text(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// Takes over a string that GLib allocated and frees it after the copy. Strings still owned by GIO
// go through Text instead.
QString OwnedText(char* s)
{
    const GText owned(s);
    return Text(owned.get());
}

// The mount table's entry whose mount point is the longest one holding the
// path (after links are resolved); none when the path cannot be read.
MountEntryPtr MountEntryFor(const QString& path)
{
    // The result of statvfs is not used; the call only proves that the path can be reached.
    struct statvfs vfs;
    const QByteArray bytes = QFile::encodeName(path);
    if (path.isEmpty() || statvfs(bytes.constData(), &vfs) != 0) return nullptr;
    // Mount points are compared with the resolved path, so a link leading to another volume finds
    // that volume. If resolving fails, the path is used as given.
    char* resolved = realpath(bytes.constData(), nullptr);
    const std::string canonical = resolved ? resolved : bytes.toStdString();
    free(resolved);
    GList* mounts = g_unix_mounts_get(nullptr);
    GUnixMountEntry* best = nullptr;
    size_t bestLength = 0;
    for (GList* m = mounts; m != nullptr; m = m->next) {
        auto* entry = static_cast<GUnixMountEntry*>(m->data);
        const std::string point = g_unix_mount_get_mount_path(entry);
        // The "/" after the prefix matters: "/mnt/usb" must not claim "/mnt/usb2/a". The index is
        // valid because the prefix has already matched.
        const bool holds = point == "/" || canonical == point ||
                           (canonical.compare(0, point.size(), point) == 0 && canonical[point.size()] == '/');
        // For "/mnt/usb/a" the entry "/mnt/usb" (8 characters) beats "/" (1). With >=, the later
        // of two entries for the same mount point wins.
        if (holds && (best == nullptr || point.size() >= bestLength)) {
            best = entry;
            bestLength = point.size();
        }
    }
    // best points into the list, so it has to be copied before the list is freed.
    MountEntryPtr found(best ? g_unix_mount_copy(best) : nullptr);
    g_list_free_full(mounts, reinterpret_cast<GDestroyNotify>(g_unix_mount_free));
    return found;
}

QString MountPoint(const GUnixMountEntry* entry)
{
    // The cast only fits GIO's parameter type; the entry is read and not changed.
    return QFile::decodeName(g_unix_mount_get_mount_path(const_cast<GUnixMountEntry*>(entry)));
}

// Without an application object any thread counts as the main one.
bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

// The process's volume monitor, kept for good (made again on every call it
// would query the desktop's monitors each time); null off the main thread.
GVolumeMonitor* Monitor()
{
    // This test must stay ahead of the static, so that the monitor can only be created on the main
    // thread.
    if (!OnMainThread()) return nullptr;
    static GVolumeMonitor* const monitor = g_volume_monitor_get();
    return monitor;
}

// The GIO mount whose root is the mount point, if the monitor shows one.
GPtr<GMount> MountAt(const QString& point)
{
    GVolumeMonitor* monitor = Monitor();
    if (monitor == nullptr) return nullptr;
    // The list and a reference to each mount in it belong to the caller.
    GList* mounts = g_volume_monitor_get_mounts(monitor);
    GMount* found = nullptr;
    for (GList* m = mounts; m != nullptr && found == nullptr; m = m->next) {
        // A root without a local path yields null and cannot match. The mount that does match gets
        // a reference of its own, because freeing the list drops the list's.
        GPtr<GFile> root(g_mount_get_root(G_MOUNT(m->data)));
        const GText rootPath(g_file_get_path(root.get()));
        if (rootPath && QFile::decodeName(rootPath.get()) == point) found = G_MOUNT(g_object_ref(m->data));
    }
    g_list_free_full(mounts, g_object_unref);
    return GPtr<GMount>(found);
}

// The file-system label of a block device, from /dev/disk/by-label.
QString DeviceLabel(const char* device)
{
    // Sources that are not device nodes, such as a network share, have no label to look up.
    if (device == nullptr || strncmp(device, "/dev/", 5) != 0) return QString();
    // Both sides are resolved before they are compared: the device may itself be a link, and the
    // entries in by-label are links to the real node.
    char* real = realpath(device, nullptr);
    if (real == nullptr) return QString();
    const std::string target = real;
    free(real);
    GDir* dir = g_dir_open("/dev/disk/by-label", 0, nullptr);
    if (dir == nullptr) return QString();
    QString label;
    // The loop ends at the first link that leads to the device. A link that cannot be resolved is
    // passed over.
    for (const char* name = g_dir_read_name(dir); name && label.isNull(); name = g_dir_read_name(dir)) {
        const std::string link = std::string("/dev/disk/by-label/") + name;
        char* linked = realpath(link.c_str(), nullptr);
        // Names there escape blanks and slashes as \x20 and \x2f.
        if (linked && target == linked) label = OwnedText(g_strcompress(name));
        free(linked);
    }
    g_dir_close(dir);
    return label;
}

// Tries the sources from the friendliest to the plainest. Off the main thread MountAt returns
// null, so the search starts at the device label.
QString NameOf(const GUnixMountEntry* entry)
{
    auto* e = const_cast<GUnixMountEntry*>(entry);
    const QString point = MountPoint(entry);
    if (GPtr<GMount> mount = MountAt(point)) return OwnedText(g_mount_get_name(mount.get()));
    const QString label = DeviceLabel(g_unix_mount_get_device_path(e));
    if (!label.isEmpty()) return label;
    // The root needs its own case, as nothing follows the last slash in "/" and the name would be
    // empty.
    if (point == QLatin1String("/")) return OwnedText(g_unix_mount_guess_name(e));
    return point.mid(point.lastIndexOf('/') + 1);
}

// The outcome of one asynchronous GIO call. Its callback owns a reference,
// so a call that ends after the wait gave up touches no freed memory.
struct SOutcome {
    // Kept apart from ok so that a failed call ends the wait at once and is not taken for one
    // still running.
    bool done = false;
    bool ok = false;
};
using OutcomePtr = std::shared_ptr<SOutcome>;

// Takes over the heap copy made by GioWait::Data and deletes it on return, so it must run exactly
// once for each Data call.
void Deliver(gpointer data, bool ok)
{
    const std::unique_ptr<OutcomePtr> outcome(static_cast<OutcomePtr*>(data));
    (*outcome)->done = true;
    (*outcome)->ok = ok;
}

// Waits for GIO's asynchronous calls, at most kVolumeWaitMs. On the main
// thread the default context runs meanwhile (the windows keep drawing);
// elsewhere a context of the wait's own, pushed while it lasts.
class GioWait {
public:
    // GIO delivers a callback to the context that was the thread's default when the call began. A
    // GioWait therefore has to exist before the asynchronous call is started.
    GioWait()
        : iOwn(!OnMainThread()),
          iContext(iOwn ? g_main_context_new() : g_main_context_ref(g_main_context_default()))
    {
        if (iOwn) g_main_context_push_thread_default(iContext);
    }
    // Cancelling asks a call that outlived the wait to stop; after a finished call it changes
    // nothing. The context must be popped on the thread that pushed it, so the object may not
    // change threads.
    ~GioWait()
    {
        g_cancellable_cancel(iCancel.get());
        if (iOwn) g_main_context_pop_thread_default(iContext);
        g_main_context_unref(iContext);
    }
    GioWait(const GioWait&) = delete;
    GioWait& operator=(const GioWait&) = delete;

    // The GioWait keeps ownership; callers only lend the pointer to GIO.
    GCancellable* Cancellable() const { return iCancel.get(); }
    // The callback data of one call: a reference to the outcome.
    gpointer Data() { return new OutcomePtr(iOutcome); }
    // True when the outcome came in time and was a success.
    bool Wait()
    {
        // The clock counts microseconds: 30000 ms times 1000 is 30,000,000. Being monotonic, it is
        // not moved by changes to the system time.
        const gint64 end = g_get_monotonic_time() + NMacFS::kVolumeWaitMs * G_GINT64_CONSTANT(1000);
        // A blocking iteration returns only when some source is ready. Without this 100 ms tick a
        // call that never answers would hold the loop past its deadline.
        GSource* tick = g_timeout_source_new(100);
        g_source_set_callback(
            tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
        g_source_attach(tick, iContext);
        // On the main thread this also runs the handlers of other sources, so code elsewhere can
        // run, and even call in here again, before the wait returns.
        while (!iOutcome->done && g_get_monotonic_time() < end)
            g_main_context_iteration(iContext, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
        // A timeout counts as failure, although the operation may still complete before the
        // cancellation takes hold.
        return iOutcome->done && iOutcome->ok;
    }

private:
    // Must stay declared before iContext, whose initialiser reads it; members are initialised in
    // the order of declaration.
    bool iOwn;
    GMainContext* iContext;
    GPtr<GCancellable> iCancel{g_cancellable_new()};
    OutcomePtr iOutcome = std::make_shared<SOutcome>();
};

// Each finish function must match the call that was started, as must the type the source is cast
// to. The error is not asked for, so callers learn only success or failure.
void EjectDone(GObject* source, GAsyncResult* result, gpointer data)
{
    Deliver(data, g_mount_eject_with_operation_finish(G_MOUNT(source), result, nullptr));
}

void UnmountDone(GObject* source, GAsyncResult* result, gpointer data)
{
    Deliver(data, g_mount_unmount_with_operation_finish(G_MOUNT(source), result, nullptr));
}

void MountDone(GObject* source, GAsyncResult* result, gpointer data)
{
    Deliver(data, g_file_mount_enclosing_volume_finish(G_FILE(source), result, nullptr));
}

// The UDisks2 object of a block device; empty when none answers.
QString UDisksBlockObject(const QString& device)
{
    // ResolveDevice takes two maps, the device to look for and options, and answers with a list of
    // matching objects.
    QDBusMessage call =
        QDBusMessage::createMethodCall("org.freedesktop.UDisks2", "/org/freedesktop/UDisks2/Manager",
                                       "org.freedesktop.UDisks2.Manager", "ResolveDevice");
    call << QVariantMap{{"path", device}} << QVariantMap{};
    // Blocks the calling thread without running its events, unlike GioWait. An error or a timeout
    // arrives as a message of another type and gives an empty string.
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, NMacFS::kVolumeWaitMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return QString();
    const QList<QDBusObjectPath> objects = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    return objects.isEmpty() ? QString() : objects.first().path();
}

// The names are compared exactly with the type in the mount table, so a volume mounted as
// "fuseblk" does not pass, whatever is on it.
bool CanHoldLabel(const char* type)
{
    static const char* const kTypes[] = {"ext2",  "ext3", "ext4", "vfat",   "exfat", "ntfs",    "ntfs3",
                                         "btrfs", "xfs",  "f2fs", "nilfs2", "udf",   "reiserfs"};
    for (const char* t : kTypes)
        if (type != nullptr && strcmp(type, t) == 0) return true;
    return false;
}

} // namespace

bool NMacFS::FolderIsReadOnly(const QString& path)
{
    // This case comes first and counts as read-only, whereas a path that statvfs cannot read
    // counts as writable. Callers that need the item to exist must check that themselves.
    if (path.isEmpty()) return true;
    struct statvfs vfs;
    if (statvfs(QFile::encodeName(path).constData(), &vfs) != 0) return false;
    return (vfs.f_flag & ST_RDONLY) != 0;
}

QString NMacFS::VolumeMountPath(const QString& path)
{
    const MountEntryPtr entry = MountEntryFor(path);
    return entry ? MountPoint(entry.get()) : QString();
}

QString NMacFS::VolumeNameForPath(const QString& path)
{
    const MountEntryPtr entry = MountEntryFor(path);
    return entry ? NameOf(entry.get()) : QString();
}

QString NMacFS::UnixPathToColonFormat(const QString& path)
{
    const MountEntryPtr entry = MountEntryFor(path);
    if (!entry) return path;
    // With the mount point "/media/usb", "/media/usb/a/b" leaves "/a/b", then ":a:b", and ends as
    // "usb:a:b". Under "/" the point takes the leading slash along, so "/home/x" leaves "home:x"
    // and the colon is put in below.
    const QString point = MountPoint(entry.get());
    const QString volume =
        point == QLatin1String("/") ? NameOf(entry.get()) : point.mid(point.lastIndexOf('/') + 1);
    QString rest = path;
    if (rest.startsWith(point)) rest = rest.mid(point.size());
    rest.replace('/', ':');
    QString colon = rest.startsWith(':') ? volume + rest : volume + ':' + rest;
    // The mount point itself leaves no rest and would end as "usb:"; the loop also drops colons
    // made from trailing slashes.
    while (colon.endsWith(':'))
        colon.chop(1);
    return colon;
}

bool NMacFS::IsEjectable(const QString& path)
{
    const MountEntryPtr entry = MountEntryFor(path);
    if (!entry) return false;
    const GPtr<GMount> mount = MountAt(MountPoint(entry.get()));
    if (!mount) return false;
    if (g_mount_can_eject(mount.get())) return true;
    // A drive settles the question: a mount on a fixed one returns false here and does not reach
    // the last test.
    if (GPtr<GDrive> drive{g_mount_get_drive(mount.get())})
        return g_drive_is_removable(drive.get()) || g_drive_is_media_removable(drive.get());
    // A mount with no drive of its own: a network or a file-system mount.
    return g_unix_mount_is_system_internal(entry.get()) == FALSE;
}

bool NMacFS::VolumeCanBeRenamed(const QString& path)
{
    const MountEntryPtr entry = MountEntryFor(path);
    // The entry is tested first because FolderIsReadOnly answers false for a path that cannot be
    // read.
    if (!entry || FolderIsReadOnly(path)) return false;
    const char* device = g_unix_mount_get_device_path(entry.get());
    return device != nullptr && strncmp(device, "/dev/", 5) == 0 &&
           CanHoldLabel(g_unix_mount_get_fs_type(entry.get()));
}

bool NMacFS::RenameVolume(const QString& volumePath, const QString& newPath)
{
    QString label = newPath;
    // "/media/New Name/" loses its last slash and yields "New Name". A lone "/" is kept, gives an
    // empty label and is refused below.
    while (label.size() > 1 && label.endsWith('/'))
        label.chop(1);
    label = label.mid(label.lastIndexOf('/') + 1);
    if (label.isEmpty() || label.contains(QChar(0)) || !VolumeCanBeRenamed(volumePath)) return false;
    const MountEntryPtr entry = MountEntryFor(volumePath);
    const QString object = UDisksBlockObject(QFile::decodeName(g_unix_mount_get_device_path(entry.get())));
    if (object.isEmpty()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.UDisks2", object,
                                                       "org.freedesktop.UDisks2.Filesystem", "SetLabel");
    // The empty map stands for the options that SetLabel takes as its second argument.
    call << label << QVariantMap{};
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, kVolumeWaitMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool NMacFS::EjectVolume(const QString& volumePath, bool /*always waits*/)
{
    const MountEntryPtr entry = MountEntryFor(volumePath);
    if (!entry) return false;
    const GPtr<GMount> mount = MountAt(MountPoint(entry.get()));
    if (!mount) return false;
    // Declared after mount, so it is destroyed first, and before the calls, so that they report to
    // its context.
    GioWait wait;
    // Eject is preferred, and unmounting is the fallback. The flags do not force it, so a volume
    // in use makes the call fail. Data is called only in a branch that starts an operation;
    // otherwise nothing would free its copy.
    if (g_mount_can_eject(mount.get()))
        g_mount_eject_with_operation(mount.get(), G_MOUNT_UNMOUNT_NONE, nullptr, wait.Cancellable(),
                                     EjectDone, wait.Data());
    else if (g_mount_can_unmount(mount.get()))
        g_mount_unmount_with_operation(mount.get(), G_MOUNT_UNMOUNT_NONE, nullptr, wait.Cancellable(),
                                       UnmountDone, wait.Data());
    else
        return false;
    return wait.Wait();
}

bool NMacFS::MountAFP(const QString& address)
{
    if (address.isEmpty()) return false;
    const QByteArray uri = "afp://" + QUrl::toPercentEncoding(address, ":@[]/");
    GioWait wait;
    GPtr<GFile> file(g_file_new_for_uri(uri.constData()));
    // No mount operation is passed, so nothing here can ask the user for a name or password.
    g_file_mount_enclosing_volume(file.get(), G_MOUNT_MOUNT_NONE, nullptr, wait.Cancellable(), MountDone,
                                  wait.Data());
    return wait.Wait();
}

namespace {

void AddVolume(CFileInfoList& list, const QString& point, const QString& name, const QString& uuid)
{
    const QByteArray path = QFile::encodeName(point);
    struct statvfs vfs;
    uint64_t used = 0;
    // The test keeps the unsigned difference from wrapping. With 1000 blocks, 200 of them
    // available and fragments of 4096 bytes, used is 800 * 4096 = 3276800. Blocks reserved for
    // root count as used.
    if (statvfs(path.constData(), &vfs) == 0 && vfs.f_blocks >= vfs.f_bavail)
        used = static_cast<uint64_t>(vfs.f_blocks - vfs.f_bavail) * vfs.f_frsize;
    struct stat st;
    // When this fails the volume is still listed, with a zero date and empty permissions.
    const bool known = lstat(path.constData(), &st) == 0;
    const UTCDateTime time = known ? UTCDateTimeFromUnixSeconds(st.st_mtim.tv_sec) : UTCDateTime{};
    const SharedText perm =
        known ? SharedText(NAppHelp::GetPermString(static_cast<uint16_t>(st.st_mode))) : SharedText();
    // The UUID, or else the mount point's URL, identifies the volume. With the fixed seed 0 the
    // same key gives the same number on each refresh.
    const QString key = uuid.isEmpty() ? QUrl::fromLocalFile(point).toString() : uuid;
    const QString shown = name.isEmpty() ? point.mid(point.lastIndexOf('/') + 1) : name;
    // Named so that the bytes outlive the constructor call that reads them through a plain
    // pointer.
    const QByteArray shownBytes = shown.toUtf8();
    auto entry =
        std::make_unique<FileInfoClass>(path.constData(), shownBytes.constData(), used,
                                        WENX_ATTR_FOLDER | WENX_ATTR_VOLUME, time, perm, qHash(key, 0));
    entry->SetDisplayName(std::make_shared<const std::u16string>(shown.toStdU16String()));
    list.Add(std::move(entry));
}

} // namespace

bool NMacFS::GetAllMountedVolumes(CFileInfoList& list)
{
    list.RemoveAll();
    std::vector<QString> listed;
    // Drops hidden names and points already listed. The first entry wins, so the order below
    // matters: the monitor's names and UUIDs come before the mount table, which has no UUID to
    // give.
    const auto add = [&](const QString& point, const QString& name, const QString& uuid) {
        if (point != QLatin1String("/") && point.mid(point.lastIndexOf('/') + 1).startsWith('.')) return;
        if (std::find(listed.begin(), listed.end(), point) != listed.end()) return;
        listed.push_back(point);
        AddVolume(list, point, name, uuid);
    };
    if (const MountEntryPtr root = MountEntryFor(QStringLiteral("/")))
        add(QStringLiteral("/"), NameOf(root.get()), QString());
    // Null off the main thread, where the list then holds only the root and the mount table's
    // entries.
    if (GVolumeMonitor* monitor = Monitor()) {
        GList* mounts = g_volume_monitor_get_mounts(monitor);
        for (GList* m = mounts; m != nullptr; m = m->next) {
            GMount* mount = G_MOUNT(m->data);
            GPtr<GFile> root(g_mount_get_root(mount));
            const GText rootPath(g_file_get_path(root.get()));
            // A shadowed mount is one that another mount stands in for, so showing both would
            // repeat a volume.
            if (g_mount_is_shadowed(mount) || !rootPath) continue; // not browsable as a local folder
            add(QFile::decodeName(rootPath.get()), OwnedText(g_mount_get_name(mount)),
                OwnedText(g_mount_get_uuid(mount)));
        }
        g_list_free_full(mounts, g_object_unref);
    }
    // Removable media and mounts of the usual folders that no monitor shows.
    GList* entries = g_unix_mounts_get(nullptr);
    // The slash at the end of each prefix leaves out a file system mounted on "/mnt" or "/media"
    // itself.
    for (GList* e = entries; e != nullptr; e = e->next) {
        auto* entry = static_cast<GUnixMountEntry*>(e->data);
        const QString point = MountPoint(entry);
        if (point.startsWith("/media/") || point.startsWith("/run/media/") || point.startsWith("/mnt/"))
            add(point, NameOf(entry), QString());
    }
    g_list_free_full(entries, reinterpret_cast<GDestroyNotify>(g_unix_mount_free));
    return true;
}
