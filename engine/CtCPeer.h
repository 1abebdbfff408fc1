#pragma once
// The account that marks a record as another copy's sharing server: such a
// record logs in through the peer-login sheet, over TLS only.
constexpr const char CTC_PEER_PREFIX[] = "_ctc_";
