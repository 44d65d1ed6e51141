// The application's settings store: values registered at start-up as
// defaults (kept in memory, never written) under values the user has set
// (persisted through QSettings). Reads fall back from the persisted value to
// the registered one; typed reads convert the way the settings were always
// read (numbers truncate to integers, "YES"/"true"/non-zero read as true,
// text is parsed from its start). Safe to use from any thread.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <mutex>

class QSettings;

namespace platform {

class UserDefaults {
public:
    // Persists in the per-user settings file of the application (named after
    // the application's organisation and name, "loopsmith" when unset).
    UserDefaults();
    // Persists in the given INI file.
    explicit UserDefaults(const QString& iniPath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The shared store. Created on first use.
    static UserDefaults& standardUserDefaults();
    // Makes the shared store persist in the given INI file from now on (tests
    // and start-up only: no other thread may be using the shared store).
    static void setStandardUserDefaultsFile(const QString& iniPath);

    // Adds to the registered defaults; a key registered again takes the new
    // value. Nothing is written.
    void registerDefaults(const QVariantMap& defaults);

    // The persisted value, else the registered one, else an invalid QVariant.
    // A persisted value read back from the file as text is given the type of
    // the registered default of its key.
    QVariant objectForKey(const QString& key) const;
    int64_t integerForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    float floatForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;

    void setObjectForKey(const QVariant& value, const QString& key);
    void setIntegerForKey(int64_t value, const QString& key);
    void setBoolForKey(bool value, const QString& key);
    void setFloatForKey(float value, const QString& key);
    void setDoubleForKey(double value, const QString& key);
    // Drops the persisted value; the registered default shows again.
    void removeObjectForKey(const QString& key);

    // Writes pending changes and picks up changes made by others. True when
    // the store could be written.
    bool synchronize();

private:
    QVariant valueLocked(const QString& key) const;

    mutable std::mutex m_lock;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_registered;
};

// Conversions used by the typed reads, exposed for the tests.
int64_t IntegerValue(const QVariant& v);
bool BoolValue(const QVariant& v);
double DoubleValue(const QVariant& v);

}  // namespace platform
