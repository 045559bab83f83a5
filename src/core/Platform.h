#pragma once

#include <QString>
#include <functional>

namespace lumaro {

// What the program asks of the operating system: the network state, a download, starting
// a program or opening a document, the system drive, giving memory back; and the two
// commands built on them that every window offers, the calculator (F3) and the remote
// support (F12).

// Whether the operating system reports a working network connection.
bool IsInternetConnected();

// Downloads the URL into the file. True only when the whole content arrived and the file was
// written; a failed download leaves no file behind (nor changes an existing one). Never throws.
bool DownloadFile(const QString& url, const QString& path) noexcept;

// Starts a program (with its parameters, split as a shell would) or opens a document with the
// program the desktop associates with it. Path and parameters are cut at 1024 characters each.
// Returns whether the system accepted the request; never throws.
bool RunProgram(const QString& path, const QString& params = {}) noexcept;

// The system drive: the first three characters of the Windows folder ("C:\") on Windows,
// the root of the file system elsewhere.
QString WindowsDrive();

// Gives unused heap memory back to the operating system, then lets pending window events run.
// Never throws.
void TrimMemory() noexcept;

// Starts the calculator named in the settings (tools/calculator); returns whether it started.
// When it could not be started, says so in a message box. Never throws.
bool StartCalculator() noexcept;

// The remote-support tool's folder (ATUALIZACAO under the work folder) and file in it.
QString remoteSupportFolder();
QString remoteSupportFile();

// The F12 command: offers to download the remote-support tool into its folder when it is
// missing, then starts it, but only when its SHA-256 matches the configured one
// (remoteSupport/sha256). Talks to the user through Prompt.
void startRemoteSupport();

// Replaceable for tests: what actually starts a program or opens a document, and the check of
// the network state. Each setter returns the previous function; an empty function restores
// the system's.
using ProgramRunner = std::function<bool(const QString& path, const QString& params)>;
ProgramRunner setProgramRunner(ProgramRunner runner);
using ConnectivityCheck = std::function<bool()>;
ConnectivityCheck setConnectivityCheck(ConnectivityCheck check);

} // namespace lumaro
