#pragma once

#include "registers/SearchCallers.h"
#include "registers/SearchDialog.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QValidator;

namespace lumaro {

// "Procura Fornecedor": the goods entry's supplier picker. Finds a supplier by the beginning of
// its CNPJ, company name or trade name (the "Filtros" choice), counts the rows found under the
// box, and puts the chosen supplier's code into the caller's supplier-code box, then asks the
// caller to look that code up. The list opens with every supplier that has a company name.
//
// Under "CNPJ" the box takes a CNPJ through a mask, letters allowed in the first twelve
// characters; the positions not typed yet match any character, and a CNPJ stored without its
// punctuation is found as well as a formatted one.
class TfrmProcuraFornecedorNota : public SearchDialog
{
    Q_OBJECT
public:
    // The "Filtros" choices, by button id.
    enum Filter { Cnpj = 0, RazaoSocial = 1, Fantasia = 2 };

    explicit TfrmProcuraFornecedorNota(CodeBoxCaller& caller, QWidget* parent = nullptr);

    QGroupBox* filterGroup() const { return m_filterGroup; }
    Filter filter() const;
    // Chooses a filter as a click on it does: the box takes that filter's mask, width and
    // prompt, and the search runs.
    void chooseFilter(Filter filter);

    QLabel* promptLabel() const { return m_prompt; }
    // "QUANTIDADE: 07": the rows of the last search.
    QLabel* counterLabel() const { return m_counter; }

    // The search box's mask under "CNPJ": letters (upper case) or digits in the first twelve
    // positions, digits in the two check positions, "_" where nothing was typed yet.
    static QString cnpjMask();
    // The LIKE pattern for a CNPJ box's text as shown ("12.A__.___/____-__"), compared with the
    // CNPJ without ".", "/" and "-": the positions not typed ("_") match any one character,
    // every typed character only itself; the rest of the column may follow.
    static QString cnpjPattern(const QString& maskedText);

protected:
    Statement statement(const QString& text) const override;
    void deliver() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Counts above this are shown as "mais de": the count reads no more rows than that.
    static constexpr int kCountLimit = 10000;

private:
    void buildFilter();
    void buildCounter();
    // Widens the CNPJ column to show a formatted CNPJ whole; returns the pixels it gained.
    int fitCnpjColumn();
    void bindKeys();
    // The box's mask, letters accepted and width for the filter; the text is emptied when the
    // mask changes.
    void fitBox(Filter filter);
    void showCount();

    CodeBoxCaller& m_caller;
    QGroupBox* m_filterGroup = nullptr;
    QButtonGroup* m_filter = nullptr;
    QLabel* m_prompt = nullptr;
    QLabel* m_counter = nullptr;
    QString m_countedSql; // the statement and values the count shown was made for
    QVariantList m_countedParams;
    qint64 m_counted = 0;
    bool m_toggled = false;  // the click that follows a change of filter is not a second choice
    bool m_choosing = false; // chooseFilter checks the button itself
    QValidator* m_nameValidator = nullptr;
    QValidator* m_cnpjValidator = nullptr;
};

} // namespace lumaro
