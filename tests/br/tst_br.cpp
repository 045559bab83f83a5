// Brazilian rules: CNPJ/CPF check digits and formats, amounts in words.
#include "br/Documents.h"

#include <QTest>

using namespace lumaro::br;

class TestBr : public QObject
{
    Q_OBJECT

private slots:
    void cnpj_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("formatted") << "11.222.333/0001-81" << true;
        QTest::newRow("digits only") << "11222333000181" << true;
        QTest::newRow("wrong first digit") << "11.222.333/0001-71" << false;
        QTest::newRow("wrong second digit") << "11.222.333/0001-82" << false;
        QTest::newRow("all zeros") << "00.000.000/0000-00" << false;
        QTest::newRow("too short") << "11.222.333/0001-8" << false;
        QTest::newRow("letters") << "11.222.333/0001-8A" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("check digit 0 (rest below 2)") << "04.252.011/0001-10" << true;
    }
    void cnpj()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isValidCnpj(text), valid);
    }

    void cpf_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("formatted") << "529.982.247-25" << true;
        QTest::newRow("digits only") << "52998224725" << true;
        QTest::newRow("wrong digit") << "529.982.247-24" << false;
        QTest::newRow("repeated digit") << "111.111.111-11" << false;
        QTest::newRow("repeated zeros") << "000.000.000-00" << false;
        QTest::newRow("too long") << "529.982.247-255" << false;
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
        QTest::newRow("mil e cem") << 1100.0 << "mil e cem reais";
        QTest::newRow("mil duzentos") << 1234.56 << "mil duzentos e trinta e quatro reais e cinquenta e seis centavos";
        QTest::newRow("thousands") << 21345.0 << "vinte e um mil trezentos e quarenta e cinco reais";
        QTest::newRow("um milhão de") << 1000000.0 << "um milhão de reais";
        QTest::newRow("milhões") << 2500000.0 << "dois milhões e quinhentos mil reais";
        QTest::newRow("rounding") << 0.999 << "um real";
    }
    void words()
    {
        QFETCH(double, amount);
        QFETCH(QString, words);
        QCOMPARE(amountInWords(amount), words);
    }
};

QTEST_GUILESS_MAIN(TestBr)
#include "tst_br.moc"
