#pragma once
// A transfer list: the CFileInfoList that the windows hand to a transfer
// command (GET, PUT, MOVE, SERVER_COPY, ...). Its first entry is the header,
// which describes the whole request; every further entry is one item.
//
// Header fields: iName the remote folder (downloads, server copies) or the
// remote target (uploads), iUser the source folder to change into first,
// iPath the local folder, the display name the local name of a single item, iSize the
// transfer type code below, iAttrib the header bits below.
#include <cstdint>

// ---------------------------------------------------------------- header bits
// A source folder was given: change into iUser first (downloads and the
// source of a server-to-server copy).
constexpr uint32_t WENX_LIST_SOURCE_FOLDER = 0x1;
// Move: the sources are removed after a transfer without errors.
constexpr uint32_t WENX_LIST_MOVE = 0x2;
// Several items: the target is a folder.
constexpr uint32_t WENX_LIST_SEVERAL = 0x4;
// Move lists: each item is copied beside itself under a free name on the
// server, and the item stays (the Duplicate command).
constexpr uint32_t WENX_LIST_DUPLICATE = 0x8;
// Downloads: expand the single item (a link) into its contents first.
constexpr uint32_t WENX_LIST_EXPAND = 0x20;
// Uploads: upload into the folder iName, replacing existing items without
// questions (the same bit as WENX_LIST_EXPAND).
constexpr uint32_t WENX_LIST_REPLACE_INTO = 0x20;
// Uploads: stay in the target folder afterwards.
constexpr uint32_t WENX_LIST_STAY = 0x40;
// The name is the complete target folder.
constexpr uint32_t WENX_LIST_TARGET_FOLDER = 0x100;
// Downloads: no size walk and no sizes message; a single item is taken as a
// file without trying to enter it.
constexpr uint32_t WENX_LIST_NO_SIZE_WALK = 0x400;
// Downloads: the default-action masks are not loaded.
constexpr uint32_t WENX_LIST_NO_DEFAULT_ACTION = 0x2000;

// ---------------------------------------------------------------- transfer type
// The header's iSize: the transfer type code.
constexpr uint64_t WENX_LIST_TYPE_AUTO = 1;   // text or binary by the text masks
constexpr uint64_t WENX_LIST_TYPE_BINARY = 2; // TYPE I
constexpr uint64_t WENX_LIST_TYPE_TEXT = 3;   // TYPE A
constexpr uint64_t WENX_LIST_TYPE_AUTO_2 = 5; // automatic too (another window's code)

constexpr bool IsAutomaticListType(uint64_t code)
{
    return code == WENX_LIST_TYPE_AUTO || code == WENX_LIST_TYPE_AUTO_2;
}
