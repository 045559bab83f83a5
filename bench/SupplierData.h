#pragma once

// A supplier register for the benchmarks: company names, trade names, CNPJs with valid check
// digits (some individuals with a CPF instead), addresses, telephones and contacts, as an office
// of this trade keeps them. The same count always gives the same rows.
#include "data/Connection.h"

#include <QString>
#include <QVariantList>
#include <array>
#include <cstdint>

namespace lumaro::bench {

// Company names: "<FIRST> <LAST> <n> LTDA" (unique; the search benchmark types "D'Á" and "SILVA 1").
inline const char* const kCompanyFirst[]
    = { "COMERCIAL", "DISTRIBUIDORA", "INDÚSTRIA", "ATACADO", "CONFECÇÕES", "TECIDOS", "MALHARIA", "CALÇADOS",
          "IMPORTADORA", "REPRESENTAÇÕES", "MODAS", "ARMARINHO", "FIAÇÃO", "BORDADOS", "AVIAMENTOS", "ESTAMPARIA" };
inline const char* const kCompanyLast[] = { "DA SILVA", "DOS SANTOS", "OLIVEIRA", "SOUZA", "RODRIGUES", "FERREIRA",
    "ALVES", "PEREIRA", "LIMA", "GOMES", "RIBEIRO", "CARVALHO", "D'ÁVILA", "ARAÚJO", "MELO", "BARBOSA" };

// Trade names: a name and a line of goods, in either order, sometimes with a tail. Names beginning
// with S are as common as in a real register (and SILVA, SILVANA, SILVEIRA share a prefix).
inline const char* const kTradeName[] = { "SILVA", "SILVANA", "SILVEIRA", "SILVESTRE", "SANTOS", "SÃO JORGE",
    "SANTA RITA", "SOL NASCENTE", "SUPER", "SIMONE", "BELA VISTA", "BOA ESPERANÇA", "MARIA BONITA", "NOVA ERA",
    "ESTRELA", "PRIMAVERA", "REAL", "IDEAL", "CENTRAL", "UNIÃO", "PAULISTA", "MINEIRA", "GAÚCHA", "XAVIER", "XODÓ",
    "TOP", "LUMA", "DONA FLOR", "ARCO-ÍRIS", "D'ÁVILA", "ALFA", "ÔMEGA", "RAINHA", "PRINCESA", "CAMPEÃ", "GIRASSOL",
    "LUAR", "MAR AZUL", "OURO FINO", "VITÓRIA", "ÁGUIA", "FLOR DE LIS", "JARDIM", "LARANJEIRAS", "MODERNA", "KARINA",
    "JULIANA", "FERNANDA" };
inline const char* const kTradeLine[] = { "MODAS", "CALÇADOS", "TECIDOS", "CONFECÇÕES", "MALHAS", "JEANS", "BOLSAS",
    "ACESSÓRIOS", "LINGERIE", "ESPORTES", "BIJUTERIAS", "AVIAMENTOS", "TÊXTIL", "FASHION", "BABY", "UNIFORMES" };
inline const char* const kTradeTail[]
    = { "", "", "", "", "", " & CIA", " EXPRESS", " OUTLET", " II", " DO BRASIL", " MG", " SP", " RIO", " KIDS" };

inline const char* const kStreets[] = { "RUA DOS TUPIS", "AV. AFONSO PENA", "RUA JOSÉ PAULINO", "RUA 25 DE MARÇO",
    "AV. BRASIL", "RUA DA CONCEIÇÃO", "RUA SÃO PAULO", "AV. DO CONTORNO", "RUA GUAICURUS", "RUA OIAPOQUE" };
inline const char* const kDistricts[]
    = { "CENTRO", "BARRO PRETO", "BOM RETIRO", "BRÁS", "SAVASSI", "FUNCIONÁRIOS", "LAGOINHA", "PRADO" };
struct City
{
    const char* name;
    const char* uf;
    int code; // IBGE
    int ddd;
};
inline const City kCities[] = { { "BELO HORIZONTE", "MG", 3106200, 31 }, { "SÃO PAULO", "SP", 3550308, 11 },
    { "DIVINÓPOLIS", "MG", 3122306, 37 }, { "NOVA SERRANA", "MG", 3145208, 37 },
    { "RIO DE JANEIRO", "RJ", 3304557, 21 }, { "BLUMENAU", "SC", 4202404, 47 }, { "AMERICANA", "SP", 3501608, 19 },
    { "FORTALEZA", "CE", 2304400, 85 } };
inline const char* const kContacts[]
    = { "JOÃO", "ANA", "CARLOS", "MÁRCIA", "PAULO", "LÚCIA", "ROBERTO", "SANDRA", "FÁBIO", "RENATA" };

// A small fixed generator, so every run writes the same register.
class Sequence
{
public:
    explicit Sequence(std::uint64_t seed)
        : m_state(seed)
    { }
    std::uint32_t next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::uint32_t(m_state >> 33);
    }
    int below(int n) { return int(next() % std::uint32_t(n)); }
    QString digits(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QChar(u'0' + below(10));
        return text;
    }

private:
    std::uint64_t m_state;
};

