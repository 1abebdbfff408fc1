#pragma once
// NScriptCommands: what scripts and droplets ask of the running program:
// upload files to a server, open a window on a server, download files from
// a server, the command set's version; and the addresses of location files.
// A server is named by a droplet index name ("index"), a URL ("host"), an
// address-book bookmark ("Bookmarks") or raw arguments ("Elements"). An
// upload or download opens a new window and leaves its work in the new
// pane's pending request, which the document runs after the login.
//
//     NScriptCommands scripts(options);
//     scripts.DropletHandler({{"Bookmarks", "Work"}, {"Elements", files}});
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <string>

#include "CServerInfo.h"

class NDocumentPane;
class NNewAddrBook;

class NScriptCommands {
public:
    struct Options {
        std::function<NNewAddrBook*()> book;
        // Chooses or makes the window and pane and connects it (the pane's
        // document side, or none).
        std::function<NDocumentPane*(const CServerInfo& server, const QString& favor, bool folder,
                                     bool createNew)>
            connect;
        // Runs the work later (a retry of an upload, after 5 s).
        std::function<void(std::function<void()>)> later;
        std::function<std::string()> anonPass;
        std::string indexFolder; // the droplet index's folder; empty: the data folder
        std::function<void(const std::string&)> log;
        // The answer to the waiting caller (1 no connection, 2 failed, 3 done).
        std::function<void(uint16_t)> reply;
    };
    inline static constexpr int kMaxUploadTries = 12;
    inline static constexpr const char* kNoValue = "_zemb_noval_";

    explicit NScriptCommands(Options options);

    // -1 without arguments; 0 by index; 1 by URL; 2 by bookmark; 3 raw arguments.
    static int AnalizeRecivedCommand(const QVariantMap* arguments);

    void DropletHandler(const QVariantMap& arguments);
    void DropletBrowseHandler(const QVariantMap& arguments);
    void DownloadHandler(const QVariantMap& arguments);
    static QString DropletVersionHandler();

    bool ReadSrvInfoAndUpload(const QString& name, const QString& folder, const QStringList* files,
                              bool byIndex, bool upload);
    // {"1": name, "2": folder, "3": files, "4": byIndex, "5": upload, "tries": n}.
    void UploadSelector(const QVariantMap& selector);
    bool ReadSrvInfoAndDownload(const QString& name, const QString& folder, const QStringList& files);
    bool DecomposeURLAndUpload(const QString& url, const QString& folder, bool upload);
    bool DecomposeURLAndDownload(const QString& url, const QString& folder, const QStringList& files);
    bool DecomposeArgsAndUpload(const QStringList& elements);
    // The address of a location file (a desktop entry of Type=Link, or an
    // InternetShortcut ".url" file) connects a window. True when it names a
    // file (nothing is opened), false for a folder (connected) or no address.
    bool ReadURLFromResAndConnect(const std::string& path);
    // A saved connection file: no record is read from it here.
    bool ReadSrvInfoAndDownload(const std::string& path);

    // The record of a script URL (host as name and address, its port, user or
    // "anonymous" with anonPass, password; empty for a named user without one).
    static std::optional<CServerInfo> ServerOfScriptURL(const QString& url, const std::string& anonPass,
                                                        std::string* path = nullptr);
    // The record of raw arguments: protocol word ("FTP", "SFTP", "SSL"; a
    // trailing "p" asks for passive mode), URL, user, password, folder.
    // None for fewer than five entries or an unknown protocol word.
    static std::optional<CServerInfo>
    ServerOfRawArgs(const QStringList& elements, const std::string& anonPass, std::string* folder = nullptr);
    // The URL a location file holds (at most 999 bytes), or none.
    static std::optional<std::string> LocationFileURL(const std::string& path);

private:
    bool UploadTry(const QString& name, const QString& folder, const QStringList* files, bool byIndex,
                   bool upload, int tries);
    std::optional<CServerInfo> LoadBookmark(const QString& name);
    std::optional<CServerInfo> LoadIndex(const QString& name);
    NDocumentPane* Connect(const CServerInfo& server, const QString& favor, bool folder, bool createNew);
    // Connects a new window to the server and leaves it the files to fetch
    // into folder after the login.
    bool ConnectAndDownload(CServerInfo& server, const QString& folder, const QStringList& files);
    void Log(const std::string& text) const;
    // A transfer names no server: its waiting caller is told at once.
    void NoServer() const;
    std::string AnonPass() const;

    Options iOptions;
};
