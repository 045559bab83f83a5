/*
 * Finds the NF-e invoices in an XML stream and turns each into an NfeDocument, giving up on the
 * whole input at the first value it cannot read. readNfeDocuments walks the stream until an NFe
 * element starts and hands the reader to readSubtree, which consumes that element into a small
 * Node tree. A DocumentBuilder then looks the values up in the tree by element name. readSubtree
 * relies on the reader standing on the start tag when it is called. The remaining entry points are
 * thin wrappers over readNfeDocuments.
 */
#include "br/NfeReader.h"

#include "data/Errors.h"

#include <QFile>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

namespace lumaro::br {

namespace {

const QString kNfeNamespace = QStringLiteral("http://www.portalfiscal.inf.br/nfe");

// The NF-e layout nests a few levels only; anything far deeper is not an NF-e.
constexpr int kMaxDepth = 64;

// One element of an NFe subtree: just what is needed to look values up by path.
struct Node
{
    QString name;
    QString text;
    QXmlStreamAttributes attributes;
    // Each node owns its children, so dropping the root frees the whole tree, and with it the
    // nodes that child() and childrenNamed() point to.
    std::vector<std::unique_ptr<Node>> children;

    // The first match in file order wins, and null means there is none. Repeated elements need
    // childrenNamed.
    const Node* child(QStringView childName) const
    {
        for (const auto& c : children)
            if (c->name == childName)
                return c.get();
        return nullptr;
    }
    QList<const Node*> childrenNamed(QStringView childName) const
    {
        QList<const Node*> found;
        for (const auto& c : children)
            if (c->name == childName)
                found.append(c.get());
        return found;
    }
    // Text of a direct child, trimmed; empty when the child is absent.
    QString value(QStringView childName) const
    {
        const Node* c = child(childName);
        return c ? c->text.trimmed() : QString();
    }
};

bool isNfeNamespace(QStringView uri)
{
    // An element without a namespace is accepted too, so a file written without xmlns reads like
    // one that declares it.
    return uri.isEmpty() || uri == kNfeNamespace;
}

[[noreturn]] void throwXmlError(const QXmlStreamReader& xml)
{
    throw Error(QStringLiteral("O arquivo não é um XML válido (linha %1, coluna %2): %3")
                    .arg(xml.lineNumber())
                    .arg(xml.columnNumber())
                    .arg(xml.errorString()));
}

[[noreturn]] void throwDtd()
{
    throw Error(QStringLiteral("O arquivo contém uma declaração DOCTYPE (DTD), que uma NF-e não tem; "
                               "o arquivo não foi lido."));
}

// Reads the element the reader stands on (its start tag) and everything inside it. Elements of
// other namespaces (the XML signature) are skipped.
std::unique_ptr<Node> readSubtree(QXmlStreamReader& xml)
{
    auto root = std::make_unique<Node>();
    root->name = xml.name().toString();
    root->attributes = xml.attributes();
    // The open elements, outermost first; back() receives the next text or child. The end tag of
    // the NFe itself pops the root and ends the loop, leaving the reader on that tag.
    std::vector<Node*> stack { root.get() };
    int skipped = 0; // depth inside a foreign-namespace element
    while (!stack.empty()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (skipped > 0 || !isNfeNamespace(xml.namespaceUri())) {
                // Once inside a foreign element every start tag counts, whatever its namespace. A
                // Signature holding one SignedInfo goes to 1, 2, then back to 1 and 0, after which
                // reading resumes in the parent.
                ++skipped;
            } else {
                // The root is the first level, so 64 elements may be open at once and a 65th
                // nested one is refused. Skipped elements do not count.
                if (stack.size() >= size_t(kMaxDepth))
                    throw Error(QStringLiteral("O arquivo não é uma NF-e: elementos aninhados em excesso."));
                auto node = std::make_unique<Node>();
                node->name = xml.name().toString();
                node->attributes = xml.attributes();
                // Taken before the move below, which leaves node null.
                Node* raw = node.get();
                stack.back()->children.push_back(std::move(node));
                stack.push_back(raw);
            }
            break;
        case QXmlStreamReader::EndElement:
            if (skipped > 0)
                --skipped;
            else
                stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Appended, because the reader may deliver one text in several pieces. Indentation
            // between child elements collects here as well; value() trims it.
            if (skipped == 0)
                stack.back()->text += xml.text();
            break;
        case QXmlStreamReader::DTD:
            throwDtd();
        case QXmlStreamReader::Invalid:
            // A file cut off inside the NFe ends here. Without this exit the root would never be
            // popped and the loop would not end.
            throwXmlError(xml);
        default:
            break;
        }
    }
    return root;
}

// Converts the texts of one NF-e; every unreadable value is reported with its element's name.
class DocumentBuilder
{
public:
    // The index is the 1-based position of the invoice in the file and serves only the error
    // messages.
    explicit DocumentBuilder(int index)
        : m_index(index)
    { }

