#pragma once

#include <QString>

namespace lumaro {

// Where the database is and who connects (the settings file fills it; see core/Settings.h).
struct ConnectionSettings
{
    QString host = QStringLiteral("localhost");
    int port = 3306;
    QString database = QStringLiteral("beleza");
    QString user = QStringLiteral("root");
    QString password;
    QString socket; // optional local socket; when set it is used instead of host and port
};

} // namespace lumaro
