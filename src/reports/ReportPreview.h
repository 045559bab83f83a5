#pragma once

#include "printing/TextReport.h"

#include <QDialog>
#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;
class QPrinter;
class QLineEdit;
class QScrollArea;
class QToolButton;

namespace lumaro {

class ReportPageView;

// The modal preview of a finished report: the pages on white paper, zoom, page navigation,
// print, save and load of the report, text search, PDF export and, when the report handles it,
// e-mail. Caption: the report title.
class TfrmPreview : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPreview(TextReport& report, QWidget* parent = nullptr);
    ~TfrmPreview() override;

    // The report on screen: the one given, or one loaded from a file.
    const TextReport& shownReport() const { return *m_shown; }
    int page() const { return m_page; }
    int pageCount() const { return m_shown->pageCount(); }
    int zoomPercent() const;

    void goToPage(int page);
    void setZoomPercent(int percent);
    // Finds the next occurrence of `text` (ignoring case) after the last one found, going round
    // to the first page; shows its page with the text highlighted. False when there is none.
    bool findText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    void bindActions();
    void showReport(TextReport* report);
    void updateState();

    QPrinter& printer();
    void printReport();
    void printerSetup();
    void saveReport();
    void loadReport();
    void searchClicked();
    void exportPdf();
    void sendMail();
    void zoomBy(int step);
    void fitWidth();

    QToolButton* addButton(const QString& name, const QString& text, const QString& icon);

    TextReport& m_report;
    std::unique_ptr<TextReport> m_loaded;
    std::unique_ptr<QPrinter> m_printer; // kept while the preview is open, with the set-up chosen
    TextReport* m_shown = nullptr;
    int m_page = 1;
    int m_zoom = 100;
    // last match of the search: page, run index, character position
    int m_foundPage = 0;
    int m_foundRun = -1;
    int m_foundPos = -1;
    QString m_foundText;

    QWidget* m_toolBar = nullptr;
    QHBoxLayout* m_bar = nullptr; // the row of the tool bar that buttons go into
    QToolButton* btnPrimeira = nullptr;
    QToolButton* btnAnterior = nullptr;
    QToolButton* btnProxima = nullptr;
    QToolButton* btnUltima = nullptr;
    QLabel* lblPagina = nullptr;
    QToolButton* btnZoomMenos = nullptr;
    QToolButton* btnZoomMais = nullptr;
    QToolButton* btnLargura = nullptr;
    QLabel* lblZoom = nullptr;
    QToolButton* btnImprimir = nullptr;
    QToolButton* btnConfigurar = nullptr;
    QToolButton* btnSalvar = nullptr;
    QToolButton* btnAbrir = nullptr;
    QLineEdit* edtProcurar = nullptr;
    QToolButton* btnProcurar = nullptr;
    QToolButton* btnPdf = nullptr;
    QToolButton* btnEmail = nullptr;
    QToolButton* btnFechar = nullptr;
    QScrollArea* m_scroll = nullptr;
    ReportPageView* m_view = nullptr;
};

// Shows a finished report the way the program does after closing it: the modal preview.
// Tests (and tools) replace the presenter to look at the report without a window.
using PreviewPresenter = std::function<void(TextReport& report, QWidget* parent)>;
void showPreview(TextReport& report, QWidget* parent = nullptr);
// Installs a presenter (empty: the preview dialog); returns the previous one.
PreviewPresenter setPreviewPresenter(PreviewPresenter presenter);

// Prints the report through the print dialog (the preview's print button) on `printer`, or on a
// printer of its own set up for the report.
void printWithDialog(const TextReport& report, QWidget* parent, QPrinter* printer = nullptr);

} // namespace lumaro
