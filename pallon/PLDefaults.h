// The framework's view of the user defaults: typed values with registered
// defaults. The host installs a store over its own preferences; without
// one, an in-memory store serves (tests use one of their own).
#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <mutex>

#include "PallonExport.h"

class PALLON_EXPORT PLDefaults {
public:
    virtual ~PLDefaults();
    virtual bool Bool(const QString& key) const = 0;
    virtual void SetBool(const QString& key, bool value) = 0;
    virtual qint64 Integer(const QString& key) const = 0;
    virtual void SetInteger(const QString& key, qint64 value) = 0;
    virtual QString String(const QString& key) const = 0;
    virtual void SetString(const QString& key, const QString& value) = 0;
    // Values a key answers until something is stored under it.
    virtual void RegisterDefaults(const QVariantMap& defaults) = 0;

    static PLDefaults& Shared();
    // Not owned; nullptr goes back to the built-in in-memory store.
    static void SetShared(PLDefaults* store);
};

class PALLON_EXPORT PLMemoryDefaults : public PLDefaults {
public:
    bool Bool(const QString& key) const override { return Value(key).toBool(); }
    void SetBool(const QString& key, bool value) override { Store(key, value); }
    qint64 Integer(const QString& key) const override { return Value(key).toLongLong(); }
    void SetInteger(const QString& key, qint64 value) override { Store(key, value); }
    QString String(const QString& key) const override { return Value(key).toString(); }
    void SetString(const QString& key, const QString& value) override { Store(key, value); }
    void RegisterDefaults(const QVariantMap& defaults) override;

private:
    QVariant Value(const QString& key) const;
    void Store(const QString& key, const QVariant& value);

    mutable std::mutex iMutex;
    QHash<QString, QVariant> iStored;
    QHash<QString, QVariant> iRegistered;
};
