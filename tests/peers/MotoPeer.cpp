/*
 * Runs a moto_server process as a local AWS peer and sends it requests signed by libcurl. Start
 * launches the server on a free port, waits until it answers and, when authentication is wanted,
 * creates a user, a policy and an access key through Iam. Request then signs with that key's
 * identifier, so it needs a successful Start first. Both go through Signed, and Stop ends the
 * process.
 */
#include "MotoPeer.h"

#include <curl/curl.h>

namespace tarvo::test {

namespace {

// libcurl may call this several times for one reply, so it appends. Returning anything other than
// the full size would make the transfer fail.
size_t Collect(char* data, size_t size, size_t count, void* out)
{
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// Gives the text between the first opening mark and the next closing one, or an empty string when
// either is missing: "<a>x</a>" with "<a>" and "</a>" gives "x".
std::string Between(const std::string& text, const std::string& open, const std::string& close)
{
    size_t start = text.find(open);
    if (start == std::string::npos) return {};
    start += open.size();
    size_t end = text.find(close, start);
    return end == std::string::npos ? std::string() : text.substr(start, end - start);
}

// One request signed by libcurl; the IAM calls of the set-up use a made-up
// key, which moto accepts for its first few requests.
long Signed(const std::string& url, const std::string& method, const std::string& service,
            const std::string& key, const std::string& secret, const std::string& form, std::string* body)
{
    CURL* curl = curl_easy_init();
    if (!curl) return 0;
    std::string reply;
    // The last field is the service the signature is made for, such as "aws:amz:us-east-1:iam".
    std::string signing = "aws:amz:us-east-1:" + service;
    // The payload is declared unsigned, so the signature does not cover the body's hash.
    curl_slist* headers = curl_slist_append(nullptr, "x-amz-content-sha256: UNSIGNED-PAYLOAD");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, signing.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, key.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, secret.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A form makes the request a POST whatever the method says. HEAD needs its own option, since
    // otherwise libcurl would wait for a body that never comes.
    if (!form.empty())
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
    else if (method == "HEAD")
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else if (method != "GET")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    // Stays 0 when the transfer fails, so callers can tell "no reply" from any HTTP status.
    long code = 0;
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    // libcurl uses the list without copying it, so it is freed only after the transfer.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    if (body) *body = reply;
    return code;
}

} // namespace

MotoPeer::~MotoPeer()
{
    Stop();
}

void MotoPeer::Stop()
{
    // Resetting the pid makes a second call harmless; Start calls this before each attempt and the
    // destructor calls it again.
    if (pid_ > 0) StopProcess(pid_, 3000);
    pid_ = -1;
}

std::string MotoPeer::Iam(const std::string& form)
{
    std::string body;
    // The status is dropped: callers that care look for the expected element in the returned body.
    Signed(Endpoint() + "/", "POST", "iam", "AKIDSETUPEXAMPLE", "setup", form + "&Version=2010-05-08", &body);
    return body;
}

bool MotoPeer::Start(bool authenticate)
{
    std::string moto = FindProgram("moto_server");
    if (moto.empty()) {
        error_ = "moto_server is not installed";
        return false;
    }
    // Another process can take the port between the check and the server's
    // bind: the server then ends at once, and starts again on another port.
    bool up = false;
    for (int attempt = 0; attempt < kPeerStartAttempts && !up; ++attempt) {
        Stop();
        port_ = FreePort();
        // Three unsigned actions: the user, its policy and its key.
        std::vector<std::string> argv = {"/usr/bin/env", moto, "-H",
                                         "127.0.0.1",    "-p", std::to_string(port_)};
        // The setting goes right after /usr/bin/env, which puts it in the server's environment and
        // then runs the next argument, moto.
        if (authenticate) argv.insert(argv.begin() + 1, "INITIAL_NO_AUTH_ACTION_COUNT=3");
        pid_ = SpawnProgram(argv, dir_.File("moto.log"));
        up = pid_ > 0 &&
             WaitUntil(
                 [this] {
                     std::string body;
                     // A dead process ends the wait at once instead of using up the 30 seconds. As
                     // the wait can therefore succeed without a server, the process is checked
                     // once more afterwards.
                     return !ProcessAlive(pid_) ||
                            Signed(Endpoint() + "/moto-api/", "GET", "s3", "-", "-", "", &body) == 200;
                 },
                 30000) &&
             ProcessAlive(pid_);
    }
    if (!up) {
        error_ = "moto_server did not start: " + ReadTextFile(dir_.File("moto.log"));
        return false;
    }
    // Without authentication no user is made, and the requests carry these fixed values.
    if (!authenticate) {
        keyId_ = "AKIDUNCHECKED";
        secret_ = "unchecked";
        return true;
    }
    // The order matters: the policy and the key both name this user. These three calls also use up
    // the count of three given to the server, so another call here would need a higher count.
    Iam("Action=CreateUser&UserName=tarvo");
    // The policy is percent-encoded because the form is sent as it stands; it allows every action
    // on every resource.
    Iam("Action=PutUserPolicy&UserName=tarvo&PolicyName=all&PolicyDocument="
        "%7B%22Version%22%3A%222012-10-17%22%2C%22Statement%22%3A%5B%7B%22Effect%22%3A%22Allow%22%2C"
        "%22Action%22%3A%22*%22%2C%22Resource%22%3A%22*%22%7D%5D%7D");
    std::string key = Iam("Action=CreateAccessKey&UserName=tarvo");
    keyId_ = Between(key, "<AccessKeyId>", "</AccessKeyId>");
    secret_ = Between(key, "<SecretAccessKey>", "</SecretAccessKey>");
    // A failed call shows up here, as a reply without the two elements leaves these strings empty.
    if (keyId_.empty() || secret_.empty()) {
        error_ = "moto did not make an access key: " + key;
        return false;
    }
    return true;
}

// The secret comes from the caller, not from secret_, so a request can pair the real key
// identifier with a different secret. The form is empty, so the method decides the kind of
// request.
long MotoPeer::Request(const std::string& method, const std::string& path, const std::string& secret,
                       std::string* body) const
{
    return Signed(Endpoint() + path, method, "s3", keyId_, secret, "", body);
}

} // namespace tarvo::test
