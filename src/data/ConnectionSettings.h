#pragma once

#include <QString>
#include <QStringList>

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
    // The servers of a cluster, "host:port" each ("[::1]:3306" for an IPv6 address; the port
    // defaults to 3306), in the order they are tried. When given, they replace host, port and
    // socket: the connection goes to the first that answers, and after a server is lost to the
    // next ones in turn.
    QStringList hosts;
};

} // namespace lumaro