// The modulo-11 check digit over the digits with the given weights.
template<std::size_t N> inline QChar checkDigit(const QString& digits, const std::array<int, N>& weights)
{
    int sum = 0;
    for (std::size_t i = 0; i < N; ++i)
        sum += (digits.at(qsizetype(i)).unicode() - u'0') * weights[i];
    const int rest = sum % 11;
    return QChar(u'0' + (rest < 2 ? 0 : 11 - rest));
}

// 00.000.000/0000-00, check digits included.
inline QString makeCnpj(const QString& root8, int branch)
{
    QString d = root8 + QStringLiteral("%1").arg(branch, 4, 10, QLatin1Char('0'));
    d += checkDigit(d, std::array { 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2 });
    d += checkDigit(d, std::array { 6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2 });
    return QStringLiteral("%1.%2.%3/%4-%5").arg(d.mid(0, 2), d.mid(2, 3), d.mid(5, 3), d.mid(8, 4), d.mid(12, 2));
}

// 000.000.000-00, check digits included.
inline QString makeCpf(const QString& base9)
{
    QString d = base9;
    d += checkDigit(d, std::array { 10, 9, 8, 7, 6, 5, 4, 3, 2 });
    d += checkDigit(d, std::array { 11, 10, 9, 8, 7, 6, 5, 4, 3, 2 });
    return QStringLiteral("%1.%2.%3-%4").arg(d.mid(0, 3), d.mid(3, 3), d.mid(6, 3), d.mid(9, 2));
}

// Inserts `count` suppliers into cadfornec, in one transaction.
inline void fillSuppliers(Connection& db, int count)
{
    static const QString kColumns = QStringLiteral(
        "INSERT INTO cadfornec (fornecedor, fantasia, cgc, cpf, ie, endereco, numero, bairro, cidade, uf, cep, "
        "TipoLogradouro, TipoBairro, codmunicipio, codpais, pais, tel1, contato, email, ativo, Classificacao) VALUES ");
    static const QString kMarks = QStringLiteral("(?,?,?,?,?,?,?,?,?,?,?,35,1,?,1058,'BRASIL',?,?,?,'S','D')");
    constexpr int kRowsPerStatement = 500;

    Sequence random(20240611);
    Transaction t(db);
    QVariantList params;
    QString marks;
    int rows = 0;
    auto flush = [&] {
        if (rows == 0)
            return;
        db.execute(kColumns + marks, params);
        params.clear();
        marks.clear();
        rows = 0;
    };
    auto pick = [&random](const auto& list) { return QString::fromUtf8(list[random.below(int(std::size(list)))]); };
    for (int i = 0; i < count; ++i) {
        const QString company
            = QStringLiteral("%1 %2 %3 LTDA")
                  .arg(QString::fromUtf8(kCompanyFirst[i % 16]), QString::fromUtf8(kCompanyLast[(i / 16) % 16]))
                  .arg(i);
        const QString name = pick(kTradeName);
        const QString line = pick(kTradeLine);
        const QString tail = pick(kTradeTail);
        const QString trade
            = (random.below(4) == 0 ? line + QLatin1Char(' ') + name : name + QLatin1Char(' ') + line) + tail;
        // One supplier in twenty is a person, with a CPF and no CNPJ; one firm in thirty a branch.
        // A firm of five branches has the root 12.345.678 (the CNPJ benchmarks type it).
        const bool fiveBranches = i % (count / 5 + 1) == 7;
        const bool person = random.below(20) == 0 && !fiveBranches;
        QString root = person ? QString() : random.digits(8);
        int branch = random.below(30) == 0 ? 2 : 1;
        if (fiveBranches) {
            root = QStringLiteral("12345678");
            branch = 1 + i / (count / 5 + 1);
        }
        const QString cnpj = person ? QString() : makeCnpj(root, branch);
        const QString cpf = person ? makeCpf(random.digits(9)) : QString();
        const City& city = kCities[random.below(int(std::size(kCities)))];
        const QString contact = pick(kContacts);
        const QString cep = random.digits(5);
        const QString phone = random.digits(4);

        marks += rows ? QStringLiteral(",") + kMarks : kMarks;
        params << company << trade << (person ? QVariant() : QVariant(cnpj)) << (person ? QVariant(cpf) : QVariant())
               << (person ? QStringLiteral("ISENTO") : random.digits(13)) << pick(kStreets)
               << QString::number(10 + random.below(2000)) << pick(kDistricts) << QString::fromUtf8(city.name)
               << QString::fromUtf8(city.uf) << cep + QLatin1Char('-') + random.digits(3) << city.code
               << QStringLiteral("(%1) %2-%3").arg(city.ddd).arg(phone, random.digits(4)) << contact
               << QStringLiteral("vendas@fornecedor%1.com.br").arg(i);
        if (++rows == kRowsPerStatement)
            flush();
    }
    flush();
    t.commit();
}

