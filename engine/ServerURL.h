#pragma once
// Splitting of a server address (a host field, a URL handed to the program,
// a command-line argument) into protocol, host, port, user, password and path.
#include "XString.h"

#include <cstdint>
#include <string>

// Every output is optional (null). protocol is in and out: 0 FTP, 1 SFTP.
// Without a "ftp://" or "sftp://" prefix the text is read with the prefix of
// the incoming protocol. A text that is not a valid URL is split by
// SplitServerAddress. False when text is null, the URL names no host
// ("ftp:///pub") or any part of it holds an escaped NUL ("%00").
bool DecomposeServerUrl(const char* text, XString* host, uint8_t* protocol, XString* user, XString* password,
                        XString* path, XString* port);

// The fallback splitter: [ftp:// | sftp://][user[:password]@]host[:port][/path].
// Host, user and path are percent-decoded; password and port are kept as
// they stand. The protocol becomes 1 for a "sftp://" text, else 0.
void SplitServerAddress(const char* text, XString* host, uint8_t* protocol, XString* user, XString* password,
                        XString* path, XString* port);

// The address as others may see it: the same address rebuilt from its parsed
// parts (scheme, host, port, path, query, fragment) without its user
// information. A text without a scheme is read as an FTP address, as the
// connection reads it. A text that holds an '@' and cannot be read as a URL
// loses everything up to its last '@' after the scheme, so that no part of
// what may be a password stays.
std::string AddressWithoutUserInfo(const std::string& text);
