#pragma once
// A small editor program of the tests and its desktop entries, in a folder
// of their own: "editor.sh MODE LOG FILE" (through an entry) or
// "editor.sh FILE" (by path: a local edit). Each start is logged; "saves"
// saves twice within a second, once more by rename, then quits; "handover"
// saves and quits at once.
#include <string>

#include "PeerUtil.h"

class TestEditor {
public:
    TestEditor()
    {
        tarvo::test::WriteTextFile(iDir.File("editor.sh"), kScript, 0755);
        for (const char* mode : {"saves", "handover"})
            tarvo::test::WriteTextFile(Entry(mode),
                                       std::string("[Desktop Entry]\nType=Application\nName=Test "
                                                   "Editor\nExec=") +
                                           Program() + " " + mode + " " + iDir.File("log") + " %f\n");
    }
    std::string Entry(const std::string& mode) const { return iDir.File(mode + ".desktop"); }
    std::string Program() const { return iDir.File("editor.sh"); }
    std::string Log() const { return tarvo::test::ReadTextFile(iDir.File("log")); }

private:
    static constexpr const char* kScript = R"(#!/bin/sh
if [ $# -eq 1 ]; then printf 'local edit\n' >> "$1"; exit 0; fi
mode=$1; log=$2; f=$3
echo "$mode $f" >> "$log"
case "$mode" in
saves)
  sleep 0.2; printf 'line one\n' >> "$f"; sleep 0.3; printf 'line two\n' >> "$f"
  sleep 2.5; cp "$f" "$f.new"; printf 'by rename\n' >> "$f.new"; mv "$f.new" "$f"
  sleep 2.5 ;;
handover) printf 'handed\n' >> "$f" ;;
esac
)";
    tarvo::test::TempDir iDir{"tarvo-test-editor"};
};