// Customers of an office of this trade: shops and their owners. "<KIND> <NAME> <n>" for a firm
// (a common first word, SUPERMERCADO, begins one name in eight, all sorting late), "<NAME> <SURNAME> <n>"
// for a person, with a trade name, and a CNPJ or a CPF with valid check digits.
inline const char* const kCustomerKind[] = { "LOJA", "BOUTIQUE", "MAGAZINE", "SUPERMERCADO", "CASA", "BAZAR",
    "ATELIÊ", "EMPÓRIO" };
inline const char* const kPersonName[] = { "MARIA", "JOSÉ", "ANA", "ANTÔNIO", "FRANCISCA", "JOÃO", "ADRIANA", "CARLOS",
    "JULIANA", "PAULO", "MÁRCIA", "LUIZ", "SANDRA", "PEDRO", "PATRÍCIA", "SEBASTIÃO" };

// Inserts `count` customers into cadcliente, in one transaction.
inline void fillCustomers(Connection& db, int count)
{
    static const QString kColumns
        = QStringLiteral("INSERT INTO cadcliente (cliente, fantasia, cnpj, cpf, cidade, uf) VALUES ");
    static const QString kMarks = QStringLiteral("(?,?,?,?,?,?)");
    constexpr int kRowsPerStatement = 500;

    Sequence random(20241215);
    Transaction t(db);
    QVariantList params;
    QString marks;
    int rows = 0;
    auto pick = [&random](const auto& list) { return QString::fromUtf8(list[random.below(int(std::size(list)))]); };
    for (int i = 0; i < count; ++i) {
        const bool person = random.below(3) == 0;
        const QString name = person
            ? QStringLiteral("%1 %2 %3").arg(pick(kPersonName), pick(kCompanyLast)).arg(i)
            : QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(kCustomerKind[i % 8]), pick(kTradeName)).arg(i);
        const QString trade = pick(kTradeName) + QLatin1Char(' ') + pick(kTradeLine);
        const City& city = kCities[random.below(int(std::size(kCities)))];
        marks += rows ? QStringLiteral(",") + kMarks : kMarks;
        params << name << trade << (person ? QVariant() : QVariant(makeCnpj(random.digits(8), 1)))
               << (person ? QVariant(makeCpf(random.digits(9))) : QVariant()) << QString::fromUtf8(city.name)
               << QString::fromUtf8(city.uf);
        if (++rows == kRowsPerStatement) {
            db.execute(kColumns + marks, params);
            params.clear();
            marks.clear();
            rows = 0;
        }
    }
    if (rows)
        db.execute(kColumns + marks, params);
    t.commit();
}

} // namespace lumaro::bench
