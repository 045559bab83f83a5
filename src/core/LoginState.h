#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace lumaro {

class Dataset;

// Who is working and for which branch: filled by each successful login, read by every
// window. All values are text, as the columns read as text.
struct LoginState
{
    QString userName;          // the typed login name, upper case
    QString userCode;          // cadusuario.codusur
    QString cashRegisterCode;  // codcaixa
    QString employeeCode;      // codfunc
    QString profileCode;       // perfil
    QString financialMessages; // mensagensfinanc
    QString alteraCompra, alteraJuros, estornaPedido, alteraContrato, cancelaAbastecimento, cancelaSangria,
        recebeTitPeloCaixa;
    QString branchCode; // codempresa / codfilial the user works for
    QString branchName; // Apelido, else fantasia
};

// Process-wide state shared by the main window and the feature windows.
class Session
{
public:
    static LoginState& login();

    // The main window's company and parameter rows (its qryEmpresa and qryParametros);
    // null until the main window registers them.
    static Dataset* company();
    static Dataset* parameters();
    static void setCompany(Dataset* company);
    static void setParameters(Dataset* parameters);

    // Branch whose parameter and company rows the main window reloads ("1" by default).
    static QString workingBranchCode();
    static void setWorkingBranchCode(const QString& code);

    // The clock every "now" of the program reads; tests replace it.
    static QDateTime now();
    static void setClock(std::function<QDateTime()> clock);
};

} // namespace lumaro
