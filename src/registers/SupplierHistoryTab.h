#pragma once

#include "parties/SupplierCredit.h"

#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QTabWidget;

namespace lumaro {

class Dataset;
class DatasetModel;
class GridView;
class TextReport;

// The supplier register's "Lançamentos": the loaded supplier's open and paid titles, the block of
// figures and the printed credit analysis. Read when a supplier is loaded, kept until the next.
class SupplierHistoryTab : public QWidget
{
    Q_OBJECT
public:
    explicit SupplierHistoryTab(QWidget* parent = nullptr);

    // Reads the supplier's titles and figures (today from the program's clock).
    void load(qint64 supplier);
    // Empties the grids and the figures (no supplier loaded).
    void clear();
    bool isLoaded() const { return m_supplier.has_value(); }
    const credit::History& history() const { return m_history; }
    // The figures as shown, in the order of their labels.
    QStringList figures() const;

    // "Imprimir Análise de Crédito": the report, then its preview.
    void printAnalysis();
    void buildAnalysis(TextReport& report) const;

private:
    void show(const credit::History& history);

    std::optional<qint64> m_supplier;
    credit::History m_history;
    Dataset* m_open = nullptr;
    Dataset* m_paid = nullptr;
    GridView* m_openGrid = nullptr;
    GridView* m_paidGrid = nullptr;
    QTabWidget* m_pages = nullptr;
    QList<QLabel*> m_figures;
    QPushButton* m_print = nullptr;
};

} // namespace lumaro
