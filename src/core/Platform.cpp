/*
 * Carries out the program's requests to the operating system, with Qt, libcurl or the Windows API
 * behind them. Starting programs and checking the network go first to a replaceable function and
 * fall back to the system's own way when none is set. The calculator and the remote support are
 * built on these calls and add the messages to the user. The noexcept functions turn exceptions
 * into a false result or drop them.
 */
#include "core/Platform.h"

#include "core/Prompt.h"
#include "core/Settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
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

// Counted in QString characters (UTF-16 units). RunProgram cuts before it picks a runner, so a
// replaced runner receives the cut text too.
constexpr qsizetype kMaxRunText = 1024;

// The static is built on first use, and the returned reference lets the setter exchange it in
// place. Empty means the system's way.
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

// Tries in turn an executable file, any other existing path, a program name on the search path and
// a web address; the first that fits decides the result. Parameters reach programs only: a
// document or an address is opened without them.
bool systemRun(const QString& path, const QString& params)
{
    const QFileInfo info(path);
    if (info.isFile() && info.isExecutable())
        return QProcess::startDetached(info.absoluteFilePath(), QProcess::splitCommand(params));
    if (info.exists())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    const QString program = QStandardPaths::findExecutable(path);
    if (!program.isEmpty())
        return QProcess::startDetached(program, QProcess::splitCommand(params));
    const QUrl url(path, QUrl::StrictMode);
    // Text without a scheme, or with one other than http or https, is refused instead of being
    // passed to the desktop.
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        return QDesktopServices::openUrl(url);
    return false;
}

