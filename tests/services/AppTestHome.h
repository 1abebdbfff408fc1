#pragma once
// A private home for one test (TestHome) whose folders the helpers find
// anew.
#include "../platformui/TestHome.h"
#include "NAppHelp.h"

class AppTestHome : public TestHome {
public:
    AppTestHome() { NAppHelp::ForgetCachedFolders(); }
    ~AppTestHome() { NAppHelp::ForgetCachedFolders(); }
};