    NfeDocument build(const Node& nfe)
    {
        // infNFe and a valid key are the only required parts. Any other group that is absent
        // leaves the defaults of NfeDocument in place.
        const Node* inf = nfe.child(u"infNFe");
        if (!inf)
            fail(QStringLiteral("não tem o grupo infNFe"));
        NfeDocument doc;
        // A missing Id attribute arrives as an empty text, which accessKey refuses.
        doc.chaveNFe = accessKey(inf->attributes.value(QStringLiteral("Id")).toString().trimmed());
        doc.versao = inf->attributes.value(QStringLiteral("versao")).toString().trimmed();

        if (const Node* ide = inf->child(u"ide")) {
            doc.mod = integer(*ide, u"mod");
            doc.serie = integer(*ide, u"serie");
            doc.nNF = integer(*ide, u"nNF");
            doc.natOp = ide->value(u"natOp");
            doc.dhEmi = issueDateTime(*ide);
        }
        if (const Node* emitNode = inf->child(u"emit"))
            doc.emitter = party(*emitNode, u"enderEmit");
        if (const Node* dest = inf->child(u"dest")) {
            doc.recipient = party(*dest, u"enderDest");
            doc.hasRecipient = true;
        }
        if (const Node* total = inf->child(u"total"); total && total->child(u"ICMSTot"))
            doc.total = totals(*total->child(u"ICMSTot"));
        if (const Node* cobr = inf->child(u"cobr")) {
            for (const Node* dup : cobr->childrenNamed(u"dup")) {
                NfeDuplicata d;
                d.nDup = dup->value(u"nDup");
                d.dVenc = date(*dup, u"dVenc");
                d.vDup = decimal(*dup, u"vDup");
                doc.duplicatas.append(d);
            }
        }
        if (const Node* infAdic = inf->child(u"infAdic"))
            doc.infCpl = infAdic->value(u"infCpl");
        return doc;
    }

private:
    [[noreturn]] void fail(const QString& what) const
    {
        // For the second invoice and a serie of "x1" the user reads: A NF-e nº 2 do arquivo tem um
        // valor inválido em serie: "x1".
        throw Error(QStringLiteral("A NF-e nº %1 do arquivo %2.").arg(m_index).arg(what));
    }
    [[noreturn]] void badValue(QStringView element, const QString& text) const
    {
        fail(QStringLiteral("tem um valor inválido em %1: \"%2\"").arg(element.toString(), text.left(60)));
    }

    QString accessKey(const QString& id) const
    {
        // The Id is "NFe" and the 44 characters of the key; a few emitters write the key alone.
        const QString key = id.startsWith(QLatin1String("NFe")) ? id.mid(3) : id;
        // "NFe" plus the key makes 47 characters, of which mid(3) leaves 44. Only the length and
        // the characters are tested; lower-case letters fail.
        bool ok = key.size() == 44;
        for (QChar c : key)
            ok = ok && ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'));
        if (!ok)
            fail(QStringLiteral("tem uma chave de acesso inválida no atributo Id de infNFe: \"%1\"").arg(id.left(60)));
        return key;
    }

    int integer(const Node& parent, QStringView element) const
    {
        // An absent or empty element reads as 0, and "001" as 1. Text that is no whole number, or
        // one too large for an int, ends in badValue.
        const QString text = parent.value(element);
        if (text.isEmpty())
            return 0;
        bool ok = false;
        const int number = text.toInt(&ok);
        if (!ok)
            badValue(element, text);
        return number;
    }

    // Decimal values of the layout always use a point ("1234.56"), never a comma.
    double decimal(const Node& parent, QStringView element) const
    {
        const QString text = parent.value(element);
        if (text.isEmpty())
            return 0;
        bool ok = false;
        const double number = text.toDouble(&ok);
        if (!ok)
            badValue(element, text);
        return number;
    }

    QDate date(const Node& parent, QStringView element) const
    {
        const QString text = parent.value(element);
        if (text.isEmpty())
            return {};
        // Only the first ten characters count, so "2017-03-03T11:30:00" gives 2017-03-03.
        const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            badValue(element, text);
        return d;
    }

