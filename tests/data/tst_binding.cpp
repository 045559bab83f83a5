// Grid model and edit-box binding over a Dataset, driven as a user would.
#include "ScriptedPrompt.h"
#include "TestDb.h"

#include "data/DatasetModel.h"
#include "data/FieldBinder.h"
#include "data/GridView.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

using namespace lumaro;

class TestBinding : public QObject
{
    Q_OBJECT

private:
    Connection& db() { return Connection::main(); }

    void fixture()
    {
        db().execute(QStringLiteral("DELETE FROM contaspagar"));
        db().execute(QStringLiteral(
            "INSERT INTO contaspagar (tipo, historico, valor, dtvencimento, liberado, DocRecebido) VALUES "
            "('A', 'ALUGUEL', 1500.5, '2026-01-10', 'S', 'N'), ('B', 'ENERGIA', 320, NULL, 'N', 'S'), "
            "('A', 'ÁGUA', 99.9, '2026-02-01', 'N', 'N')"));
    }

    QList<ColumnSpec> columns()
    {
        return {{QStringLiteral("Histórico"), QStringLiteral("historico"), 200},
                {QStringLiteral("Valor"), QStringLiteral("valor"), 90, Format::Money},
                {QStringLiteral("Vencimento"), QStringLiteral("dtvencimento"), 90, Format::Date}};
    }

private slots:
    void initTestCase() { test::useFreshDatabase(QStringLiteral("binding")); }

    void modelFollowsTheDataset()
    {
        fixture();
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("contaspagar"), QStringLiteral("coddebito"));
        DatasetModel model(&ds, columns());
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        ds.open(QStringLiteral("SELECT * FROM contaspagar ORDER BY coddebito"));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Valor"));
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("1.500,50"));
        QCOMPARE(model.index(0, 2).data().toString(), QStringLiteral("10/01/2026"));
        QCOMPARE(model.index(1, 2).data().toString(), QString());
        QCOMPARE(model.index(0, 1).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));

        ds.setFilter(QStringLiteral("historico"), QStringLiteral("%agua%"));
        QCOMPARE(model.rowCount(), 1);
        ds.clearFilter();
        ds.append();
        ds.setValue(QStringLiteral("historico"), QStringLiteral("INTERNET"));
        ds.setValue(QStringLiteral("tipo"), QStringLiteral("A"));
        ds.post();
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.index(3, 0).data().toString(), QStringLiteral("INTERNET"));
        ds.edit();
        ds.setValue(QStringLiteral("valor"), 10);
        ds.post();
        QCOMPARE(model.index(3, 1).data().toString(), QStringLiteral("10,00"));
        ds.remove();
        QCOMPARE(model.rowCount(), 3);
        ds.close();
        QCOMPARE(model.rowCount(), 0);
    }

    void editBoxesFollowAndWriteTheRecord()
    {
        fixture();
        Dataset ds;
        ds.setUpdateTable(QStringLiteral("contaspagar"), QStringLiteral("coddebito"));
        ds.open(QStringLiteral("SELECT * FROM contaspagar ORDER BY coddebito"));

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* historico = new QLineEdit;
        auto* valor = new QLineEdit;
        auto* vencimento = new QDateEdit;
        auto* liberado = new QCheckBox(QStringLiteral("Liberado"));
        auto* tipoA = new QRadioButton(QStringLiteral("A"));
        auto* tipoB = new QRadioButton(QStringLiteral("B"));
        auto* tipo = new QButtonGroup(&window);
        tipo->addButton(tipoA, 0);
        tipo->addButton(tipoB, 1);
        for (QWidget* w : std::initializer_list<QWidget*>{historico, valor, vencimento, liberado, tipoA, tipoB})
            layout->addWidget(w);
        FieldBinder binder(&ds);
        binder.bind(historico, QStringLiteral("historico"), LetterCase::Upper, 10);
        binder.bind(valor, QStringLiteral("valor"), LetterCase::Normal, 0, Format::Money);
        binder.bind(vencimento, QStringLiteral("dtvencimento"));
        binder.bind(liberado, QStringLiteral("liberado"));
        binder.bind(tipo, QStringLiteral("tipo"), {QStringLiteral("A"), QStringLiteral("B")});
        binder.refresh();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(historico->text(), QStringLiteral("ALUGUEL"));
        QCOMPARE(valor->text(), QStringLiteral("1.500,50"));
        QCOMPARE(vencimento->date(), QDate(2026, 1, 10));
        QVERIFY(liberado->isChecked());
        QVERIFY(tipoA->isChecked());

        ds.next();
        QCOMPARE(historico->text(), QStringLiteral("ENERGIA"));
        QVERIFY(vencimento->specialValueText() == vencimento->text()); // no date: shown empty
        QVERIFY(!liberado->isChecked());
        QVERIFY(tipoB->isChecked());

        // Typing starts the edit; case and length are forced.
        historico->setFocus();
        historico->selectAll();
        QTest::keyClicks(historico, QStringLiteral("luz e forca!"));
        QCOMPARE(ds.state(), Dataset::State::Edit);
        QCOMPARE(historico->text(), QStringLiteral("LUZ E FORC"));
        QCOMPARE(ds.asString(QStringLiteral("historico")), QStringLiteral("LUZ E FORC"));
        valor->setFocus();
        valor->selectAll();
        QTest::keyClicks(valor, QStringLiteral("1.234,56"));
        QCOMPARE(ds.asDouble(QStringLiteral("valor")), 1234.56);
        // Only the box and its label answer a click, not the whole row.
        QTest::mouseClick(liberado, Qt::LeftButton, {}, QPoint(6, liberado->height() / 2));
        QCOMPARE(ds.asString(QStringLiteral("liberado")), QStringLiteral("S"));
        QTest::mouseClick(tipoA, Qt::LeftButton, {}, QPoint(6, tipoA->height() / 2));
        QCOMPARE(ds.asString(QStringLiteral("tipo")), QStringLiteral("A"));
        ds.post();

        QSqlQuery q = db().run(QStringLiteral(
            "SELECT historico, valor, liberado, tipo FROM contaspagar WHERE historico LIKE 'LUZ%'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("LUZ E FORC"));
        QCOMPARE(q.value(1).toDouble(), 1234.56);
        QCOMPARE(q.value(2).toString(), QStringLiteral("S"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("A"));

        // Cancel puts the boxes back.
        historico->selectAll();
        QTest::keyClicks(historico, QStringLiteral("x"));
        ds.cancel();
        QCOMPARE(historico->text(), QStringLiteral("LUZ E FORC"));
    }

    void gridSelectionAndCurrentRowMoveTogether()
    {
        fixture();
        Dataset ds;
        ds.open(QStringLiteral("SELECT * FROM contaspagar ORDER BY coddebito"));
        DatasetModel model(&ds, columns());
        GridView grid;
        grid.setDatasetModel(&model);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCOMPARE(grid.currentIndex().row(), 0);
        ds.setCurrentRow(2);
        QCOMPARE(grid.currentIndex().row(), 2);
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_Up);
        QCOMPARE(ds.currentRow(), 1);
        int chosen = -1;
        connect(&grid, &GridView::chosen, this, [&](int row) { chosen = row; });
        QTest::keyClick(&grid, Qt::Key_Return);
        QCOMPARE(chosen, 1);
    }
};

QTEST_MAIN(TestBinding)
#include "tst_binding.moc"
