#pragma once

#include "br/CnpjLookup.h"
#include "widgets/TfrmModelo.h"

#include <QImage>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumaro {

class TfrmCadastroFornecedores;

// "CONSULTA CNPJ": fills the supplier being entered or edited in the supplier register from a
// public company-data service (br::CnpjLookup, services and addresses from the settings). Opens
// with the register's CNPJ; "Consultar" asks the services on a worker thread (the window keeps
// painting, a busy cursor shows, nothing can be pressed until the answer or the time limit). On
// success the name, trade name, address, CEP (with its point: 12.345-678), district, city and
// state go into the register's record copy, the municipality of that name and state gives
// "Cód. Municipio:" when the table has it, a message says which service answered and how old its
// data are, and the dialog closes. A failure is shown in the error box and the dialog stays open
// with nothing written. The captcha controls ("Digite o Captcha", "Atualizar Captcha") stay
// hidden: none of the services asks a captcha; a service that does shows them (setCaptcha).
class TfrmFornecConsultaCNPJ : public TfrmModelo
{
    Q_OBJECT
public:
    explicit TfrmFornecConsultaCNPJ(TfrmCadastroFornecedores& suppliers, QWidget* parent = nullptr);

    QLineEdit* cnpjBox() const { return edtCnpj; }
    bool isBusy() const { return m_busy; }

    // Client size at opening.
    static constexpr int designWidth = 639;
    static constexpr int designHeight = 258;

    // "Consultar": asks the services and, when one answers, fills the supplier and closes. With
    // the captcha shown, its text must be typed first.
    void query();

    // Shows the captcha picture and its box; "Atualizar Captcha" asks `refresh` for a new picture.
    void setCaptcha(const QImage& picture, std::function<QImage()> refresh);
    bool showsCaptcha() const;
    QString captchaText() const;

    // "12345-678" as the register stores a CEP, "12.345-678"; any other text as it is.
    static QString storedCep(const QString& cep);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void bindActions();
    void setBusy(bool busy);
    void fillSupplier(const br::CompanyData& data);

    TfrmCadastroFornecedores& m_suppliers;
    QPushButton* btnSair = nullptr;
    QLineEdit* edtCnpj = nullptr;
    QPushButton* btnConsultar = nullptr;
    QCheckBox* chkRemoverEspacos = nullptr;
    QLabel* lblServicos = nullptr;
    QLabel* imgCaptcha = nullptr;
    QLabel* lblCaptcha = nullptr;
    QLineEdit* edtCaptcha = nullptr;
    QPushButton* lnkAtualizarCaptcha = nullptr;
    std::function<QImage()> m_refreshCaptcha;
    bool m_busy = false;
};

} // namespace lumaro
