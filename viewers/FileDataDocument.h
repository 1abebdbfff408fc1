#pragma once
// A hex document read from a file. It is what the document controller
// makes of any file that is not a folder or an encrypted ".enc" file.
#include "BaseDataDocument.h"

class FileDataDocument : public BaseDataDocument {
    Q_OBJECT
public:
    FileDataDocument() : BaseDataDocument(QStringLiteral("FileDataDocument")) {}

    // Reads the file; the edit mode becomes read-only when writing it needs
    // rights the user lacks, else the one stored under "DefaultEditMode".
    bool readFromURL(const QString& path, QString* error) override;

    // Whether a path opens as a hex document.
    static bool OpensAsHexDocument(const QString& path);
    // The document controller's maker for files.
    static MyDocument* MakeDocument(const QString& path, QString* error);
};
