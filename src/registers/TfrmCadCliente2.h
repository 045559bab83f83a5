#pragma once

#include "registers/RegisterWidgets.h"

#include "widgets/TfrmModelo.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace lumaro {

class Dataset;
class DateBox;
class DatasetModel;
class FieldBinder;
class GridView;

// Register of customers. The list (every customer, loaded once) is only searched and used
// to pick a customer; the customer on "Detalhes" lives in a one-row record copy that reaches
// the table on Save. The six buttons are always enabled: each action works on whatever state
// the record copy is in.
class TfrmCadCliente2 : public TfrmModelo
{
    Q_OBJECT
public:
    explicit TfrmCadCliente2(QWidget* parent = nullptr);

    Dataset* list() const { return m_list; }
    Dataset* record() const { return m_record; }
    QTabWidget* pages() const { return m_pages; }
    QLineEdit* searchBox() const { return m_search; }
    GridView* grid() const { return m_grid; }
    FieldBinder* binder() const { return m_binder; }

    // The input masks of "CPF/CNPJ" (the literal characters are stored with the value): a CPF
    // of 11 digits; a CNPJ of 14 characters, letters A-Z or digits in the first twelve (typed
    // lower case becomes upper case), digits in the two check positions.
    static QString personMask();
    static QString companyMask();

    void actionLoad(int row);
    void actionNew();
    void actionEdit();
    void actionSave();
    void actionCancel();
    void actionDelete();
    void actionExit();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The six commands, for the buttons and the keys.
    RegisterActions actions();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
    void buildDetails();
    void buildList();
    void bindActions();
    void openList();

    void search(const QString& text);
    void askPersonOrCompany();
    void maskFor(const QString& document);
    bool takesLetters() const; // the box holds a CNPJ (or a number of another form), not a CPF
    void showDocument();
    void takeDocument(const QString& text);
    void requireWholeDocument() const;
    bool mendCheckDigits();
    void stamp();
    void write();
    void rereadList(const QVariant& code);

    Dataset* m_list = nullptr;
    Dataset* m_record = nullptr;
    FieldBinder* m_binder = nullptr;
    DatasetModel* m_model = nullptr;

    RegisterButtons m_buttons;
    QTabWidget* m_pages = nullptr;
    QWidget* m_details = nullptr;
    QWidget* m_listTab = nullptr;
    QLineEdit* m_search = nullptr;
    GridView* m_grid = nullptr;

    QLabel* m_codigo = nullptr;
    QLineEdit* m_cnpj = nullptr;
    DateBox* m_nascimento = nullptr;
    QLineEdit* m_cliente = nullptr;
    QButtonGroup* m_sexo = nullptr;
    bool m_showingDocument = false;
    bool m_closing = false;
};

} // namespace lumaro
