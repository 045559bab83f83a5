#pragma once

#include "widgets/TfrmModelo.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace lumaro {

class Dataset;
class DatasetModel;
class GridView;

// "Relação de Cheques Disponíveis": the store's own cheques not yet paid out, of every bank or of
// one, opened by the payables entry when an own cheque pays the title. The dialog records no
// choice of cheque; leaving it ("Sair", Esc or the close box) runs `onExit` once, before it
// closes (the payables entry saves the title there).
class TfrmCHDisponiveis : public TfrmModelo
{
    Q_OBJECT
public:
    explicit TfrmCHDisponiveis(std::function<void()> onExit, QWidget* parent = nullptr);

    Dataset* cheques() const { return m_cheques; }
    GridView* grid() const { return m_grid; }
    QComboBox* bankList() const { return m_banks; }
    QCheckBox* listAll() const { return m_all; }
    QLabel* bankLabel() const { return m_bankName; }
    // The banks that still have cheques available, read again (as pressing on the list does).
    void reloadBanks();
    // "Listar Todos" or a bank chosen: the list for every bank or for the current one.
    void reloadCheques();

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> m_onExit;
    bool m_exited = false;
    Dataset* m_cheques = nullptr;
    DatasetModel* m_model = nullptr;
    GridView* m_grid = nullptr;
    QComboBox* m_banks = nullptr;
    QLabel* m_bankName = nullptr;
    QCheckBox* m_all = nullptr;
    QPushButton* m_sair = nullptr;
};

} // namespace lumaro
