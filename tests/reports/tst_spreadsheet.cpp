// The .xlsx writer: sheets written by XlsxSheet and read back by openpyxl
// (tests/reports/read_xlsx.py), cell by cell, with the header's style and the column widths.
#include "ScriptServer.h"
#include "TestDb.h"
#include "data/Errors.h"
#include "printing/Spreadsheet.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace lumaro;

using Rows = QList<QStringList>;

namespace {

// What read_xlsx.py makes of the file; an empty object when it cannot read it.
QJsonObject readBack(const QString& path)
{
    QProcess process;
    process.start(test::python(), { test::sourcePath(QStringLiteral("tests/reports/read_xlsx.py")), path });
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << "read_xlsx.py:" << process.errorString() << process.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// The width Excel keeps for a column of `chars` characters (at least 1): the characters in
// pixels of the default font's widest digit (7), plus 5 pixels of cell padding, back in
// characters, truncated to 1/256.
double storedWidth(double chars)
{
    const double pixels = std::floor(chars * 7 + 0.5) + 5;
    return std::floor(pixels / 7 * 256) / 256;
}

const QList<SheetColumn> kColumns {
    { QStringLiteral("CNPJ/CPF"), 20 },
    { QStringLiteral("Razão Social"), 45.5 },
    { QStringLiteral("Observação"), 12.25 },
};

} // namespace

class TestSpreadsheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Every cell comes back as the text written, typed as text with the text format (so a
    // user's typing stays text too); the header row reads as given, in Verdana 10, bold
    // italic, yellow on black; the columns keep their widths.
    void roundTrip_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::newRow("header only") << Rows {};
        QTest::newRow("texts that look like numbers, formulas or markup") << Rows {
            { QStringLiteral("01234567000189"), QStringLiteral("D'ÁVILA & CIA"), QStringLiteral("00123-456") },
            { QStringLiteral("12.ABC.345/01DE-35"), QStringLiteral("100% \"ALGODÃO\" <fino>"), QString() },
            { QStringLiteral("1,50"), QStringLiteral("=1+1"), QStringLiteral("1E5") },
            { QStringLiteral("  0042 "), QStringLiteral("Rua Açaí, 7\nfundos"), QStringLiteral("ação") },
        };
    }
    void roundTrip()
    {
        QFETCH(Rows, rows);
        const QString path = m_dir.filePath(QStringLiteral("relatório de São João.xlsx"));

        XlsxSheet sheet(path, kColumns);
        for (const QStringList& row : rows)
            sheet.addRow(row);
        QCOMPARE(sheet.rows(), rows.size());
        sheet.save();

        const QJsonObject book = readBack(path);
        QVERIFY2(!book.isEmpty(), "openpyxl could not read the file");
        QCOMPARE(book[QLatin1String("sheets")].toArray().size(), 1);

        const QJsonArray read = book[QLatin1String("rows")].toArray();
        QCOMPARE(read.size(), 1 + rows.size());
        for (int r = 0; r < read.size(); ++r) {
            const QJsonArray cells = read[r].toArray();
            QCOMPARE(cells.size(), kColumns.size());
            for (int c = 0; c < cells.size(); ++c) {
                const QString expected = r == 0 ? kColumns[c].heading : rows[r - 1][c];
                const QJsonObject cell = cells[c].toObject();
                const QByteArray where = QStringLiteral("row %1, column %2").arg(r + 1).arg(c + 1).toUtf8();
                QVERIFY2(cell[QLatin1String("format")].toString() == QLatin1String("@"), where);
                if (expected.isEmpty()) {
                    QVERIFY2(cell[QLatin1String("value")].isNull(), where);
                } else {
                    QVERIFY2(cell[QLatin1String("type")].toString() == QLatin1String("s"), where);
                    QCOMPARE(cell[QLatin1String("value")].toString(), expected);
                }
            }
        }

        const QJsonArray header = book[QLatin1String("header")].toArray();
        QCOMPARE(header.size(), kColumns.size());
        for (const QJsonValue& value : header) {
            const QJsonObject style = value.toObject();
            QCOMPARE(style[QLatin1String("name")].toString(), QStringLiteral("Verdana"));
            QCOMPARE(style[QLatin1String("size")].toDouble(), 10.0);
            QCOMPARE(style[QLatin1String("bold")].toBool(), true);
            QCOMPARE(style[QLatin1String("italic")].toBool(), true);
            QCOMPARE(style[QLatin1String("color")].toString(), QStringLiteral("FFFFFF00"));
            QCOMPARE(style[QLatin1String("fill")].toString(), QStringLiteral("solid"));
            QCOMPARE(style[QLatin1String("background")].toString(), QStringLiteral("FF000000"));
        }

        const QJsonObject widths = book[QLatin1String("widths")].toObject();
        QCOMPARE(widths.size(), kColumns.size());
        for (int c = 0; c < kColumns.size(); ++c)
            QCOMPARE(widths[QString::number(c + 1)].toDouble(), storedWidth(kColumns[c].width));
    }

    // A sheet that cannot be written says so in Portuguese, naming the file, and leaves no
    // file behind.
    void refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << QStringLiteral("não existe/planilha.xlsx") << QStringList { "1" }
                                        << QStringLiteral("a pasta não existe");
        QTest::newRow("a folder in the way") << QStringLiteral("pasta.xlsx") << QStringList { "1" }
                                             << QStringLiteral("já existe uma pasta com esse nome");
        QTest::newRow("text longer than a cell holds")
            << QStringLiteral("longa.xlsx") << QStringList { "1", QString(32768, QLatin1Char('x')) }
            << QStringLiteral("32.767 caracteres");
    }
    void refused()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, row);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(name);
        if (name == QLatin1String("pasta.xlsx"))
            QVERIFY(QDir(m_dir.path()).mkpath(name));

        QString message;
        try {
            XlsxSheet sheet(path, kColumns);
            sheet.addRow(row);
            sheet.save();
        } catch (const Error& e) {
            message = e.message();
        }
        QVERIFY2(message.startsWith(
                     QStringLiteral("Não foi possível gravar a planilha \"%1\": ").arg(QDir::toNativeSeparators(path))),
            qPrintable(message));
        QVERIFY2(message.contains(reason), qPrintable(message));
        if (name != QLatin1String("pasta.xlsx"))
            QVERIFY(!QFile::exists(path));
    }

    // A sheet dropped without save() writes nothing (and, under the sanitizer, leaks nothing).
    void droppedUnsaved()
    {
        const QString path = m_dir.filePath(QStringLiteral("descartada.xlsx"));
        {
            XlsxSheet sheet(path, kColumns);
            sheet.addRow({ QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3") });
        }
        QVERIFY(!QFile::exists(path));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
