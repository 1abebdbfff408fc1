#pragma once
// Real trees in a fresh temporary folder, and a module run to its end on
// the offscreen platform.
#include <gtest/gtest.h>

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/platformui/UiTestApp.h"

#include "NItem.h"
#include "NItemList.h"
#include "PLDefaults.h"
#include "PallonModule.h"

// Noon of a fixed day, in seconds since the epoch.
constexpr int64_t kNoon = 1700006400;

class TempTree {
public:
    TempTree()
    {
        char tmpl[] = "/tmp/pallon-test-XXXXXX";
        if (mkdtemp(tmpl)) iRoot = tmpl;
    }
    ~TempTree()
    {
        if (!iRoot.empty())
            (void)system(("chmod -R u+rwx '" + iRoot + "' 2>/dev/null; rm -rf '" + iRoot + "'").c_str());
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    QString Path(const std::string& rel = {}) const
    {
        return QString::fromStdString(rel.empty() ? iRoot : iRoot + "/" + rel);
    }
    void Dir(const std::string& rel) const { (void)system(("mkdir -p '" + iRoot + "/" + rel + "'").c_str()); }
    // A file with the given bytes and modification time (seconds, nanoseconds).
    void File(const std::string& rel, const std::string& bytes, int64_t sec = kNoon, long nsec = 0) const
    {
        const std::string path = iRoot + "/" + rel;
        const auto slash = rel.rfind('/');
        if (slash != std::string::npos) Dir(rel.substr(0, slash));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
        Touch(rel, sec, nsec);
    }
    // A sparse file of `size` zero bytes.
    void Sparse(const std::string& rel, off_t size) const
    {
        const std::string path = iRoot + "/" + rel;
        const auto slash = rel.rfind('/');
        if (slash != std::string::npos) Dir(rel.substr(0, slash));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        Touch(rel, kNoon, 0);
    }
    void Touch(const std::string& rel, int64_t sec, long nsec = 0) const
    {
        const struct timespec times[2] = {{time_t(sec), nsec}, {time_t(sec), nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (iRoot + "/" + rel).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

private:
    std::string iRoot;
};

// Records what the module tells its host.
class RecordingDelegate : public NPallonDelegate {
public:
    QWidget* Window() override { return nullptr; }
    bool DarkModeQuick() override { return false; }
    void CompareThreadFinished(bool completed) override { finished.push_back(completed); }
    void UpdateTitle() override { ++titles; }
    std::vector<bool> finished;
    int titles = 0;
};

// A module with its own in-memory defaults and an alert presenter that
// records instead of showing.
struct ModuleFixture {
    ModuleFixture()
    {
        UiTestApp::Ensure();
        PLDefaults::SetShared(&defaults);
        module = std::make_unique<PallonModule>();
        module->iDelegate = &delegate;
        module->iAlertPresenter = [this](const QString& message, const QString&, bool,
                                         std::function<void(bool)> done) {
            alerts << message;
            if (done) done(suppressAlerts);
        };
        module->awakeFromNib();
    }
    ~ModuleFixture()
    {
        module.reset();
        PLDefaults::SetShared(nullptr);
    }
    // Compares the two paths to the end; false when it did not end in time.
    bool Run(const QString& left, const QString& right, int timeoutMs = 60000)
    {
        module->SetLeftPath(left, right);
        module->Compare(module->iSelectedPage);
        return UiTestApp::WaitFor([&] { return !module->Comparing(); }, timeoutMs);
    }
    // The node at a relative path below the root ("a/b"), or nullptr.
    NItem* Node(const QString& rel) const
    {
        NItem* node = module->iRootItem.get();
        for (const QString& name : rel.split(QLatin1Char('/'))) {
            NItemList* list = node ? node->Children() : nullptr;
            if (!list) return nullptr;
            node = nullptr;
            for (size_t i = 0; i < list->size(); ++i)
                if (list->at(i)->iName == name) node = list->at(i);
        }
        return node;
    }
    std::vector<QString> Names(NItem* parent) const
    {
        std::vector<QString> names;
        if (parent && parent->Children())
            for (size_t i = 0; i < parent->Children()->size(); ++i)
                names.push_back(parent->Children()->at(i)->iName);
        return names;
    }

    PLMemoryDefaults defaults;
    RecordingDelegate delegate;
    std::unique_ptr<PallonModule> module;
    QStringList alerts;
    bool suppressAlerts = false;
};
