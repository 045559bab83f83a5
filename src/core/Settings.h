#pragma once

#include "br/CnpjLookup.h"
#include "data/ConnectionSettings.h"

#include <QString>
#include <QStringList>

namespace lumaro {

// Where the program finds its server, its secrets and its folders.
// One INI file; LUMARO_CONFIG names it, otherwise the user's configuration folder holds it.
// Every value has a default equal to the office's fixed installation; secrets are read
// from here only and are never logged or shown.
class Settings
{
public:
    static QString configPath();

    static ConnectionSettings connection();
    static void saveConnection(const ConnectionSettings& settings);

    // The four-digit key used wherever user passwords are encrypted or compared.
    static QString passwordKey();

    // The office's work folder ("c:\bkp" on the first installations): marker files, exported PDFs.
    static QString workFolder();

    // The calculator F3 starts: a command line ("galculator", "calc.exe" on Windows).
    static QString calculatorCommand();
    // The maker's web site the remote-support tool is downloaded from ("https://www.exemplo.com.br");
    // the tool itself is at remoteSupportPath() on it.
    static QString remoteSupportSite();
    static QString remoteSupportPath() { return QStringLiteral("/sistema/AA_v3.exe"); }
    static QString remoteSupportSha256();

    static CnpjLookupSettings cnpjLookup();

    static QString value(const QString& key, const QString& fallback = {});
    static void setValue(const QString& key, const QString& value);
};

} // namespace lumaro
