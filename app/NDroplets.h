#pragma once
// NDroplets: droplets of bookmarked remote folders. A droplet is a desktop
// launcher made from the template "Tarvo FTP Alias.desktop"; it runs
// "tarvo-ftp-script drop", which writes "drop.plist" and starts the program
// or calls the running one. The files of the data folder:
//   "data.plist"     where the program is (for the launchers)
//   "droplets.plist" one record per droplet: address-book object, remote
//                    folder, overwrite flag, the launcher's path, its tag
//   "drop.plist"     the last drop: date, dropped files, launcher, tag
// Every file is written atomically with mode 0600.
//
//     NDroplets droplets({folder, book, queue, connect});
//     droplets.CreateDroplet("/home/u/Desktop/pub.desktop", serverId, "/pub", false);
//     droplets.SharedDataReceiver(); // a drop arrived: upload or open the folder
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "CServerInfo.h"
#include "PropertyList.h"
#include "ServiceInterfaces.h"
#include "addressbook/AddrBookModel.h"

class NNewAddrBook;

class NDroplets : public IDroplets {
public:
    using Value = tarvo::foundation::PropertyValue;
    inline static constexpr const char* kDataFile = "data.plist";
    inline static constexpr const char* kDropletsFile = "droplets.plist";
    inline static constexpr const char* kDropFile = "drop.plist";
    inline static constexpr const char* kTemplateFile = "Tarvo FTP Alias.desktop";
    inline static constexpr const char* kTagKey = "X-Tarvo-Tag";

    struct Options {
        std::string folder;       // empty: the data folder
        std::string templatePath; // empty: the one in the resources
        std::string program;      // empty: the running program
        std::string scriptClient; // empty: tarvo-ftp-script beside the program
        std::function<NNewAddrBook*()> book;
        std::function<ITransferManager*()> queue;
        // Opens a new window on the record's folder.
        std::function<void(const CServerInfo& server, const std::string& folder)> connect;
        std::function<double()> now; // seconds since 1970; empty: the clock
    };
    NDroplets() : NDroplets(Options{}) {}
    explicit NDroplets(Options options);

    // The launcher at path (".desktop" appended when missing) uploading into
    // item of the address-book server, with a tag of its own; its record
    // replaces only a record of the same path. False when the template
    // cannot be copied or the record not written.
    bool CreateDroplet(const std::string& path, ABObjectID server, const std::string& item, bool overwrite);
    // The record the query {"rfPath", "tag"} names: its server, remote folder
    // and overwrite flag. With notMatching, the records that do not match
    // are gathered there instead, and nothing is answered.
    std::optional<ABObjectID> ABIdForDroplet(const Value& query, std::string* item, bool* overwrite,
                                             Value::Array* notMatching = nullptr);

    // IDroplets
    int HasNewDrop() override;
    void SharedDataReceiver() override;
    void SaveTarvoLocation() override;

    Value DraggedDropletItems();
    void ClearDropInfo();
    // Queues the upload of the dropped files, or opens the folder.
    void StartTasks(const Value& drop);

    std::string FilePath(const char* name) const;
    // The launcher's text at path made from the template's text; empty when
    // the template lacks the marker.
    std::string DropletText(const std::string& templateText, const std::string& path,
                            const std::string& tag) const;
    // The value of key in the [Desktop Entry] group of a launcher's text.
    static std::string DesktopEntryValue(const std::string& text, const std::string& key);

private:
    Value Read(const char* name) const;
    bool Write(const char* name, const Value& value) const;
    double Now() const;

    Options iOptions;
};
