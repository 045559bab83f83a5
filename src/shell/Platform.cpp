/*
 * Wraps what the program asks of the operating system: starting programs, testing for a
 * connection, downloading, trimming memory. Program starts and connection tests first consult a
 * replaceable function held in a static slot, and use the system only when that slot is empty. The
 * calculator goes through the same program start, so a replaced runner receives it too. A download
 * takes the target's name only after a complete transfer.
 */
#include "shell/Platform.h"

#include "shell/Settings.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <curl/curl.h>
#include <mutex>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumaro {

namespace {

constexpr qsizetype kMaxRunText = 1024;

// A function-local static exists from its first use, whatever the order of static initialisation;
// the reference lets setProgramRunner swap its content.
ProgramRunner& programRunner()
{
    static ProgramRunner runner;
    return runner;
}

ConnectivityCheck& connectivityCheck()
{
    static ConnectivityCheck check;
    return check;
}

bool systemRun(const QString& path, const QString& params)
{
    // The order decides: an executable file is started with params, another existing path opens in
    // its desktop application without them, a bare name is looked up in PATH, and only then is the
    // text tried as a web address.
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable())
        return QProcess::startDetached(info.absoluteFilePath(), QProcess::splitCommand(params));
    if (info.exists())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    const QString program = QStandardPaths::findExecutable(path);
    if (!program.isEmpty())
        return QProcess::startDetached(program, QProcess::splitCommand(params));
    const QUrl url(path, QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        return QDesktopServices::openUrl(url);
    return false;
}

bool systemOnline()
{
    // The backend is loaded at most once. A call made before the application object exists leaves
    // tried unset, so a later call can still load it.
    static bool tried = false;
    if (!tried && QCoreApplication::instance()) {
        tried = true;
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    if (QNetworkInformation* info = QNetworkInformation::instance()) {
        switch (info->reachability()) {
        case QNetworkInformation::Reachability::Online:
            return true;
        // Reaching only the local machine or network counts as offline; Unknown alone goes on to
        // the interface test.
        case QNetworkInformation::Reachability::Disconnected:
        case QNetworkInformation::Reachability::Local:
        case QNetworkInformation::Reachability::Site:
            return false;
        case QNetworkInformation::Reachability::Unknown:
            break;
        }
    }
    // No answer from the system: an interface that is up with a routable address will do.
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        const auto flags = i.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = i.addressEntries();
        for (const QNetworkAddressEntry& e : entries) {
            const QHostAddress a = e.ip();
            if (!a.isLoopback() && !a.isLinkLocal() && !a.isNull())
                return true;
        }
    }
    return false;
}

size_t writeToFile(char* data, size_t size, size_t count, void* file)
{
    // libcurl takes a count other than the one it passed as a write error and ends the transfer,
    // so a short write returns 0.
    const qint64 bytes = qint64(size * count);
    return static_cast<QSaveFile*>(file)->write(data, bytes) == bytes ? size * count : 0;
}

} // namespace

bool IsInternetConnected()
{
    if (const ConnectivityCheck& check = connectivityCheck())
        return check();
    return systemOnline();
}

bool DownloadFile(const QString& url, const QString& path) noexcept
{
    try {
        static std::once_flag curlReady;
        std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

        // QSaveFile writes to a temporary file and renames it on commit, so a failed download
        // leaves an existing file at path as it was.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        CURL* curl = curl_easy_init();
        if (!curl)
            return false;
        const QByteArray address = url.toUtf8();
        curl_easy_setopt(curl, CURLOPT_URL, address.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp,file");
        // Redirects may lead to http or https only, although the first address may also be ftp or
        // file.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        // Without this, the body of a 404 answer would be saved as if it were the file.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        // A transfer that stalls for a minute is given up.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file);
        const CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        if (result != CURLE_OK) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    } catch (...) {
        return false;
    }
}

bool RunProgram(const QString& path, const QString& params) noexcept
{
    try {
        const QString p = path.left(kMaxRunText);
        const QString a = params.left(kMaxRunText);
        if (const ProgramRunner& runner = programRunner())
            return runner(p, a);
        return systemRun(p, a);
    } catch (...) {
        return false;
    }
}

QString WindowsDrive()
{
#if defined(Q_OS_WIN)
    wchar_t buffer[MAX_PATH + 1] = {};
    const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH + 1);
    // Keeps the drive root: C:\Windows becomes C:\. A length above MAX_PATH is the size needed,
    // not a filled buffer, so it takes the fallback.
    if (length > 0 && length <= MAX_PATH)
        return QString::fromWCharArray(buffer, int(length)).left(3);
    return QStringLiteral("C:\\");
#else
    return QDir::rootPath();
#endif
}

void TrimMemory() noexcept
{
    try {
#if defined(Q_OS_WIN)
        SetProcessWorkingSetSize(GetCurrentProcess(), SIZE_T(-1), SIZE_T(-1));
#elif defined(__GLIBC__)
        malloc_trim(0);
#endif
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    } catch (...) { }
}

bool StartCalculator() noexcept
{
    try {
        QStringList parts = QProcess::splitCommand(Settings::calculatorCommand());
        if (parts.isEmpty())
            return false;
        const QString program = parts.takeFirst();
        // RunProgram's text is split again later, so parts holding a space get their quotes back:
        // my file and -x are joined as "my file" -x.
        QStringList quoted;
        for (const QString& part : parts)
            quoted << (part.contains(QLatin1Char(' ')) ? QLatin1Char('"') + part + QLatin1Char('"') : part);
        return RunProgram(program, quoted.join(QLatin1Char(' ')));
    } catch (...) {
        return false;
    }
}

ProgramRunner setProgramRunner(ProgramRunner runner)
{
    // Hands back the former runner so that a caller can restore it; an empty one brings back the
    // system start.
    return std::exchange(programRunner(), std::move(runner));
}

ConnectivityCheck setConnectivityCheck(ConnectivityCheck check)
{
    return std::exchange(connectivityCheck(), std::move(check));
}

} // namespace lumaro
