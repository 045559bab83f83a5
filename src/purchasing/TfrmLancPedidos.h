#pragma once

#include "purchases/Orders.h"
#include "registers/RegisterForm.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumaro {

class DateBox;
class TextReport;

// Order entry: a simple log of orders (number, billing, customer and city typed as text, pieces,
// value, discount terms, commission, collection, date) in `pedidocompra`, kept with the register
// pattern plus a filter by customer or collection and a printed list of the orders shown.
class TfrmLancPedidos : public RegisterForm
{
    Q_OBJECT
public:
    explicit TfrmLancPedidos(QWidget* parent = nullptr);
    ~TfrmLancPedidos() override;

    void actionNew() override;
    void actionEdit() override;
    void actionSave() override;
    void actionDelete() override;
    // Prints the listed orders and shows the preview.
    void actionPrint();

    // The four boxes an order cannot be saved without: "Pedido", "Peças", "Valor", "Comissão".
    QList<QLineEdit*> requiredBoxes() const;
    static QColor pendingColor(); // aqua

protected:
    void applyModeRule() override;
    void search(const QString& text) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void buildDetails();
    void buildFilter();
    void bindActions();
    bool requiredFilled() const;
    void keepPendingMark();
    void paintRequired(const QColor& color);
    void printReport(TextReport& report);
    // The list's statement for the filter chosen and the text typed.
    orders::ListStatement listStatement() const;

    QPushButton* m_btnImprimir = nullptr;
    QButtonGroup* m_filtro = nullptr;
    QLabel* m_lancamento = nullptr;
    QLineEdit* m_pedido = nullptr;
    QLineEdit* m_faturamento = nullptr;
    DateBox* m_dtPedido = nullptr;
    QLineEdit* m_colecao = nullptr;
    QLineEdit* m_cliente = nullptr;
    QLineEdit* m_cidade = nullptr;
    QLineEdit* m_pecas = nullptr;
    QLineEdit* m_valor = nullptr;
    QLineEdit* m_desconto = nullptr;
    QLineEdit* m_comissao = nullptr;
    QMetaObject::Connection m_focusWatch;
    bool m_pendingMarked = false; // "Informações pendentes" was shown: the required boxes are aqua
};

} // namespace lumaro
