#pragma once
// MotoPeer: an S3 service on 127.0.0.1 for the tests (moto_server), with
// request authentication on: at start the peer creates an IAM user with an
// allow-all policy and an access key, after which every request must carry a
// valid version-4 signature of that key.
//
//     tarvo::test::MotoPeer moto;
//     ASSERT_TRUE(moto.Start()) << moto.Error();
//     // moto.Endpoint() == "http://127.0.0.1:<port>", moto.KeyId(), moto.Secret()
#include <sys/types.h>

#include <string>

#include "PeerUtil.h"

namespace tarvo::test {

class MotoPeer {
public:
    MotoPeer() = default;
    ~MotoPeer();
    MotoPeer(const MotoPeer&) = delete;
    MotoPeer& operator=(const MotoPeer&) = delete;

    // False (with Error()) when moto_server is missing or did not come up.
    // Without authentication moto takes any signature: for what its checks
    // cannot verify (query-signed links, access-list uploads, keys with ":").
    bool Start(bool authenticate = true);
    void Stop();

    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    const std::string& KeyId() const { return keyId_; }
    const std::string& Secret() const { return secret_; }
    const std::string& Error() const { return error_; }
    bool Available() const { return !FindProgram("moto_server").empty(); }

    // One signed request with curl's own signing (for checks beside the client).
    // Returns the HTTP code, 0 on a transport failure; body receives the reply.
    long Request(const std::string& method, const std::string& path, const std::string& secret,
                 std::string* body = nullptr) const;

private:
    std::string Iam(const std::string& form);

    TempDir dir_{"tarvo-moto"};
    pid_t pid_ = -1;
    int port_ = 0;
    std::string keyId_;
    std::string secret_;
    std::string error_;
};

} // namespace tarvo::test
