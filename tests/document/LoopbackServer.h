#pragma once
// A real server on loopback for the document tests that run over both FTP
// (vsftpd) and SFTP (sshd), with the record that connects to it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CServerInfo.h"
#include "EServerProtocol.h"
#include "PString.h"
#include "FtpPeer.h"
#include "SshPeer.h"

struct LoopbackServer {
    std::unique_ptr<tarvo::test::FtpPeer> ftp;
    std::unique_ptr<tarvo::test::SshPeer> ssh;
    std::string root;
    CServerInfo server;

    // Starts sshd (sftp) or vsftpd and fills server. Skips the test when the
    // peer is not installed; a peer that does not start fails it. The caller
    // returns when IsSkipped() or HasFatalFailure().
    void Start(bool sftp)
    {
        std::string why;
        if (sftp) {
            if (!tarvo::test::SshPeer::Available(&why)) GTEST_SKIP() << why;
            ssh = std::make_unique<tarvo::test::SshPeer>();
            ASSERT_TRUE(ssh->Start()) << ssh->Error();
            root = ssh->RootDir();
            Fill(ssh->Port(), ssh->User(), ssh->Password());
            server.iProtocol = PROTOCOL_SFTP;
            server.iRemote = PStringCreateWithUTF8(root);
        } else {
            if (!tarvo::test::FtpPeer::Available(tarvo::test::FtpPeerKind::Vsftpd, &why)) GTEST_SKIP() << why;
            ftp = std::make_unique<tarvo::test::FtpPeer>(tarvo::test::FtpPeerKind::Vsftpd);
            ASSERT_TRUE(ftp->Start()) << ftp->Error();
            root = ftp->RootDir();
            Fill(ftp->Port(), ftp->User(), ftp->Password());
        }
    }

private:
    void Fill(int port, const std::string& user, const std::string& password)
    {
        server.iAddr = ("127.0.0.1:" + std::to_string(port)).c_str();
        server.iUser = user.c_str();
        server.iPass = password.c_str();
    }
};
