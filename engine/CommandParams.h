#pragma once
// How a command's parameter reaches a client's command cell: one table for
// the cell, which stores the parameter, and for owners that keep a copy of
// a command to hand it on later.
#include <cstdint>

enum class EParamShape {
    None,
    Text,  // one C string
    Texts, // an array of C strings
    List,  // a CFileInfoList
};
// The commands whose list must be given.
bool CommandNeedsList(int32_t command);
// texts (may be null): the number of C strings of an array.
EParamShape CommandParamShape(int32_t command, int* texts = nullptr);
