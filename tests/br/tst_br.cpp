// Brazilian rules: CNPJ/CPF check digits and formats, amounts in words.
#include "br/Documents.h"

#include <QTest>

using namespace lumaro::br;

// Table-driven checks of pure functions: each _data slot fills the rows and the slot of the same
// name runs once per row. The tables fix two separate questions for a CNPJ, whether its check
// digits are right and whether it has the shape to be punctuated, so a number can be invalid and
// still be formatted.
class TestBr : public QObject
{
    Q_OBJECT

private slots:
    // Every CNPJ text through the three functions: valid or not, the characters a search
    // compares, and the usual form.
    void cnpj_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("characters");
        QTest::addColumn<QString>("formatted");
        // First digit: 5+4+6+4+18+24+21+18+0+0+0+2 = 102; 102 % 11 = 3 -> 11-3 = 8. Second, with
        // the 8: 6+5+8+6+4+27+24+21+0+0+0+3+16 = 120; 120 % 11 = 10 -> 11-10 = 1.
        QTest::newRow("formatted") << "11.222.333/0001-81" << true << "11222333000181"
                                   << "11.222.333/0001-81";
        QTest::newRow("digits only") << "11222333000181" << true << "11222333000181"
                                     << "11.222.333/0001-81";
        QTest::newRow("wrong first digit") << "11.222.333/0001-71" << false << "11222333000171"
                                           << "11.222.333/0001-71";
        QTest::newRow("wrong second digit") << "11.222.333/0001-82" << false << "11222333000182"
                                            << "11.222.333/0001-82";
        // The sums are 0 and would give 0 and 0 as check digits, so the arithmetic alone would
        // accept it; it takes a rule of its own to refuse it.
        QTest::newRow("all zeros") << "00.000.000/0000-00" << false << "00000000000000"
                                   << "00.000.000/0000-00";
        QTest::newRow("all zeros, digits only") << "00000000000000" << false << "00000000000000"
                                                << "00.000.000/0000-00";
        // With 13 characters there is no usual form: the punctuation is dropped and not put back.
        QTest::newRow("too short") << "11.222.333/0001-8" << false << "1122233300018"
                                   << "1122233300018";
        QTest::newRow("letters") << "11.222.333/0001-8A" << false << "1122233300018A"
                                 << "1122233300018A";
        QTest::newRow("empty") << "" << false << ""
                               << "";
        // The second sum is 67; 67 % 11 = 1 and 11-1 = 10, which is no single digit, so the check
        // digit is 0.
        QTest::newRow("check digit 0 (rest below 2)") << "04.252.011/0001-10" << true << "04252011000110"
                                                      << "04.252.011/0001-10";
        // Alphanumeric: a character counts as its code minus 48 (A=17, B=18, C=19, D=20, E=21).
        // 1 2 A B C 3 4 5 0 1 D E -> 1 2 17 18 19 3 4 5 0 1 20 21
        // first:  x 5 4 3 2 9 8 7 6 5 4 3 2 -> 5+8+51+36+171+24+28+30+0+4+60+42 = 459;
        //         459 % 11 = 8 -> 11-8 = 3
        // second: (… 3) x 6 5 4 3 2 9 8 7 6 5 4 3 2 -> 6+10+68+54+38+27+32+35+0+5+80+63+6 = 424;
        //         424 % 11 = 6 -> 11-6 = 5
        QTest::newRow("alphanumeric") << "12ABC34501DE35" << true << "12ABC34501DE35"
                                      << "12.ABC.345/01DE-35";
        QTest::newRow("alphanumeric, wrong second digit") << "12ABC34501DE36" << false << "12ABC34501DE36"
                                                          << "12.ABC.345/01DE-36";
        QTest::newRow("alphanumeric formatted") << "12.ABC.345/01DE-35" << true << "12ABC34501DE35"
                                                << "12.ABC.345/01DE-35";
        QTest::newRow("alphanumeric lower case") << "12abc34501de35" << true << "12ABC34501DE35"
                                                 << "12.ABC.345/01DE-35";
        // Letters may stand in the first twelve places only. The characters are still given for a
        // search, but without the usual form.
        QTest::newRow("letter as check digit") << "12ABC34501DEA5" << false << "12ABC34501DEA5"
                                               << "12ABC34501DEA5";
        // A character that is neither letter A-Z, digit nor punctuation of a CNPJ empties the
        // whole result. Were it just skipped, the row with the space would become the valid
        // 12ABC34501DE35.
        QTest::newRow("accented letter") << "12ÁBC34501DE35" << false << ""
                                         << "";
        QTest::newRow("space") << "12 ABC34501DE35" << false << ""
                               << "";
    }
    void cnpj()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, characters);
        QFETCH(QString, formatted);
        QCOMPARE(isValidCnpj(text), valid);
        QCOMPARE(cnpjCharacters(text), characters);
        QCOMPARE(formatCnpj(text), formatted);
    }

    void cpf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // First digit: 50+18+72+63+48+10+8+12+14 = 295; 295 % 11 = 9 -> 2. Second, with the 2: 347
        // % 11 = 6 -> 5.
        QTest::newRow("formatted") << "529.982.247-25" << true;
        QTest::newRow("digits only") << "52998224725" << true;
        QTest::newRow("wrong digit") << "529.982.247-24" << false;
        // The sums are 54 and 65, both with rest 10, so 1 and 1 would be right check digits;
        // repeated digits are refused apart from the arithmetic.
        QTest::newRow("repeated digit") << "111.111.111-11" << false;
        QTest::newRow("repeated zeros") << "000.000.000-00" << false;
        QTest::newRow("too long") << "529.982.247-255" << false;
        // Counted as 17, the A would make 44 the right check digits; a CPF has digits only.
        QTest::newRow("letter") << "529.982.24A-44" << false;
        QTest::newRow("empty") << "" << false;
    }
    void cpf()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isValidCpf(text), valid);
    }

    void formats()
    {
        QCOMPARE(formatCnpj(QStringLiteral("11222333000181")), QStringLiteral("11.222.333/0001-81"));
        QCOMPARE(formatCpf(QStringLiteral("52998224725")), QStringLiteral("529.982.247-25"));
        // A text of the wrong length comes back as it was given.
        QCOMPARE(formatCpf(QStringLiteral("123")), QStringLiteral("123"));
    }

    void words_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("words");
        QTest::newRow("zero") << 0.0 << "zero reais";
        QTest::newRow("one real") << 1.0 << "um real";
        QTest::newRow("one cent") << 0.01 << "um centavo";
        QTest::newRow("real and cent") << 1.01 << "um real e um centavo";
        QTest::newRow("teens") << 15.5 << "quinze reais e cinquenta centavos";
        QTest::newRow("cem") << 100.0 << "cem reais";
        QTest::newRow("cento") << 101.0 << "cento e um reais";
        QTest::newRow("mil") << 1000.0 << "mil reais";
        QTest::newRow("mil e um") << 1001.0 << "mil e um reais";
        // The "e" after mil appears when the rest is below a hundred or a round hundred, as in
        // 1001 and 1100; 1234 and 21345 go without it.
        QTest::newRow("mil e cem") << 1100.0 << "mil e cem reais";
        QTest::newRow("mil duzentos") << 1234.56 << "mil duzentos e trinta e quatro reais e cinquenta e seis centavos";
        QTest::newRow("thousands") << 21345.0 << "vinte e um mil trezentos e quarenta e cinco reais";
        // "de" comes in only when nothing follows the millions; 2500000 ends in mil and has none.
        QTest::newRow("um milhão de") << 1000000.0 << "um milhão de reais";
        QTest::newRow("milhões") << 2500000.0 << "dois milhões e quinhentos mil reais";
        // Rounded to cents before it is split: 0.999 becomes 1.00, not zero reais and a hundred
        // cents.
        QTest::newRow("rounding") << 0.999 << "um real";
    }
    void words()
    {
        QFETCH(double, amount);
        QFETCH(QString, words);
        QCOMPARE(amountInWords(amount), words);
    }
};

// No window is used here, so the test runs without a display.
QTEST_GUILESS_MAIN(TestBr)
#include "tst_br.moc"
