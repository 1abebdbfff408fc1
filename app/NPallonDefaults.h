// The comparison framework's defaults, kept in the program's own user
// defaults, so that its options are the preferences of the program.
#pragma once

#include "PLDefaults.h"

class NPallonDefaults : public PLDefaults {
public:
    bool Bool(const QString& key) const override;
    void SetBool(const QString& key, bool value) override;
    qint64 Integer(const QString& key) const override;
    void SetInteger(const QString& key, qint64 value) override;
    QString String(const QString& key) const override;
    void SetString(const QString& key, const QString& value) override;
    void RegisterDefaults(const QVariantMap& defaults) override;

    // Makes the program's store the framework's for the life of the process.
    static void Install();
};
