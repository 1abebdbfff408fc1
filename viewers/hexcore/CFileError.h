#pragma once
// CFileError: why a file operation of the byte core failed: the errno value
// (ECANCELED for a cancelled operation) and a text that names the file.
#include <string>

struct CFileError {
    int code = 0;
    std::string message;

    void Set(int errorCode, const std::string& text)
    {
        code = errorCode;
        message = text;
    }
};
