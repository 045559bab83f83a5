#pragma once

#include "commissions/CommissionTitles.h"
#include "widgets/TfrmModelo.h"

#include <QVariant>

class QFrame;
class QLineEdit;
class QPushButton;

namespace lumaro {

class Dataset;
class DateBox;
class DatasetModel;
class FieldBinder;
class GridView;
class PeriodPicker;

// Correction and removal of the titles of the commission business (rows of `contaspagar` that
// carry a customer and a supplier), one design with two settings: the instalment titles ('A')
// and the commission titles ('C', whose edit panel also holds the commission percentage).
//
// The list shows the titles launched in the period of the top panel (both days included) and is
// read again when the period changes. Choosing a row (double-click, Enter) opens the edit panel
// with the row's dates and amounts; the grid and the top panel wait while it is open. The panel's
// "Sair [ESC]" saves and closes it, "Excluir [F8]" (or F8) deletes the title after a question;
// Esc closes the window, also while the panel is open, without saving.
//
// Save and delete address the title as it was listed: besides its key they compare the columns
// the window read and may overwrite, so a title another terminal changed or removed meanwhile is
// never overwritten: the window says so and reads the list again. A title listed without payment
// date is saved without one (settling is done in the commission and duplicate control), a paid
// one keeps a payment date.
class TitleMaintenance : public TfrmModelo
{
    Q_OBJECT
public:
    struct Setting
    {
        QString caption; // "Manutenção de Titulos"
        QString componentName; // "frmManutencaoTitulos"
        QString tipo; // 'A' or 'C'
        bool withPercent = false; // the edit panel holds "Percentual Comissão", saved in PercComissao
    };

    TitleMaintenance(const Setting& setting, QWidget* parent = nullptr);
    ~TitleMaintenance() override;

    const Setting& setting() const { return m_setting; }
    Dataset* list() const { return m_list; }
    GridView* grid() const { return m_grid; }
    PeriodPicker* period() const { return m_period; }
    QWidget* editPanel() const;
    // Whether a row is chosen and the edit panel open.
    bool isEditing() const;

    // --- the operations, as the controls and keys run them ---
    // Reads the list again for the period shown (the edit panel, if open, is dropped).
    void reload();
    // Opens the edit panel on a listed row.
    void chooseRow(int row);
    // The panel's "Sair [ESC]": writes the panel's values and closes the panel.
    void actionSave();
    // The panel's "Excluir [F8]": deletes the chosen title after asking.
    void actionDelete();

    // Title of the messages that tell a save or a delete was done.
    static QString doneTitle();
    // What the window says when the title was changed or removed by another terminal.
    static QString changedElsewhereText();

    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildTopPanel();
    void buildList();
    void buildEditPanel();
    void bindActions();
    void openPanel();
    void closePanel();
    void checkPanel();
    // The chosen row as listed: the values the statements compare.
    commissions::TitleValues listedValues() const;
    void changedElsewhere();
    // Reads the list again down to where it was, on the same title where it is still listed.
    void rereadList();

    Setting m_setting;
    PeriodPicker* m_period = nullptr;
    QPushButton* m_btnSair = nullptr;
    Dataset* m_list = nullptr;
    DatasetModel* m_model = nullptr;
    GridView* m_grid = nullptr;
    FieldBinder* m_binder = nullptr;
    QFrame* m_panel = nullptr;
    DateBox* m_dtLancamento = nullptr;
    DateBox* m_dtVencimento = nullptr;
    DateBox* m_dtPagamento = nullptr;
    QLineEdit* m_valor = nullptr;
    QLineEdit* m_percentual = nullptr; // the commission setting only
    QPushButton* m_btnExcluir = nullptr;
    QPushButton* m_btnSalvar = nullptr; // the panel's "Sair [ESC]"
    bool m_chosenPaid = false; // the chosen row was listed with a payment date
};

} // namespace lumaro
