/*
 * Keeps the session in file-local variables behind static accessors. login() hands out a
 * reference, so its callers change the one shared record in place.
 */
#include "core/LoginState.h"

namespace lumaro {

namespace {
    LoginState g_login;
    // Stored as given: nothing here deletes them.
    Dataset* g_company = nullptr;
    Dataset* g_parameters = nullptr;
    QString g_workingBranch;
    std::function<QDateTime()> g_clock;
}

LoginState& Session::login()
{
    return g_login;
}

Dataset* Session::company()
{
    return g_company;
}

Dataset* Session::parameters()
{
    return g_parameters;
}

void Session::setCompany(Dataset* company)
{
    g_company = company;
}

void Session::setParameters(Dataset* parameters)
{
    g_parameters = parameters;
}

QString Session::workingBranchCode()
{
    return g_workingBranch;
}

void Session::setWorkingBranchCode(const QString& code)
{
    g_workingBranch = code;
}

QDateTime Session::now()
{
    // An empty clock means the system's local time, so setClock({}) undoes a replacement.
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

void Session::setClock(std::function<QDateTime()> clock)
{
    g_clock = std::move(clock);
}

} // namespace lumaro
