// Registered defaults over QSettings.
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QSettings>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace platform {

namespace {

// Implements the settings store and the conversions behind its typed reads. Each read and write of
// a store holds that store's mutex. The shared store sits behind a separate lock and is replaced,
// not altered, by setStandardUserDefaultsFile. Reads go through valueLocked, which prefers the
// QSettings value and retypes text read back from the INI file to the type of the registered
// default. The typed getters then pass that result through IntegerValue, BoolValue or DoubleValue.
std::mutex g_standardLock;
std::unique_ptr<UserDefaults> g_standard;

// An empty organisation or application name is replaced, so QSettings still gets a non-empty file
// name.
QString NameOr(const QString& name) { return name.isEmpty() ? QStringLiteral("loopsmith") : name; }

// Values at or beyond ±2^63 saturate, because casting them would be undefined. For example, 1e19
// gives INT64_MAX, -3.9 gives -3 and NaN gives 0.
int64_t ClampToInt64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);  // truncates toward zero
}

// The number at the start of the text (after blanks), 0 when there is none.
double LeadingNumber(const QString& s) {
    const QByteArray text = s.trimmed().toUtf8();
    const char* begin = text.constData();
    const char* end = begin + text.size();
    // from_chars accepts a leading minus but not a plus, so a plus is skipped by hand: "+2.5x"
    // parses as 2.5. Text with no leading number, or with an out-of-range or infinite value, gives
    // 0.
    if (begin < end && *begin == '+') ++begin;
    double d = 0.0;
    const auto res = std::from_chars(begin, end, d);
    if (res.ec != std::errc() || !std::isfinite(d)) return 0.0;
    return d;
}

bool IsText(const QVariant& v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

// A missing value as 0, a boolean as 1 or 0, and text as the number at its
// start ("true" in any case as 1); nothing for other kinds of value.
std::optional<double> NumberOfTextOrBool(const QVariant& v) {
    // An invalid QVariant, as for a key that was never set, reads as 0.
    if (!v.isValid()) return 0.0;
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? 1.0 : 0.0;
    if (!IsText(v)) return std::nullopt;
    const QString s = v.toString().trimmed();
    // "True" gives 1 although it has no leading number. "yes" still gives 0 here, whereas
    // BoolValue reads it as true.
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return 1.0;
    return LeadingNumber(s);
}

}  // namespace

int64_t IntegerValue(const QVariant& v) {
    // Text, booleans and invalid values go through NumberOfTextOrBool, so "12.9" gives 12. Other
    // kinds use QVariant's own conversion and give 0 when it fails.
    if (const std::optional<double> n = NumberOfTextOrBool(v)) return ClampToInt64(*n);
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? ClampToInt64(d) : 0;
}

bool BoolValue(const QVariant& v) {
    if (!v.isValid()) return false;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    if (IsText(v)) {
        // Blanks, then an optional sign and zeros, then Y, T or a digit 1-9.
        const QString s = v.toString();
        qsizetype i = 0;
        while (i < s.size() && s[i].isSpace()) ++i;
        // For example, "-0007" reaches '7' and reads true. "0", blanks only and "0.5" (which stops
        // at '.') read false.
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
        while (i < s.size() && s[i] == u'0') ++i;
        if (i >= s.size()) return false;
        const QChar c = s[i];
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A non-text value is true when it converts to a number other than zero.
    return ok && d != 0.0;
}

double DoubleValue(const QVariant& v) {
    if (const std::optional<double> n = NumberOfTextOrBool(v)) return *n;
    bool ok = false;
    const double d = v.toDouble(&ok);
    // An infinite or NaN result reads as 0.
    return ok && std::isfinite(d) ? d : 0.0;
}

UserDefaults::UserDefaults()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             NameOr(QCoreApplication::organizationName()),
                                             NameOr(QCoreApplication::applicationName()))) {}

UserDefaults::UserDefaults(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standardUserDefaults() {
    std::lock_guard<std::mutex> guard(g_standardLock);
    // The store is created on first use under the lock, so two concurrent first calls still make
    // only one.
    if (!g_standard) g_standard = std::make_unique<UserDefaults>();
    return *g_standard;
}

void UserDefaults::setStandardUserDefaultsFile(const QString& iniPath) {
    std::lock_guard<std::mutex> guard(g_standardLock);
    // The previous shared store is destroyed here, so references taken earlier from
    // standardUserDefaults point at a destroyed store after this call.
    g_standard = std::make_unique<UserDefaults>(iniPath);
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    std::lock_guard<std::mutex> guard(m_lock);
    // insert replaces an existing key, so the later registration wins. Keys not in the map keep
    // their earlier defaults.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant UserDefaults::valueLocked(const QString& key) const {
    const QVariant registered = m_registered.value(key);
    // A key absent from the settings returns its registered default, or an invalid QVariant when
    // none was registered.
    if (!m_settings->contains(key)) return registered;
    QVariant value = m_settings->value(key);
    // The INI file keeps no types: what was written as a number or a boolean
    // comes back as text. Give it the type of its registered default.
    if (IsText(value) && registered.isValid() && !IsText(registered)) {
        switch (registered.typeId()) {
        case QMetaType::Bool:
            return QVariant(BoolValue(value));
        case QMetaType::Float:
            return QVariant(static_cast<float>(DoubleValue(value)));
        case QMetaType::Double:
            return QVariant(DoubleValue(value));
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong: {
            // Kept as a number of its own kind: 7.5 stays 7.5.
            const double d = DoubleValue(value);
            // Whole numbers below 9e18 in magnitude come back as qlonglong, anything else as
            // double. For example, "42" over an Int default gives the qlonglong 42, and "7.5"
            // gives the double 7.5.
            if (d == std::trunc(d) && std::fabs(d) < 9.0e18)
                return QVariant(static_cast<qlonglong>(d));
            return QVariant(d);
        }
        default:
            // Text over a default of any other type, such as a list, is returned as read.
            break;
        }
    }
    return value;
}

QVariant UserDefaults::objectForKey(const QString& key) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return valueLocked(key);
}

int64_t UserDefaults::integerForKey(const QString& key) const {
    return IntegerValue(objectForKey(key));
}
bool UserDefaults::boolForKey(const QString& key) const { return BoolValue(objectForKey(key)); }
float UserDefaults::floatForKey(const QString& key) const {
    return static_cast<float>(DoubleValue(objectForKey(key)));
}
double UserDefaults::doubleForKey(const QString& key) const {
    return DoubleValue(objectForKey(key));
}

void UserDefaults::setObjectForKey(const QVariant& value, const QString& key) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!value.isValid()) {
        m_settings->remove(key);  // setting nothing removes the value
        return;
    }
    m_settings->setValue(key, value);
}

void UserDefaults::setIntegerForKey(int64_t value, const QString& key) {
    setObjectForKey(QVariant(static_cast<qlonglong>(value)), key);
}
void UserDefaults::setBoolForKey(bool value, const QString& key) {
    setObjectForKey(QVariant(value), key);
}
void UserDefaults::setFloatForKey(float value, const QString& key) {
    setObjectForKey(QVariant(value), key);
}
void UserDefaults::setDoubleForKey(double value, const QString& key) {
    setObjectForKey(QVariant(value), key);
}

void UserDefaults::removeObjectForKey(const QString& key) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_settings->remove(key);
}

// sync both writes pending changes and rereads the file, and status() then reports a failure such
// as an unwritable file.
bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

}  // namespace platform
