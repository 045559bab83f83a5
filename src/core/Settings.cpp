/*
 * Reads and writes the program's settings in one INI file. configPath() picks the file, open()
 * makes a fresh QSettings on it for each call, and the class holds no values of its own, so a
 * reader sees what the last writer stored. Defaults are supplied at the moment of reading and are
 * not written back. The longer readers also tidy hand-typed text: spaces, trailing slashes and
 * comma lists.
 */
#include "core/Settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace lumaro {

namespace {

    const char* const kDefaultDbPassword = "lumaro";
    const char* const kDefaultPasswordKey = "7391";

    // Returned without a copy, since QSettings cannot be copied: the object must be built in the
    // return statement itself, as a named local would not compile.
    QSettings open()
    {
        return QSettings(Settings::configPath(), QSettings::IniFormat);
    }

} // namespace

QString Settings::configPath()
{
    // A variable that is set but empty counts as not set.
    const QString env = qEnvironmentVariable("LUMARO_CONFIG");
    if (!env.isEmpty())
        return env;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(dir).filePath(QStringLiteral("lumaro/lumaro.ini"));
}

ConnectionSettings Settings::connection()
{
    QSettings s = open();
    // A fresh ConnectionSettings supplies the defaults for host, port, name and user. They apply
    // only where the key is missing: a port that is not a number reads as 0.
    ConnectionSettings c;
    c.host = s.value(QStringLiteral("database/host"), c.host).toString();
    c.port = s.value(QStringLiteral("database/port"), c.port).toInt();
    c.database = s.value(QStringLiteral("database/name"), c.database).toString();
    c.user = s.value(QStringLiteral("database/user"), c.user).toString();
    c.password = s.value(QStringLiteral("database/password"), QString::fromLatin1(kDefaultDbPassword)).toString();
    c.socket = s.value(QStringLiteral("database/socket")).toString();
    // "a:3306,b:3306": QSettings reads an unquoted list with commas as a list already.
    const QVariant hosts = s.value(QStringLiteral("database/hosts"));
    // A quoted list arrives as one string and is split here, so both spellings of "a:3306,b:3306"
    // give two entries.
    const QStringList listed = hosts.typeId() == QMetaType::QStringList ? hosts.toStringList()
                                                                         : hosts.toString().split(QLatin1Char(','));
    for (const QString& h : listed) {
        // Drops the blank entry that a missing key or a stray comma leaves, so no setting means an
        // empty list.
        if (!h.trimmed().isEmpty())
            c.hosts << h.trimmed();
    }
    return c;
}

// Leaves database/hosts as it stands in the file. The values are written out at the latest when
// the QSettings object is destroyed.
void Settings::saveConnection(const ConnectionSettings& c)
{
    QSettings s = open();
    s.setValue(QStringLiteral("database/host"), c.host);
    s.setValue(QStringLiteral("database/port"), c.port);
    s.setValue(QStringLiteral("database/name"), c.database);
    s.setValue(QStringLiteral("database/user"), c.user);
    s.setValue(QStringLiteral("database/password"), c.password);
    s.setValue(QStringLiteral("database/socket"), c.socket);
}

QString Settings::passwordKey()
{
    return open().value(QStringLiteral("security/passwordKey"), QString::fromLatin1(kDefaultPasswordKey)).toString();
}

QString Settings::workFolder()
{
#ifdef Q_OS_WIN
    const QString fallback = QStringLiteral("C:/bkp");
#else
    const QString fallback = QDir::home().filePath(QStringLiteral("bkp"));
#endif
    return open().value(QStringLiteral("paths/workFolder"), fallback).toString();
}

QString Settings::calculatorCommand()
{
#ifdef Q_OS_WIN
    const QString fallback = QStringLiteral("calc.exe");
#else
    // A small calculator from the distribution's packages (scripts/setup installs it).
    const QString fallback = QStringLiteral("galculator");
#endif
    return open().value(QStringLiteral("tools/calculator"), fallback).toString();
}

QString Settings::remoteSupportSite()
{
    QString site = open().value(QStringLiteral("remoteSupport/site")).toString().trimmed();
    // remoteSupportPath() begins with a slash, so none may remain here.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

QString Settings::remoteSupportSha256()
{
    // Lower case gives the hexadecimal digits one spelling; a missing key gives an empty string.
    return open().value(QStringLiteral("remoteSupport/sha256")).toString().trimmed().toLower();
}

CnpjLookupSettings Settings::cnpjLookup()
{
    QSettings s = open();
    CnpjLookupSettings c;
    const QString enabled = s.value(QStringLiteral("cnpjLookup/enabled")).toString().trimmed().toLower();
    // On unless switched off (an office without internet access, say).
    c.enabled = !(enabled == QLatin1String("false") || enabled == QLatin1String("0") || enabled == QLatin1String("no"));
    // Without the key the default services stay; with it they are replaced, and an empty value
    // leaves none.
    if (s.contains(QStringLiteral("cnpjLookup/services"))) {
        // "brasilapi, receitaws" in an INI file is read back as a list already.
        const QString listed = s.value(QStringLiteral("cnpjLookup/services")).toStringList().join(QLatin1Char(','));
        c.services.clear();
        // Joined and split again because a quoted "a, b" comes back as a list of one item.
        for (const QString& name : listed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!name.trimmed().isEmpty())
                c.services << name.trimmed().toLower();
        }
    }
    const auto base = [&s](const char* key, const QString& fallback) {
        QString url = s.value(QLatin1String(key), fallback).toString().trimmed();
        while (url.endsWith(QLatin1Char('/')))
            url.chop(1);
        return url;
    };
    c.brasilApi = base("cnpjLookup/brasilapi", c.brasilApi);
    c.receitaWs = base("cnpjLookup/receitaws", c.receitaWs);
    c.cnpjWs = base("cnpjLookup/cnpjws", c.cnpjWs);
    bool ok = false;
    // Read as text and parsed with a decimal point: "2.5" gives 2500 ms.
    const double seconds = s.value(QStringLiteral("cnpjLookup/timeoutSeconds")).toString().trimmed().toDouble(&ok);
    // Text that is no number, zero or a negative keeps the default. The cap comes before the
    // conversion to int, so 500 becomes 120000 ms and a huge value cannot overflow.
    if (ok && seconds > 0)
        c.timeoutMs = int(qMin(seconds, 120.0) * 1000);
    return c;
}

QString Settings::value(const QString& key, const QString& fallback)
{
    return open().value(key, fallback).toString();
}

void Settings::setValue(const QString& key, const QString& value)
{
    QSettings s = open();
    s.setValue(key, value);
}

} // namespace lumaro
