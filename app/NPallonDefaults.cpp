/*
 * Passes each read and write of a preference on to the shared user defaults, changing keys and
 * texts between QString and UTF-8 strings on the way. The object keeps no values of its own, so
 * both sides see the same settings. Install has to run before the framework can reach this store.
 */
#include "NPallonDefaults.h"

#include "UserDefaults.h"

using tarvo::foundation::PropertyValue;
using tarvo::foundation::UserDefaults;

namespace {
std::string Key(const QString& key)
{
    return key.toStdString();
}
} // namespace

bool NPallonDefaults::Bool(const QString& key) const
{
    return UserDefaults::Standard().Bool(Key(key));
}
void NPallonDefaults::SetBool(const QString& key, bool value)
{
    UserDefaults::Standard().SetBool(Key(key), value);
}
qint64 NPallonDefaults::Integer(const QString& key) const
{
    return UserDefaults::Standard().Integer(Key(key));
}
void NPallonDefaults::SetInteger(const QString& key, qint64 value)
{
    UserDefaults::Standard().SetInteger(Key(key), value);
}
QString NPallonDefaults::String(const QString& key) const
{
    return QString::fromStdString(UserDefaults::Standard().String(Key(key)));
}
void NPallonDefaults::SetString(const QString& key, const QString& value)
{
    UserDefaults::Standard().SetString(Key(key), value.toStdString());
}

void NPallonDefaults::RegisterDefaults(const QVariantMap& defaults)
{
    PropertyValue::Dictionary values;
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        const QVariant& v = it.value();
        // The type decides how a default is stored: true stays a Bool and "abc" a String.
        // Everything else becomes an Integer, and a value that cannot be converted becomes 0.
        if (v.typeId() == QMetaType::Bool)
            values[Key(it.key())] = PropertyValue::Bool(v.toBool());
        else if (v.typeId() == QMetaType::QString)
            values[Key(it.key())] = PropertyValue::String(v.toString().toStdString());
        else
            values[Key(it.key())] = PropertyValue::Integer(v.toLongLong());
    }
    UserDefaults::Standard().RegisterDefaults(values);
}

void NPallonDefaults::Install()
{
    // The framework gets a bare pointer, so the object must be static; a second call passes the
    // same one again.
    static NPallonDefaults store;
    PLDefaults::SetShared(&store);
}
