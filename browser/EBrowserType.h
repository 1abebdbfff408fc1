#pragma once
// The kinds of a browser pane.
enum EBrowserType : int32_t {
    BT_NONE = 0,
    BT_REMOTE = 1,      // a remote folder through the pane's client
    BT_LOCAL = 2,       // a local folder, or the mounted volumes without one
    BT_REMOTE_FIND = 3, // results of a remote find
    BT_LOCAL_FIND = 4,  // results of a local find
    BT_BATCH = 8,       // the batch-upload list
};
