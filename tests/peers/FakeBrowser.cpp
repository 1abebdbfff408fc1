/*
 * Plays the user's browser during a sign-in: the constructor installs Open() as the browser
 * opener, which records each address and, unless the mode is Abandon, fetches it on a new thread.
 * iLock guards the members, while a visit works on its own copy of the address. The destructor
 * removes the opener before joining the threads, so no visit starts afterwards.
 */
#include "FakeBrowser.h"

#include <curl/curl.h>

#include "cloud/COAuthSignIn.h"

namespace tarvo::test {

namespace {

size_t Ignore(char*, size_t size, size_t count, void*)
{
    // Any other count would make curl abort the transfer with a write error.
    return size * count;
}

} // namespace

FakeBrowser::FakeBrowser(Mode mode) : iMode(mode)
{
    SetBrowserOpener([this](const std::string& url) { return Open(url); });
}

FakeBrowser::~FakeBrowser()
{
    SetBrowserOpener({});
    Join();
}

void FakeBrowser::SetMode(Mode mode)
{
    std::lock_guard<std::mutex> hold(iLock);
    iMode = mode;
}

void FakeBrowser::SetRewrite(std::function<std::string(const std::string&)> rewrite)
{
    std::lock_guard<std::mutex> hold(iLock);
    iRewrite = std::move(rewrite);
}

std::vector<std::string> FakeBrowser::Opened() const
{
    std::lock_guard<std::mutex> hold(iLock);
    return iOpened;
}

void FakeBrowser::Join()
{
    std::vector<std::thread> visits;
    {
        std::lock_guard<std::mutex> hold(iLock);
        visits.swap(iVisits);
    }
    for (auto& visit : visits)
        visit.join();
}

bool FakeBrowser::Open(const std::string& url)
{
    std::lock_guard<std::mutex> hold(iLock);
    iOpened.push_back(url);
    if (iMode == Mode::Abandon) return true;
    // The rewrite runs with iLock held, so it must not call back into this object.
    const std::string target = iRewrite ? iRewrite(url) : url;
    iVisits.emplace_back([target] { Visit(target); });
    return true;
}

void FakeBrowser::Visit(const std::string& first)
{
    std::string url = first;
    // Redirects are followed by hand, so that none leads beyond loopback.
    for (int hop = 0; hop < 4 && url.rfind("http://127.0.0.1:", 0) == 0; ++hop) {
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Ignore);
        char* next = nullptr;
        // Cleared first, so that a failure or an answer without a redirect ends the loop.
        url.clear();
        // The redirect address belongs to the curl handle and is copied into url before the
        // cleanup frees it.
        if (curl_easy_perform(curl) == CURLE_OK &&
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next) == CURLE_OK && next != nullptr)
            url = next;
        curl_easy_cleanup(curl);
    }
}

} // namespace tarvo::test