bool systemOnline()
{
    static bool tried = false;
    // The backend is loaded at most once, and not before the application object exists: a call
    // made too early leaves `tried` false, so a later one still loads it.
    if (!tried && QCoreApplication::instance()) {
        tried = true;
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    if (QNetworkInformation* info = QNetworkInformation::instance()) {
        switch (info->reachability()) {
        case QNetworkInformation::Reachability::Online:
            return true;
        case QNetworkInformation::Reachability::Disconnected:
        // A network that does not reach beyond the machine or the site counts as offline. Only
        // Unknown, or no backend at all, goes on to the interfaces below.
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
            // A link-local address is one a machine can give itself when no network answered, so
            // it proves nothing. A private address handed out by a router does count.
            if (!a.isLoopback() && !a.isLinkLocal() && !a.isNull())
                return true;
        }
    }
    return false;
}

// libcurl's write callback: returning anything but the size it was given makes the transfer fail,
// so a full disk ends in DownloadFile's error branch.
size_t writeToFile(char* data, size_t size, size_t count, void* file)
{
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

        // The bytes go to a temporary file that takes the target's place only in commit(), which
        // is how an existing file survives a failed transfer.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        CURL* curl = curl_easy_init();
        if (!curl)
            return false;
        const QByteArray address = url.toUtf8();
        curl_easy_setopt(curl, CURLOPT_URL, address.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp,file");
        // The first address may be ftp or file, but a redirect may lead only to http or https, so
        // a server cannot turn the download into a read of a local file.
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        // Without this, the error page of a 404 would be saved as the downloaded file and reported
        // as a success.
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        // Keeps libcurl from using signals for its timeouts, which matters in a program with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        // A transfer that stalls for a minute is given up.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Less than 1 byte per second for 60 seconds ends it. The total time has no limit, so a
        // slow download that keeps moving runs on.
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
    // The call returns 0 on failure and the needed size when the buffer is too small; both cases
    // take the fixed answer below.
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
        // Handlers run inside this call, so a caller must expect its windows and data to have
        // changed when it returns.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    } catch (...) { }
}

bool StartCalculator() noexcept
{
    QString command;
    bool started = false;
    try {
        command = Settings::calculatorCommand().trimmed();
        QStringList parts = QProcess::splitCommand(command);
        if (!parts.isEmpty()) {
            const QString program = parts.takeFirst();
            QStringList quoted;
            // Splitting took the quotes away and RunProgram splits again: for calc "my file" the
            // part my file gets its quotes back here, or it would arrive as two parameters.
            for (const QString& part : parts)
                quoted << (part.contains(QLatin1Char(' ')) ? QLatin1Char('"') + part + QLatin1Char('"') : part);
            // From here on the warning names the program alone; if splitting gave nothing, it
            // shows the whole setting.
            command = program;
            started = RunProgram(program, quoted.join(QLatin1Char(' ')));
        }
    } catch (...) {
        started = false;
    }
    if (!started) {
        // A second try, because the box itself may throw and an exception leaving a noexcept
        // function would end the program.
        try {
            Prompt::message(QStringLiteral("Atenção"),
                QStringLiteral("Não foi possível abrir a calculadora (\"%1\"). Verifique a configuração "
                               "tools/calculator.")
                    .arg(command),
                Prompt::Icon::Warning);
        } catch (...) { }
    }
    return started;
}

QString remoteSupportFolder()
{
    return QDir(Settings::workFolder()).filePath(QStringLiteral("ATUALIZACAO"));
}

QString remoteSupportFile()
{
    return QDir(remoteSupportFolder()).filePath(QStringLiteral("AA_v3.exe"));
}

void startRemoteSupport()
{
    const QString title = QStringLiteral("Atenção");
    const QString folder = remoteSupportFolder();
    const QString file = remoteSupportFile();
    QDir().mkpath(folder);

    // A file already in the folder skips the question and the download, but not the checksum
    // below.
    if (!QFileInfo::exists(file)) {
        if (!Prompt::question(title, QStringLiteral("Deseja baixar o programa Ammy Admin?")))
            return;
        const QString site = Settings::remoteSupportSite();
        const QString url = site + Settings::remoteSupportPath();
        if (site.isEmpty()) {
            Prompt::message(title, QStringLiteral("O endereço de download do Ammy Admin não está configurado."),
                Prompt::Icon::Information);
            return;
        }
        if (IsInternetConnected()) {
            QFile::remove(file);
            if (DownloadFile(url, file)) {
                Prompt::message(title,
                    QStringLiteral("Versão baixada com sucesso.") + QStringLiteral("\n\n") + QStringLiteral("Na pasta:")
                        + QStringLiteral("\n") + QDir::toNativeSeparators(folder + QLatin1Char('/')),
                    Prompt::Icon::Information);
            }
        } else {
            Prompt::message(title, QStringLiteral("Não há conectividade com a internet"), Prompt::Icon::Information);
        }
    }

    // Still no file after an offline check or a failed download: there is nothing to start.
    if (!QFileInfo::exists(file))
        return;
    // A downloaded program runs only when it is exactly the one the office approved.
    const QString expected = Settings::remoteSupportSha256();
    if (expected.isEmpty()) {
        Prompt::message(title,
            QStringLiteral("O Ammy Admin não foi executado: a soma de verificação (SHA-256) do programa "
                           "não está configurada."),
            Prompt::Icon::Warning);
        return;
    }
    QFile program(file);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // toHex() gives 64 lower-case digits and the comparison is exact, so the setting must arrive
    // in lower case. A file that cannot be opened or read to its end is treated like a mismatch.
    if (!program.open(QIODevice::ReadOnly) || !hash.addData(&program)
        || QString::fromLatin1(hash.result().toHex()) != expected) {
        Prompt::message(title,
            QStringLiteral("O Ammy Admin não foi executado: o arquivo da pasta não confere com a soma de "
                           "verificação (SHA-256) configurada."),
            Prompt::Icon::Warning);
        return;
    }
    program.close();
    RunProgram(file);
}

ProgramRunner setProgramRunner(ProgramRunner runner)
{
    return std::exchange(programRunner(), std::move(runner));
}

ConnectivityCheck setConnectivityCheck(ConnectivityCheck check)
{
    return std::exchange(connectivityCheck(), std::move(check));
}

} // namespace lumaro