    // dhEmi (3.00 on): "2017-03-03T11:30:00-03:00". dEmi (before 3.00): "2013-12-28".
    QDateTime issueDateTime(const Node& ide) const
    {
        const QString text = ide.value(u"dhEmi");
        if (text.isEmpty()) {
            const QDate d = date(ide, u"dEmi");
            return d.isValid() ? QDateTime(d, QTime(0, 0), Qt::UTC) : QDateTime();
        }
        QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
        // ISODate also takes a date alone or a time without seconds. The length test turns those
        // away: "2017-03-03T11:30:00" has 19 characters.
        if (!dt.isValid() || text.size() < 19)
            badValue(u"dhEmi", text);
        // Such a text is parsed in the machine's own time zone. Rebuilding it as UTC keeps 11:30
        // as 11:30 wherever the program runs. With "-03:00" the text has 25 characters and stays
        // as parsed.
        if (text.size() == 19) // no offset written: keep the time as it stands
            dt = QDateTime(dt.date(), dt.time(), Qt::UTC);
        return dt;
    }

    NfeParty party(const Node& node, QStringView addressElement) const
    {
        NfeParty p;
        p.CNPJ = node.value(u"CNPJ");
        p.CPF = node.value(u"CPF");
        p.idEstrangeiro = node.value(u"idEstrangeiro");
        p.xNome = node.value(u"xNome");
        p.xFant = node.value(u"xFant");
        p.IE = node.value(u"IE");
        p.email = node.value(u"email");
        if (const Node* a = node.child(addressElement)) {
            p.address.xLgr = a->value(u"xLgr");
            p.address.nro = a->value(u"nro");
            p.address.xCpl = a->value(u"xCpl");
            p.address.xBairro = a->value(u"xBairro");
            p.address.cMun = a->value(u"cMun");
            p.address.xMun = a->value(u"xMun");
            p.address.UF = a->value(u"UF");
            p.address.CEP = a->value(u"CEP");
            p.address.cPais = a->value(u"cPais");
            // Assigned only when the element exists; otherwise an empty text would replace the
            // default "BRASIL".
            if (a->child(u"xPais"))
                p.address.xPais = a->value(u"xPais");
            p.address.fone = a->value(u"fone");
        }
        return p;
    }

    NfeTotals totals(const Node& t) const
    {
        NfeTotals r;
        r.vBC = decimal(t, u"vBC");
        r.vICMS = decimal(t, u"vICMS");
        r.vBCST = decimal(t, u"vBCST");
        r.vST = decimal(t, u"vST");
        r.vProd = decimal(t, u"vProd");
        r.vFrete = decimal(t, u"vFrete");
        r.vSeg = decimal(t, u"vSeg");
        r.vDesc = decimal(t, u"vDesc");
        r.vII = decimal(t, u"vII");
        r.vIPI = decimal(t, u"vIPI");
        r.vPIS = decimal(t, u"vPIS");
        r.vCOFINS = decimal(t, u"vCOFINS");
        r.vOutro = decimal(t, u"vOutro");
        r.vNF = decimal(t, u"vNF");
        return r;
    }

    int m_index;
};

} // namespace

QList<NfeDocument> readNfeDocuments(const QByteArray& data)
{
    // Blank data would otherwise be reported as malformed XML.
    if (data.trimmed().isEmpty())
        throw Error(QStringLiteral("O arquivo está vazio."));

    QXmlStreamReader xml(data);
    QList<NfeDocument> documents;
    QString rootName;
    // atEnd() also turns true after an error, so the cause is checked once the loop is over.
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            throwDtd();
        case QXmlStreamReader::StartElement:
            if (rootName.isEmpty())
                rootName = xml.name().toString();
            // An NFe anywhere: at the root, inside nfeProc, or in a batch (enviNFe). References to
            // other invoices (a CT-e's infNFe) are not NFe elements and are passed over.
            if (xml.name() == u"NFe" && isNfeNamespace(xml.namespaceUri())) {
                // readSubtree consumes everything up to the matching end tag, so the loop goes on
                // with the next NFe of a batch. The tree is freed after each invoice, so only one
                // is held at a time.
                const std::unique_ptr<Node> nfe = readSubtree(xml);
                documents.append(DocumentBuilder(int(documents.size()) + 1).build(*nfe));
            }
            break;
        default:
            break;
        }
    }
    // An error after the last NFe still discards the invoices already read.
    if (xml.hasError())
        throwXmlError(xml);
    if (documents.isEmpty())
        throw Error(QStringLiteral("O arquivo não contém uma NF-e (o documento é \"%1\").").arg(rootName));
    return documents;
}

QList<NfeDocument> readNfeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(path, file.errorString()));
    return readNfeDocuments(file.readAll());
}

NfeDocument readNfe(const QByteArray& xml)
{
    // first() needs a non-empty list, which holds because readNfeDocuments throws when it finds
    // none. All invoices are read first, so an unreadable second one also fails this call.
    return readNfeDocuments(xml).first();
}

NfeDocument readNfe(const QString& path)
{
    return readNfeFile(path).first();
}

} // namespace lumaro::br
