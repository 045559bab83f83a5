/*
 * Turns the XML of NF-e invoices, their events and their summaries into plain structures, or
 * throws an Error whose Portuguese message tells the user where and why the data was refused.
 * Bytes pass through parseStrict, which brings them to UTF-8, parses them and refuses what pugixml
 * would let through. The readers then search the tree by local name and a ValueReader checks each
 * number, date and amount. No state outlives a call, but many helpers return views, so the buffer,
 * tree or scratch string behind a view must still exist and be unchanged while it is used. A
 * single bad value refuses the whole file; nfeFileKind alone swallows errors and works on partial
 * trees.
 */
#include "purchases/NfeReader.h"

#include "data/Errors.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace lumaro::br {

namespace {

// Compared as text by inNfeNamespace and never opened as an address.
constexpr std::string_view kNfeNamespace = "http://www.portalfiscal.inf.br/nfe";

// Every refusal in this file is thrown here. Because it does not return, callers may dereference
// an optional right after the check that calls it.
[[noreturn]] void fail(const QString& message)
{
    throw Error(message);
}

// Whole megabytes by integer division, so a limit that is not a multiple of 1 MB would be shown
// rounded down.
QString limitText()
{
    return QStringLiteral("%1 MB").arg(kNfeMaxFileSize / (1024 * 1024));
}

// A size in bytes, every digit shown: one byte over the limit must not read as the limit itself.
QString bytesText(qint64 bytes)
{
    // The Brazilian locale groups thousands with points: 1048577 reads "1.048.577".
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(bytes);
}

// ---------------------------------------------------------------------------------------------
// Bytes to UTF-8

bool isXmlSpace(char c)
{
    // Exactly the four white space characters of XML. std::isspace would also take form feed and
    // vertical tab, and depends on the locale.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Returns a narrower view of the same bytes without copying, so the caller's buffer has to outlive
// the result. Text of white space alone gives an empty view.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isXmlSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isXmlSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Malformed sequences become replacement characters instead of failing. utf8Text counts on this
// when it quotes the start of a file that has not been checked yet.
QString toQString(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Offset of the first byte that does not belong to a well-formed UTF-8 sequence, or -1.
qsizetype invalidUtf8At(std::string_view text)
{
    // Read as unsigned bytes: where char is signed, bytes from 0x80 up would be negative and pass
    // the ASCII test below.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype n = qsizetype(text.size());
    qsizetype i = 0;
    while (i < n) {
        // Plain ASCII goes eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            // Copied with memcpy because s + i need not be aligned for a 64-bit read.
            std::memcpy(&word, s + i, 8);
            // The mask holds the top bit of each of the eight bytes, so the test does not depend
            // on byte order. A bit that is set only says that some byte of the word is not ASCII;
            // the code below finds it byte by byte.
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        // Reached when the words ended exactly at the end of the text; s[i] would then lie past
        // it.
        if (i >= n)
            break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length;
        std::uint32_t cp;
        // The smallest code point that needs a sequence of this length, used below to refuse
        // overlong forms.
        std::uint32_t least;
        if ((c & 0xE0) == 0xC0) {
            length = 2, cp = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, cp = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, cp = c & 0x07, least = 0x10000;
        } else {
            // A continuation byte with no start byte before it (0x80 to 0xBF), or a byte from 0xF8
            // up, which starts nothing in UTF-8.
            return i;
        }
        // The text ends inside the sequence; without this the loop would read past the buffer.
        if (i + length > n)
            return i;
        for (int k = 1; k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return i;
            // Each continuation byte adds six bits: for C3 A7, 0x03 shifted left by six is 0xC0,
            // and with 0x27 it gives 0xE7, "ç".
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Refuses overlong forms (C0 AF would decode to 0x2F, below 0x80), values past the end of
        // Unicode, and surrogates, which belong to UTF-16 only.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += length;
    }
    return -1;
}

// 1-based line and column (in characters) of a byte offset of UTF-8 text.
std::pair<int, int> lineAndColumn(std::string_view text, size_t offset)
{
    // An offset past the end is taken as the end itself. The walk starts at the first byte each
    // time, which is affordable because callers ask for a position only when they are about to
    // fail.
    offset = std::min(offset, text.size());
    int line = 1;
    int column = 1;
    for (size_t i = 0; i < offset; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            // Continuation bytes are not counted, so an accented letter moves the column by one
            // and not by two.
            ++column;
        }
    }
    return { line, column };
}

// The encoding named in the XML declaration as written; empty when there is none.
std::string declaredEncoding(std::string_view text)
{
    // The declaration counts only at the very first byte, so a byte-order mark must already be
    // gone. Text without one returns empty here and is later checked as UTF-8.
    if (text.substr(0, 5) != "<?xml")
        return {};
    // Keeps the search inside the declaration, so the word "encoding" in the body is not mistaken
    // for it. Without a "?>" the whole text is searched.
    const std::string_view declaration = text.substr(0, text.find("?>"));
    size_t pos = declaration.find("encoding");
    if (pos == std::string_view::npos)
        return {};
    // Eight is the length of "encoding"; what follows may be white space, an equals sign, more
    // white space and then the quote.
    pos += 8;
    while (pos < declaration.size() && isXmlSpace(declaration[pos]))
        ++pos;
    if (pos >= declaration.size() || declaration[pos] != '=')
        return {};
    ++pos;
    while (pos < declaration.size() && isXmlSpace(declaration[pos]))
        ++pos;
    if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\''))
        return {};
    // The closing quote must be the same character as the opening one, single or double. Either
    // way encoding = 'UTF-8' returns UTF-8.
    const size_t end = declaration.find(declaration[pos], pos + 1);
    if (end == std::string_view::npos)
        return {};
    return std::string(declaration.substr(pos + 1, end - pos - 1));
}

std::string lowerCase(std::string text)
{
    // The cast to unsigned char is required: std::tolower has undefined behaviour for a negative
    // char.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// windows-1252 differs from ISO-8859-1 in 0x80..0x9F only; its five unassigned bytes keep the
// ISO-8859-1 meaning.
QString fromWindows1252(std::string_view text)
{
    static constexpr char16_t high[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
        0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
        0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };
    // One byte becomes exactly one UTF-16 unit, so the length is known beforehand. The memory is
    // not initialised, and the loop has to write every unit.
    QString result(qsizetype(text.size()), Qt::Uninitialized);
    QChar* out = result.data();
    for (char c : text) {
        // Byte 0x80 takes high[0] and 0x9F takes high[31]; all others, such as 0x7F or 0xA0, keep
        // their own number as code point.
        const unsigned char b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return result;
}

// The data as UTF-8 without a byte-order mark: a view into data when it already is UTF-8, else
// converted into converted. Throws on data that is empty, not XML, in an encoding this reader
// does not know, or not the UTF-8 it claims to be.
std::string_view utf8Text(const QByteArray& data, QByteArray& converted)
{
    // The lambda below holds raw by reference, so after a prefix is removed it looks at the new
    // start.
    std::string_view raw(data.constData(), size_t(data.size()));
    const auto startsWith = [&raw](std::string_view prefix) { return raw.substr(0, prefix.size()) == prefix; };

    // Byte-order marks are tried first, then the first two characters of a declaration in UTF-16
    // without a mark. Those patterns are built with an explicit length because a plain literal
    // would end at its first NUL.
    std::optional<QStringConverter::Encoding> utf16;
    if (startsWith("\xFF\xFE")) {
        utf16 = QStringConverter::Utf16LE;
        raw.remove_prefix(2);
    } else if (startsWith("\xFE\xFF")) {
        utf16 = QStringConverter::Utf16BE;
        raw.remove_prefix(2);
    } else if (startsWith(std::string_view("<\0?\0", 4))) {
        // Nothing is removed here: these bytes are the start of the declaration and not a mark.
        utf16 = QStringConverter::Utf16LE;
    } else if (startsWith(std::string_view("\0<\0?", 4))) {
        utf16 = QStringConverter::Utf16BE;
    }

    std::string_view text;
    // Stays empty for UTF-16 input, whose encoding was settled from the bytes; the name in its
    // declaration no longer describes the converted text.
    std::string declared;
    if (utf16) {
        QStringDecoder decoder(*utf16);
        const QString decoded = decoder.decode(QByteArrayView(raw.data(), qsizetype(raw.size())));
        // The decoder passes a lone surrogate through; it is no character at all.
        if (decoder.hasError() || !decoded.isValidUtf16())
            fail(QStringLiteral("O arquivo está em UTF-16 mas tem caracteres inválidos; o arquivo não foi lido."));
        // The returned view points into this buffer, which belongs to the caller and must stay
        // alive and unchanged while the view is used.
        converted = decoded.toUtf8();
        text = std::string_view(converted.constData(), size_t(converted.size()));
    } else {
        // Has to come before declaredEncoding, which looks for "<?xml" at the first byte. Only the
        // view moves on; the data is not copied.
        if (startsWith("\xEF\xBB\xBF"))
            raw.remove_prefix(3);
        text = raw;
        declared = declaredEncoding(text);
    }

    // Only these tests use the trimmed view. The text is returned untrimmed so that line numbers
    // in messages count from the start of the file.
    const std::string_view content = trimmed(text);
    if (content.empty())
        fail(QStringLiteral("O arquivo está vazio."));
    // Can be tested before any conversion, since "<" is the same single byte in UTF-8, ISO-8859-1
    // and windows-1252.
    if (content.front() != '<') {
        // Only what can be shown of the start: a binary file's bytes become spaces, not garbage.
        QString start = toQString(content.substr(0, 20));
        for (QChar& c : start)
            if (!c.isPrint() || c == QChar::ReplacementCharacter || c.isSurrogate())
                c = u' ';
        // An empty result means that none of the first twenty bytes gave a printable character,
        // and the file is then reported as binary.
        start = start.simplified();
        fail(start.isEmpty() ? QStringLiteral("O arquivo não é um XML (é um arquivo binário).")
                             : QStringLiteral("O arquivo não é um XML (começa com \"%1\").").arg(start));
    }
    // The decoder has already checked UTF-16 text, and toUtf8 writes well-formed UTF-8, so the
    // tests below have nothing to add.
    if (utf16)
        return text;

    // Lower case is used for comparing only; the refusal message quotes the name as the file wrote
    // it, cut to 40 bytes.
    const std::string encoding = lowerCase(declared);
    if (encoding == "iso-8859-1" || encoding == "iso8859-1" || encoding == "iso_8859-1" || encoding == "latin1"
        || encoding == "latin-1" || encoding == "l1") {
        // Cannot fail, because every byte is a character of Latin-1. A file that declares this
        // while holding UTF-8 is therefore read with two characters for each accented letter.
        converted = QString::fromLatin1(text.data(), qsizetype(text.size())).toUtf8();
        return std::string_view(converted.constData(), size_t(converted.size()));
    }
    if (encoding == "windows-1252" || encoding == "cp1252") {
        converted = fromWindows1252(text).toUtf8();
        return std::string_view(converted.constData(), size_t(converted.size()));
    }
    // No declared encoding means UTF-8, as XML prescribes. ASCII is a subset of it and takes the
    // same path, including the check below.
    if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii" && encoding != "ascii")
        fail(QStringLiteral("O arquivo declara a codificação \"%1\", que não é aceita (use UTF-8 ou ISO-8859-1); "
                            "o arquivo não foi lido.")
                 .arg(QString::fromLatin1(declared.data(), qsizetype(std::min<size_t>(declared.size(), 40)))));
    // Checked before parsing, because pugixml copies malformed UTF-8 into the tree without
    // reporting it.
    if (const qsizetype bad = invalidUtf8At(text); bad >= 0)
        fail(QStringLiteral("O arquivo tem um caractere que não é UTF-8 válido na linha %1; salve-o em UTF-8 ou "
                            "declare a codificação usada (por exemplo encoding=\"ISO-8859-1\").")
                 .arg(lineAndColumn(text, size_t(bad)).first));
    return text;
}

// ---------------------------------------------------------------------------------------------
// Parsing

[[noreturn]] void failDtd()
{
    // Used for both ways a DOCTYPE shows up: one the parser stumbles over, and a well-formed one
    // kept as a node.
    fail(QStringLiteral("O arquivo contém uma declaração DOCTYPE (DTD), que uma NF-e não tem; "
                        "o arquivo não foi lido."));
}

// The part of a (possibly prefixed) element name after the colon.
std::string_view localName(const char* name)
{
    // "nfe:infNFe" gives "infNFe". The result points into the name it was given, which belongs to
    // the document.
    const char* colon = std::strrchr(name, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(name);
}

// Compares without allocating. The wanted name must be a non-empty literal, since local[0] is
// read. Testing for the terminator after the match keeps "NFe" from matching a longer name that
// starts the same way.
bool hasLocalName(const char* name, std::string_view local)
{
    // Most names have no prefix: compared from their start, most differ at the first character.
    if (name[0] == local[0] && std::strncmp(name, local.data(), local.size()) == 0 && name[local.size()] == '\0')
        return true;
    // Only a name with a prefix gets past this point, for instance "ns:NFe".
    const char* colon = std::strchr(name, ':');
    if (!colon)
        return false;
    // Cannot be null: the search starts at a colon, so it finds at least that one.
    const char* after = std::strrchr(colon, ':') + 1;
    return std::strncmp(after, local.data(), local.size()) == 0 && after[local.size()] == '\0';
}

// Names shown to the user lose their prefix.
QString elementName(pugi::xml_node node)
{
    return QString::fromUtf8(localName(node.name()).data(), qsizetype(localName(node.name()).size()));
}

QString parseProblem(pugi::xml_parse_status status)
{
    // A bad DOCTYPE is not listed because parseStrict hands that status to failDtd before asking
    // for a text. Codes without a text of their own fall to the general one.
    switch (status) {
    case pugi::status_out_of_memory:
        return QStringLiteral("memória insuficiente");
    case pugi::status_unrecognized_tag:
        return QStringLiteral("marcação desconhecida");
    case pugi::status_bad_pi:
        return QStringLiteral("instrução de processamento malformada");
    case pugi::status_bad_comment:
        return QStringLiteral("comentário malformado");
    case pugi::status_bad_cdata:
        return QStringLiteral("seção CDATA malformada");
    case pugi::status_bad_pcdata:
        return QStringLiteral("texto malformado");
    case pugi::status_bad_start_element:
        return QStringLiteral("marca de abertura de elemento malformada");
    case pugi::status_bad_attribute:
        return QStringLiteral("atributo malformado");
    case pugi::status_bad_end_element:
        return QStringLiteral("marca de fechamento de elemento malformada");
    case pugi::status_end_element_mismatch:
        return QStringLiteral("a marca de fechamento não corresponde ao elemento aberto");
    case pugi::status_no_document_element:
        return QStringLiteral("não há nenhum elemento");
    default:
        return QStringLiteral("erro de sintaxe");
    }
}

// The whole document parsed from the UTF-8 text. On a syntax error the partial tree stays in
// document and the result says what failed. Entities other than the five predefined ones and
// character references are never expanded; the DOCTYPE is kept as a node so it can be refused.
//
// White space between two pieces of one text (" " in "<![CDATA[A & B]]> <!-- x -->LTDA") is a
// piece of its own that the parser drops unless told to keep it; it is kept only when the text
// has comments, CDATA sections or processing instructions past the declaration, so plain files
// do not pay for a node per indentation.
pugi::xml_parse_result parse(pugi::xml_document& document, std::string_view text)
{
    // Without parse_doctype the parser would skip a DOCTYPE silently and parseStrict could not
    // refuse it.
    unsigned options = pugi::parse_default | pugi::parse_doctype;
    // The scan starts at the end of the declaration, whose own "<?" would otherwise count as a
    // processing instruction. If "?>" is missing, the body is empty and nothing is scanned.
    const size_t bodyStart = text.substr(0, 5) == "<?xml" ? std::min(text.find("?>"), text.size()) : 0;
    // A comment, a CDATA section or a processing instruction in the body: one pass over the tags.
    const std::string_view body = text.substr(bodyStart);
    // memchr jumps from one "<" to the next. The bound on at + 1 stops the scan at a "<" that is
    // the last byte, since at[1] would lie outside the text.
    for (const char* at = body.data(), *end = body.data() + body.size();
         (at = static_cast<const char*>(std::memchr(at, '<', size_t(end - at)))) && at + 1 < end; ++at) {
        if (at[1] == '!' || at[1] == '?') {
            options |= pugi::parse_ws_pcdata;
            break;
        }
    }
    // load_buffer parses its own copy, so text stays untouched and the later checks can read it
    // again. Naming UTF-8 keeps the parser from guessing; offsets in its result are therefore
    // offsets into text.
    return document.load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
}

// The parser takes a NUL byte for the end of the data: whatever follows would be ignored, and a
// NUL inside a text would read as a missing end tag. A NUL is no character of XML at all.
void refuseNul(std::string_view text)
{
    const void* found = std::memchr(text.data(), 0, text.size());
    if (!found)
        return;
    const size_t at = size_t(static_cast<const char*>(found) - text.data());
    const auto [line, column] = lineAndColumn(text, at);
    // The set is given with its length, five, because its first character is the NUL itself.
    const bool onlyNulsAfter = text.find_first_not_of(std::string_view("\0 \t\r\n", 5), at) == std::string_view::npos;
    // Tells a complete document padded with NULs after its last tag from one with a NUL in the
    // middle, such as inside a name. Both are refused, with different messages.
    if (onlyNulsAfter && trimmed(text.substr(0, at)).ends_with('>'))
        fail(QStringLiteral("O arquivo termina com bytes nulos (NUL) depois da linha %1, coluna %2; um XML não pode "
                            "conter esse caractere e o arquivo não foi lido.")
                 .arg(line)
                 .arg(column));
    fail(QStringLiteral("O arquivo tem um byte nulo (NUL) na linha %1, coluna %2; um XML não pode conter esse "
                        "caractere e o arquivo não foi lido.")
             .arg(line)
             .arg(column));
}

// What follows the root element may only be white space, comments and processing instructions;
// the parser passes over anything else without a word.
void refuseTextAfterRoot(std::string_view text, pugi::xml_node root)
{
    // Works backwards from the end of the text, taking off one trailing comment or processing
    // instruction per turn until something else is last. Each turn shortens the rest, so the loop
    // ends.
    std::string_view rest = text;
    for (;;) {
        rest = trimmed(rest);
        if (rest.ends_with("-->")) {
            const size_t open = rest.rfind("<!--");
            if (open == std::string_view::npos)
                break;
            rest = rest.substr(0, open);
        } else if (rest.ends_with("?>")) {
            const size_t open = rest.rfind("<?");
            // An opening at offset 0 is the XML declaration, which stands before the root and must
            // not be peeled off.
            if (open == std::string_view::npos || open == 0)
                break;
            rest = rest.substr(0, open);
        } else {
            break;
        }
    }
    // The root ends with its end tag "</name>" (white space allowed before ">"), or "/>" when empty.
    bool closed = false;
    if (rest.ends_with('>')) {
        // Removing the ">" and then white space turns "</NFe >" into "</NFe", which leaves the
        // name last with "</" before it.
        std::string_view tag = trimmed(rest.substr(0, rest.size() - 1));
        // The full name with its prefix, because the end tag repeats it as the start tag wrote it.
        const std::string_view name(root.name());
        // A root with children must have an end tag; only a root without any may also end in "/>".
        if (root.first_child())
            closed = tag.ends_with(name) && tag.substr(0, tag.size() - name.size()).ends_with("</");
        else
            closed = tag.ends_with('/') || (tag.ends_with(name) && tag.substr(0, tag.size() - name.size()).ends_with("</"));
    }
    if (!closed) {
        // Where the stray text starts: past the last tag before it, white space skipped.
        size_t at = rest.rfind('>');
        // For "</NFe> abc" this is the position after ">", and the loop then moves on to the "a".
        // With no ">" at all the search begins at the start.
        at = at == std::string_view::npos ? 0 : at + 1;
        while (at < rest.size() && isXmlSpace(rest[at]))
            ++at;
        // rest is a view into text, so the difference of the two pointers is the offset at which
        // it begins.
        const auto [line, column] = lineAndColumn(text, size_t(rest.data() - text.data()) + at);
        fail(QStringLiteral("O arquivo não é um XML válido: há texto depois do fim do elemento <%1> (linha %2, "
                            "coluna %3).")
                 .arg(elementName(root))
                 .arg(line)
                 .arg(column));
    }
}

// The same attribute twice on one element makes the XML not well-formed; the parser keeps both.
void refuseRepeatedAttributes(std::string_view text, pugi::xml_node root)
{
    // Walks the tree through parent and sibling links instead of recursion, so deeply nested
    // elements do not use up the stack.
    pugi::xml_node node = root;
    while (node) {
        if (node.type() == pugi::node_element) {
            // Compares each pair of attributes once, by full name including the prefix.
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
                for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute())
                    if (std::strcmp(a.name(), b.name()) == 0) {
                        // offset_debug returns a negative number when the position is not known;
                        // that is shown as the start of the file.
                        const auto [line, column] = lineAndColumn(text, size_t(std::max<ptrdiff_t>(node.offset_debug(), 0)));
                        fail(QStringLiteral("O arquivo não é um XML válido (linha %1, coluna %2): o elemento <%3> tem "
                                            "o atributo %4 mais de uma vez.")
                                 .arg(line)
                                 .arg(column)
                                 .arg(elementName(node), QString::fromUtf8(a.name())));
                    }
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs to the nearest ancestor that has a following sibling. Stopping at root keeps the
        // walk inside it.
        while (node && node != root && !node.next_sibling())
            node = node.parent();
        if (!node || node == root)
            break;
        node = node.next_sibling();
    }
}

// Parses the data and refuses anything that is not one well-formed XML document without a DTD.
void parseStrict(pugi::xml_document& document, const QByteArray& data, QByteArray& converted)
{
    // Tested before any conversion or parsing, and needed even after readLimited because callers
    // can also pass data from memory.
    if (data.size() > kNfeMaxFileSize)
        fail(QStringLiteral("O arquivo tem mais de %1, o limite de um XML de NF-e; o arquivo não foi lido.")
                 .arg(limitText()));
    const std::string_view text = utf8Text(data, converted);
    // Must follow the conversion, since UTF-16 files are full of NUL bytes that are part of
    // ordinary letters, and must precede the parser, which stops at a NUL.
    refuseNul(text);
    const pugi::xml_parse_result result = parse(document, text);
    if (!result) {
        // A malformed or unfinished DOCTYPE gets the same answer as a well-formed one instead of a
        // syntax message.
        if (result.status == pugi::status_bad_doctype)
            failDtd();
        const std::string_view content = trimmed(text);
        // Two signs of a truncated file: the last character does not close a tag, or the parser
        // reached the end with an element still open, as in "<a><b></b>". Taking back() is allowed
        // because utf8Text has refused text of white space only.
        const bool endedEarly = content.back() != '>'
            || (result.status == pugi::status_end_element_mismatch && size_t(result.offset) + 1 >= content.size());
        // The partial tree names the root if its start tag was read; otherwise the text broke off
        // before that.
        const pugi::xml_node root = document.document_element();
        if (endedEarly && result.status != pugi::status_no_document_element)
            fail(root ? QStringLiteral("O arquivo está incompleto: o XML termina antes de fechar o elemento <%1>.")
                            .arg(elementName(root))
                      : QStringLiteral("O arquivo está incompleto: o XML termina no meio de uma marca."));
        const auto [line, column] = lineAndColumn(text, size_t(result.offset));
        fail(QStringLiteral("O arquivo não é um XML válido (linha %1, coluna %2): %3.")
                 .arg(line)
                 .arg(column)
                 .arg(parseProblem(result.status)));
    }
    // pugixml accepts several top-level elements, so they are counted here. An XML document has
    // exactly one.
    int roots = 0;
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_doctype)
            failDtd();
        if (node.type() == pugi::node_element)
            ++roots;
    }
    if (roots > 1)
        fail(QStringLiteral("O arquivo não é um XML válido: tem mais de um elemento raiz."));
    // Relies on the count above: the end of the text is compared with the name of the only root.
    refuseTextAfterRoot(text, document.document_element());
    refuseRepeatedAttributes(text, document.document_element());
}

// True when the element is in the NF-e namespace or in none (files written without xmlns).
bool inNfeNamespace(pugi::xml_node element)
{
    // Builds the attribute that would declare the element's namespace, "xmlns" or, for "nfe:NFe",
    // "xmlns:nfe", and looks for it on the element and then upwards.
    const std::string_view name(element.name());
    const size_t colon = name.find(':');
    std::string attribute = "xmlns";
    if (colon != std::string_view::npos)
        attribute.append(":").append(name.substr(0, colon));
    // The nearest declaration decides. The loop ends at the document node, which is not an
    // element.
    for (pugi::xml_node node = element; node.type() == pugi::node_element; node = node.parent()) {
        if (const pugi::xml_attribute a = node.attribute(attribute.c_str())) {
            const std::string_view uri(a.value());
            // An empty value undoes an outer default namespace, so the element counts as being in
            // none.
            return uri.empty() || uri == kNfeNamespace;
        }
    }
    // With no declaration found, a name without prefix is in no namespace and accepted; a prefix
    // that nobody declared is not.
    return colon == std::string_view::npos;
}

// Calls found(element) for every element named local (in the NF-e namespace or none) under
// root in document order, without looking inside the elements found.
template<typename Found> void forEachElement(pugi::xml_node root, std::string_view local, Found found)
{
    // Starts below root, so root itself is never reported. Callers pass the document node, which
    // makes the root element the first candidate.
    pugi::xml_node node = root.first_child();
    while (node) {
        bool descend = false;
        if (node.type() == pugi::node_element) {
            // The name goes first because it is cheap; the namespace test may climb through all
            // the ancestors.
            if (hasLocalName(node.name(), local) && inNfeNamespace(node))
                found(node);
            else
                descend = bool(node.first_child());
        }
        if (descend) {
            node = node.first_child();
            continue;
        }
        // With nothing to descend into, goes back up until some ancestor has a next sibling, and
        // ends on reaching root.
        while (node && node != root && !node.next_sibling())
            node = node.parent();
        if (!node || node == root)
            break;
        node = node.next_sibling();
    }
}

bool holds(pugi::xml_node root, std::string_view local)
{
    bool any = false;
    // The search runs through the rest of the tree even after a match.
    forEachElement(root, local, [&any](pugi::xml_node) { any = true; });
    return any;
}

// The first direct child with this local name; its namespace is not looked at. An absent child is
// a null node, which pugixml lets callers query like an empty one, so calls such as child(child(a,
// b), c) need no tests in between.
pugi::xml_node child(pugi::xml_node parent, std::string_view local)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && hasLocalName(c.name(), local))
            return c;
    return {};
}

// The text inside an element (its text and CDATA pieces joined), XML white space trimmed; empty
// for an absent element. scratch holds the joined text when there is more than one piece.
std::string_view rawText(pugi::xml_node element, std::string& scratch)
{
    pugi::xml_node piece = element.first_child();
    if (!piece)
        return {};
    // The usual case, a single piece, returns a view into the document without copying. A single
    // piece that is not text, such as a nested element, gives an empty view.
    if (!piece.next_sibling())
        return (piece.type() == pugi::node_pcdata || piece.type() == pugi::node_cdata) ? trimmed(piece.value())
                                                                                       : std::string_view();
    // The joined text lives in scratch, so the next call with the same string overwrites what an
    // earlier view shows.
    scratch.clear();
    // Takes only the element's own pieces: "A", a comment and "B" give "AB", while text inside
    // nested elements is left out.
    for (; piece; piece = piece.next_sibling())
        if (piece.type() == pugi::node_pcdata || piece.type() == pugi::node_cdata)
            scratch.append(piece.value());
    return trimmed(scratch);
}

// Text of a child element, trimmed; empty when the child is absent.
QString textOf(pugi::xml_node parent, std::string_view local)
{
    std::string scratch;
    // toQString copies the text before scratch goes out of scope. The second trimming also removes
    // spaces that XML does not count as such, for instance a no-break space at either end.
    return toQString(rawText(child(parent, local), scratch)).trimmed();
}

// A value as a message shows it: in quotes, at most 60 characters.
QString shownValue(QString text)
{
    // 57 characters and three points make the 60.
    if (text.size() > 60)
        text = text.left(57) + QStringLiteral("...");
    return u'"' + text + u'"';
}

QString shownValue(std::string_view value)
{
    return shownValue(toQString(value));
}

// ---------------------------------------------------------------------------------------------
// Values in the layout's forms

bool readDigits(std::string_view s, size_t pos, size_t count, int& value)
{
    // Reports false instead of reading past the end. On false, value may be unset or hold part of
    // the digits, so callers use it only after true. With count at most nine, as in this file, the
    // result fits an int.
    if (pos + count > s.size())
        return false;
    value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        // Signs and spaces are refused as well, so "-1" is not a number here.
        if (s[i] < '0' || s[i] > '9')
            return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// An amount: 1 to 13 digits, optionally a point and one or two decimals ("1234.5", "1234.56").
std::optional<double> parseAmount(std::string_view s)
{
    const size_t point = s.find('.');
    // When there is no point, its position is npos and substr takes the whole text.
    const std::string_view whole = s.substr(0, point);
    const std::string_view decimals = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    if (whole.empty() || whole.size() > 13)
        return std::nullopt;
    // A point must be followed by one or two digits: "12." and "12.345" are refused.
    if (point != std::string_view::npos && (decimals.empty() || decimals.size() > 2))
        return std::nullopt;
    // Collected as an integer number of cents to avoid adding up rounding errors. At most 13 + 2 =
    // 15 digits fit both the 64-bit integer and, exactly, a double.
    std::int64_t cents = 0;
    for (char c : whole) {
        if (c < '0' || c > '9')
            return std::nullopt;
        cents = cents * 10 + (c - '0');
    }
    for (size_t i = 0; i < 2; ++i) {
        // A missing decimal counts as zero: "1234.5" goes from 1234 to 12345 to 123450 cents,
        // which is 1234.50.
        const char c = i < decimals.size() ? decimals[i] : '0';
        if (c < '0' || c > '9')
            return std::nullopt;
        cents = cents * 10 + (c - '0');
    }
    return double(cents) / 100.0;
}

// AAAA-MM-DD
std::optional<QDate> parseDate(std::string_view s)
{
    int year, month, day;
    // The length is tested first, which makes the fixed positions valid to read.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !readDigits(s, 0, 4, year) || !readDigits(s, 5, 2, month)
        || !readDigits(s, 8, 2, day))
        return std::nullopt;
    const QDate date(year, month, day);
    // Digits in the right places can still be no date: 2024-02-30 stops here.
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// AAAA-MM-DDThh:mm:ss followed by the offset ±hh:mm; without the offset only when offsetOptional
// (the time is then taken as UTC, as it stands).
std::optional<QDateTime> parseDateTime(std::string_view s, bool offsetOptional)
{
    // 25 characters are a date and time with an offset, 19 the same without it. Other lengths,
    // such as the form ending in "Z", are refused.
    if (s.size() != 25 && !(offsetOptional && s.size() == 19))
        return std::nullopt;
    const std::optional<QDate> date = parseDate(s.substr(0, 10));
    int hour, minute, second;
    // parseDate has seen only the first ten characters, so separators and ranges from the "T" on
    // are checked here. A leap second, written 60, is refused.
    if (!date || s[10] != 'T' || s[13] != ':' || s[16] != ':' || !readDigits(s, 11, 2, hour)
        || !readDigits(s, 14, 2, minute) || !readDigits(s, 17, 2, second) || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QTime time(hour, minute, second);
    if (s.size() == 19)
        return QDateTime(*date, time, Qt::UTC);
    int offsetHours, offsetMinutes;
    // Offsets up to 14:00 in either direction are accepted.
    if ((s[19] != '+' && s[19] != '-') || s[22] != ':' || !readDigits(s, 20, 2, offsetHours)
        || !readDigits(s, 23, 2, offsetMinutes) || offsetMinutes > 59 || offsetHours * 60 + offsetMinutes > 14 * 60)
        return std::nullopt;
    // The sign applies to hours and minutes together: -03:30 is -(3 × 3600 + 30 × 60) = -12600
    // seconds.
    const int offset = (s[19] == '-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
    // Keeps the local time as written together with its offset, instead of converting it to UTC.
    return QDateTime(*date, time, Qt::OffsetFromUTC, offset);
}

// A whole number of at most nine digits.
std::optional<int> parseNumber(std::string_view s)
{
    // Nine digits at most, since 999999999 still fits a 32-bit int and ten digits might not.
    // Leading zeros are allowed: "007" is 7.
    if (s.empty() || s.size() > 9)
        return std::nullopt;
    int value = 0;
    if (!readDigits(s, 0, s.size(), value))
        return std::nullopt;
    return value;
}

// Lenient reading of a status code that is only informative: 0 when unreadable.
int statusCode(pugi::xml_node parent)
{
    std::string scratch;
    // Zero matches none of the codes that are compared in this file, so an unreadable status never
    // counts as a cancellation.
    return parseNumber(rawText(child(parent, "cStat"), scratch)).value_or(0);
}

// Tests the form alone: 44 characters, each 0 to 9 or A to Z. The explicit ranges keep out lower
// case and the digits of other scripts, which QChar::isDigit would accept.
bool isAccessKey(const QString& key)
{
    if (key.size() != 44)
        return false;
    for (QChar c : key)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z')))
            return false;
    return true;
}

// The feminine form goes with "NF-e" and "duplicata" ("1ª"), the masculine one with "evento"
// ("1º").
QString ordinal(int n, bool feminine)
{
    return QString::number(n) + (feminine ? u'ª' : u'º');
}

// Reads the values of one element (an NF-e, a duplicata, an event) and names that element in the
// message of every value it refuses: "A NF-e 4711 tem um valor inválido em vNF: ...".
class ValueReader
{
public:
    explicit ValueReader(QString subject)
        : m_subject(std::move(subject))
    { }

    // Lets a reader begin with a position in the file and change to a number or key as soon as
    // that has been read.
    void setSubject(const QString& subject) { m_subject = subject; }
    const QString& subject() const { return m_subject; }

    // Adds the subject before and the full stop after, so callers pass only the middle of the
    // sentence.
    [[noreturn]] void refuse(const QString& what) const { fail(m_subject + u' ' + what + u'.'); }
    [[noreturn]] void missing(const QString& what) const { refuse(QStringLiteral("não tem ") + what); }

    // The view may point into m_scratch. Use or copy it before the next text, amount or number
    // call on the same reader.
    std::string_view text(pugi::xml_node parent, std::string_view local)
    {
        return rawText(child(parent, local), m_scratch);
    }

    // An amount; absent reads as 0, present it must be in the layout's form.
    double amount(pugi::xml_node parent, std::string_view local)
    {
        // Looks for the element itself, because an absent one is 0 while one that is present but
        // empty must be refused, as parseAmount does.
        const pugi::xml_node element = child(parent, local);
        if (!element)
            return 0;
        const std::string_view value = rawText(element, m_scratch);
        const std::optional<double> number = parseAmount(value);
        if (!number)
            refuse(QStringLiteral("tem um valor inválido em %1: %2 (o leiaute pede algarismos com ponto decimal e "
                                  "até 2 casas, como 1234.56)")
                       .arg(toQString(local), shownValue(value)));
        return *number;
    }

    // A whole number; absent or empty reads as 0.
    int number(pugi::xml_node parent, std::string_view local)
    {
        const std::string_view value = text(parent, local);
        // Unlike amount, an empty element is accepted here and gives 0.
        if (value.empty())
            return 0;
        const std::optional<int> n = parseNumber(value);
        if (!n)
            refuse(QStringLiteral("tem um número inválido em %1: %2").arg(toQString(local), shownValue(value)));
        return *n;
    }

    // Takes text that was already read, so the caller decides what an absent date means; local
    // serves only to name the field in the message.
    QDate date(std::string_view value, std::string_view local)
    {
        const std::optional<QDate> d = parseDate(value);
        if (!d)
            refuse(QStringLiteral("tem uma data inválida em %1: %2 (o leiaute pede AAAA-MM-DD, como 2024-05-31)")
                       .arg(toQString(local), shownValue(value)));
        return *d;
    }

    // The reader's scratch is not touched here, so a view obtained from text can be passed
    // straight in.
    QDateTime dateTime(std::string_view value, std::string_view local, bool offsetOptional)
    {
        const std::optional<QDateTime> dt = parseDateTime(value, offsetOptional);
        if (!dt)
            refuse(QStringLiteral("tem uma data e hora inválidas em %1: %2 (o leiaute pede AAAA-MM-DDThh:mm:ss com o "
                                  "fuso horário, como 2024-05-31T14:30:00-03:00)")
                       .arg(toQString(local), shownValue(value)));
        return *dt;
    }

private:
    QString m_subject;
    // Reused from value to value, which avoids a new string for every text made of several pieces.
    std::string m_scratch;
};

// ---------------------------------------------------------------------------------------------
// NF-e

// Layout version as a number times 100 ("3.10" → 310); 0 when unreadable.
int layoutVersion(std::string_view versao)
{
    int major, minor;
    // Only the form digit, point, two digits is read: "4.00" gives 400, while "10.00" gives 0.
    if (versao.size() == 4 && versao[1] == '.' && readDigits(versao, 0, 1, major) && readDigits(versao, 2, 2, minor))
        return major * 100 + minor;
    return 0;
}

// Copies whatever is there and refuses nothing; absent fields become empty strings. Which of them
// are required is for buildDocument to decide. The address element is a parameter because emitter
// and recipient name it differently.
NfeParty party(pugi::xml_node node, std::string_view addressElement)
{
    NfeParty p;
    p.CNPJ = textOf(node, "CNPJ");
    p.CPF = textOf(node, "CPF");
    p.idEstrangeiro = textOf(node, "idEstrangeiro");
    p.xNome = textOf(node, "xNome");
    p.xFant = textOf(node, "xFant");
    p.IE = textOf(node, "IE");
    p.email = textOf(node, "email");
    if (const pugi::xml_node a = child(node, addressElement)) {
        p.address.xLgr = textOf(a, "xLgr");
        p.address.nro = textOf(a, "nro");
        p.address.xCpl = textOf(a, "xCpl");
        p.address.xBairro = textOf(a, "xBairro");
        p.address.cMun = textOf(a, "cMun");
        p.address.xMun = textOf(a, "xMun");
        p.address.UF = textOf(a, "UF");
        p.address.CEP = textOf(a, "CEP");
        p.address.cPais = textOf(a, "cPais");
        // Assigned only when the element exists; otherwise textOf would replace the value the
        // structure starts with by an empty string.
        if (child(a, "xPais"))
            p.address.xPais = textOf(a, "xPais");
        p.address.fone = textOf(a, "fone");
    }
    return p;
}

// Type, status and key must all match. The key keeps a result about another invoice in the same
// envelope from cancelling this one.
bool isRegisteredCancellation(pugi::xml_node retEvento, const QString& key)
{
    const pugi::xml_node inf = child(retEvento, "infEvento");
    const QString type = textOf(inf, "tpEvento");
    const int status = statusCode(inf);
    return (type == QLatin1String("110111") || type == QLatin1String("110112"))
        && (status == 135 || status == 136 || status == 155) && textOf(inf, "chNFe") == key;
}

// The authorisation and a cancellation kept beside the NFe in its nfeProc.
void readProtocol(pugi::xml_node nfe, NfeDocument& doc)
{
    // An NFe at the root or directly in a batch has no nfeProc around it, and its status fields
    // then stay as the structure starts them.
    const pugi::xml_node envelope = nfe.parent();
    if (!hasLocalName(envelope.name(), "nfeProc"))
        return;
    if (const pugi::xml_node infProt = child(child(envelope, "protNFe"), "infProt")) {
        doc.cStat = statusCode(infProt);
        doc.nProt = textOf(infProt, "nProt");
        // The protocol's own status can already say that the invoice is cancelled, and then the
        // loop below does not run.
        doc.cancelled = doc.cStat == 101 || doc.cStat == 151 || doc.cStat == 155;
    }
    // Stops at the first cancellation, so a later event that is not one cannot set the flag back
    // to false.
    for (pugi::xml_node c = envelope.first_child(); c && !doc.cancelled; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (hasLocalName(c.name(), "retEvento")) {
            // The result stands either directly in the nfeProc or one level down, in one of the
            // two wrappers below.
            doc.cancelled = isRegisteredCancellation(c, doc.chaveNFe);
        } else if (hasLocalName(c.name(), "retEnvEvento") || hasLocalName(c.name(), "procEventoNFe")) {
            for (pugi::xml_node r = c.first_child(); r && !doc.cancelled; r = r.next_sibling())
                if (r.type() == pugi::node_element && hasLocalName(r.name(), "retEvento"))
                    doc.cancelled = isRegisteredCancellation(r, doc.chaveNFe);
        }
    }
}

// Reads one NFe completely or throws at its first bad value. The order matters: the invoice number
// comes first so that later messages can name it, the version before the date that depends on it,
// and the key before the protocol.
NfeDocument buildDocument(pugi::xml_node nfe, int index)
{
    // Until its number is known, the invoice is named by its place in the file, starting at 1.
    ValueReader r(QStringLiteral("A %1 NF-e do arquivo").arg(ordinal(index, true)));
    const pugi::xml_node inf = child(nfe, "infNFe");
    if (!inf)
        r.missing(QStringLiteral("o grupo <infNFe>"));
    NfeDocument doc;

    const pugi::xml_node ide = child(inf, "ide");
    if (!ide)
        r.missing(QStringLiteral("o grupo <ide>"));
    const std::string_view nNF = r.text(ide, "nNF");
    if (nNF.empty())
        r.missing(QStringLiteral("o número da nota (nNF)"));
    const std::optional<int> number = parseNumber(nNF);
    // Absent, unreadable and zero are all refused, because the number identifies the invoice in
    // every later message.
    if (!number || *number == 0)
        r.refuse(QStringLiteral("tem um número inválido em nNF: %1").arg(shownValue(nNF)));
    doc.nNF = *number;
    r.setSubject(QStringLiteral("A NF-e %1").arg(doc.nNF));

    // pugixml returns an empty string for an attribute that is absent, so one test covers both
    // absent and blank.
    const QString id = QString::fromUtf8(inf.attribute("Id").value()).trimmed();
    if (id.isEmpty())
        r.missing(QStringLiteral("a chave de acesso (atributo Id de <infNFe>)"));
    // The Id is "NFe" and the 44 characters of the key; a few emitters write the key alone.
    doc.chaveNFe = id.startsWith(QLatin1String("NFe")) ? id.mid(3) : id;
    if (!isAccessKey(doc.chaveNFe))
        r.refuse(QStringLiteral("tem uma chave de acesso inválida no atributo Id de <infNFe>: %1").arg(shownValue(id)));
    doc.versao = QString::fromUtf8(inf.attribute("versao").value()).trimmed();

    // Neither is required: if absent they read as 0, but a value that is present must be a number.
    doc.mod = r.number(ide, "mod");
    doc.serie = r.number(ide, "serie");
    doc.natOp = textOf(ide, "natOp");
    // dhEmi from 3.00 on, dEmi before; the offset is required from 3.10 on.
    if (const std::string_view dhEmi = r.text(ide, "dhEmi"); !dhEmi.empty()) {
        // "3.00" gives 300 and the offset may be absent; "3.10" and "4.00" require it. An
        // unreadable version gives 0 and is held to the stricter rule.
        const int version = layoutVersion(doc.versao.toStdString());
        doc.dhEmi = r.dateTime(dhEmi, "dhEmi", version > 0 && version < 310);
    } else if (const std::string_view dEmi = r.text(ide, "dEmi"); !dEmi.empty()) {
        // The older field has no time, so the invoice is dated at midnight UTC, which keeps the
        // calendar day as written.
        doc.dhEmi = QDateTime(r.date(dEmi, "dEmi"), QTime(0, 0), Qt::UTC);
    } else {
        r.missing(QStringLiteral("a data de emissão (dhEmi ou dEmi)"));
    }

    const pugi::xml_node emitNode = child(inf, "emit");
    if (!emitNode)
        r.missing(QStringLiteral("o grupo <emit>"));
    doc.emitter = party(emitNode, "enderEmit");
    if (doc.emitter.document().isEmpty())
        r.missing(QStringLiteral("o CNPJ nem o CPF do emitente (<emit>)"));
    if (doc.emitter.xNome.isEmpty())
        r.missing(QStringLiteral("o nome do emitente (xNome em <emit>)"));
    // The recipient is optional; hasRecipient tells an invoice without one from a recipient whose
    // fields are empty.
    if (const pugi::xml_node dest = child(inf, "dest")) {
        doc.recipient = party(dest, "enderDest");
        doc.hasRecipient = true;
    }

    const pugi::xml_node total = child(inf, "total");
    if (!total)
        r.missing(QStringLiteral("o grupo <total>"));
    const pugi::xml_node t = child(total, "ICMSTot");
    if (!t)
        r.missing(QStringLiteral("o grupo <ICMSTot> em <total>"));
    // Tested separately because amount reads an absent element as 0, and an invoice without a
    // total would pass as one of zero. The other totals may be absent and then count as 0.
    if (!child(t, "vNF"))
        r.missing(QStringLiteral("o valor total da nota (vNF em <ICMSTot>)"));
    doc.total.vBC = r.amount(t, "vBC");
    doc.total.vICMS = r.amount(t, "vICMS");
    doc.total.vBCST = r.amount(t, "vBCST");
    doc.total.vST = r.amount(t, "vST");
    doc.total.vProd = r.amount(t, "vProd");
    doc.total.vFrete = r.amount(t, "vFrete");
    doc.total.vSeg = r.amount(t, "vSeg");
    doc.total.vDesc = r.amount(t, "vDesc");
    doc.total.vII = r.amount(t, "vII");
    doc.total.vIPI = r.amount(t, "vIPI");
    doc.total.vPIS = r.amount(t, "vPIS");
    doc.total.vCOFINS = r.amount(t, "vCOFINS");
    doc.total.vOutro = r.amount(t, "vOutro");
    doc.total.vNF = r.amount(t, "vNF");

    if (const pugi::xml_node cobr = child(inf, "cobr")) {
        const QString ofNote = QStringLiteral("da NF-e %1").arg(doc.nNF);
        // Counts only the <dup> elements; other children of <cobr> do not shift the position.
        int position = 0;
        for (pugi::xml_node dup = cobr.first_child(); dup; dup = dup.next_sibling()) {
            if (dup.type() != pugi::node_element || !hasLocalName(dup.name(), "dup"))
                continue;
            // Incremented before the test, so exactly kNfeMaxDuplicatas are accepted and the next
            // one refuses the whole file.
            if (++position > kNfeMaxDuplicatas)
                r.refuse(QStringLiteral("tem mais de %1 duplicatas (<dup> em <cobr>), o limite do leiaute; o arquivo "
                                        "não foi lido")
                             .arg(kNfeMaxDuplicatas));
            NfeDuplicata d;
            d.nDup = textOf(dup, "nDup");
            // A reader of its own, so messages name the instalment: by its number, or by position
            // when it has none, as in "A 2ª duplicata da NF-e 4711".
            ValueReader dr(d.nDup.isEmpty() ? QStringLiteral("A %1 duplicata %2").arg(ordinal(position, true), ofNote)
                                            : QStringLiteral("A duplicata %1 %2").arg(d.nDup, ofNote));
            const std::string_view dVenc = dr.text(dup, "dVenc");
            if (dVenc.empty())
                dr.missing(QStringLiteral("vencimento (dVenc)"));
            d.dVenc = dr.date(dVenc, "dVenc");
            // As with vNF, amount alone would turn an absent value into an instalment of zero.
            if (dr.text(dup, "vDup").empty())
                dr.missing(QStringLiteral("valor (vDup)"));
            d.vDup = dr.amount(dup, "vDup");
            doc.duplicatas.append(d);
        }
    }
    if (const pugi::xml_node infAdic = child(inf, "infAdic"))
        doc.infCpl = textOf(infAdic, "infCpl");
    // Comes after chaveNFe is set, because events beside the invoice are matched against that key.
    readProtocol(nfe, doc);
    return doc;
}

// What the root element of a file that holds no NF-e is, for the message.
QString whatInstead(const pugi::xml_document& document)
{
    // Called only when the search found no NFe. parseStrict has made sure that there is a root
    // element to name.
    const QString name = elementName(document.document_element());
    // Events are tested before the CT-e prefix, and at any depth, so an event wrapped in some
    // other envelope is still recognised.
    if (holds(document, "evento") || name == QLatin1String("procEventoNFe") || name == QLatin1String("envEvento"))
        return QStringLiteral("O arquivo contém um evento de NF-e (<%1>), não uma NF-e.").arg(name);
    if (name.startsWith(QLatin1String("cte"), Qt::CaseInsensitive))
        return QStringLiteral("O arquivo contém um CT-e (<%1>), não uma NF-e.").arg(name);
    return QStringLiteral("O arquivo não contém uma NF-e (o documento é <%1>).").arg(name);
}

// ---------------------------------------------------------------------------------------------
// Events

NfeEvent buildEvent(pugi::xml_node evento, int index)
{
    // Accepts events of every type; picking out the cancellations is left to the caller.
    ValueReader r(QStringLiteral("O %1 evento do arquivo").arg(ordinal(index, false)));
    const pugi::xml_node inf = child(evento, "infEvento");
    if (!inf)
        r.missing(QStringLiteral("o grupo <infEvento>"));
    NfeEvent event;
    event.chNFe = textOf(inf, "chNFe");
    if (event.chNFe.isEmpty())
        r.missing(QStringLiteral("a chave da NF-e (chNFe)"));
    if (!isAccessKey(event.chNFe))
        r.refuse(QStringLiteral("tem uma chave de acesso inválida em chNFe: %1").arg(shownValue(event.chNFe)));
    r.setSubject(QStringLiteral("O %1 evento do arquivo (NF-e %2)").arg(ordinal(index, false), event.chNFe));

    const std::string_view type = r.text(inf, "tpEvento");
    int typeNumber;
    if (type.empty())
        r.missing(QStringLiteral("o tipo do evento (tpEvento)"));
    // The number itself is not used: readDigits only proves that all six characters are digits,
    // and the type is kept as text.
    if (type.size() != 6 || !readDigits(type, 0, 6, typeNumber))
        r.refuse(QStringLiteral("tem um tipo de evento inválido em tpEvento: %1").arg(shownValue(type)));
    event.tpEvento = toQString(type);

    const std::string_view sequence = r.text(inf, "nSeqEvento");
    if (sequence.empty())
        r.missing(QStringLiteral("o número de sequência do evento (nSeqEvento)"));
    const std::optional<int> n = parseNumber(sequence);
    // Leaves 1 to 99, in at most two characters, so "001" is refused although its value would fit.
    if (!n || sequence.size() > 2 || *n == 0)
        r.refuse(QStringLiteral("tem um número inválido em nSeqEvento: %1").arg(shownValue(sequence)));
    event.nSeqEvento = *n;

    const std::string_view when = r.text(inf, "dhEvento");
    if (when.empty())
        r.missing(QStringLiteral("a data do evento (dhEvento)"));
    // The offset is required here, whatever the layout version.
    event.dhEvento = r.dateTime(when, "dhEvento", false);
    // Without a <detEvento> the inner call gives a null node and the justification is simply
    // empty.
    event.xJust = textOf(child(inf, "detEvento"), "xJust");

    // The registration beside the event (procEventoNFe) for the same key.
    for (pugi::xml_node c = evento.parent().first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || !hasLocalName(c.name(), "retEvento"))
            continue;
        const pugi::xml_node ret = child(c, "infEvento");
        const QString key = textOf(ret, "chNFe");
        // A registration that states no key is taken as belonging to this event; one for another
        // key is passed over. The first that fits is used, and without one, protocol and status
        // stay as NfeEvent starts them.
        if (key.isEmpty() || key == event.chNFe) {
            event.protocol = textOf(ret, "nProt");
            event.cStat = statusCode(ret);
            break;
        }
    }
    return event;
}

QByteArray readLimited(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(path, file.errorString()));
    // Refuses by the reported size before any of the file is loaded into memory.
    if (file.size() > kNfeMaxFileSize)
        fail(QStringLiteral("O arquivo %1 tem %2 bytes, mais que o limite de %3 (%4 bytes) de um XML de NF-e; o "
                            "arquivo não foi lido.")
                 .arg(path, bytesText(file.size()), limitText(), bytesText(kNfeMaxFileSize)));
    // One byte more than the limit is requested, so a file that grew, or whose size the system
    // could not tell, is still caught by the test further down.
    QByteArray data = file.read(kNfeMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(path, file.errorString()));
    if (data.size() > kNfeMaxFileSize)
        fail(QStringLiteral("O arquivo %1 tem mais de %2, o limite de um XML de NF-e; o arquivo não foi lido.")
                 .arg(path, limitText()));
    return data;
}

} // namespace

QList<NfeDocument> readNfeDocuments(const QByteArray& data)
{
    pugi::xml_document document;
    QByteArray converted;
    // converted only has to live through this call, since the tree has its own copy of the text.
    parseStrict(document, data, converted);
    QList<NfeDocument> documents;
    // An NFe anywhere: at the root, inside nfeProc, in a batch (enviNFe) or a SOAP envelope. A
    // CT-e's references to invoices are infNFe elements, not NFe, and are passed over.
    forEachElement(document, "NFe", [&documents](pugi::xml_node nfe) {
        // Tested before building, so the first invoice over the limit is refused without being
        // read.
        if (documents.size() == kNfeMaxDocuments)
            fail(QStringLiteral("O arquivo tem mais de %1 NF-e, o limite do leiaute para um lote (<enviNFe>); o "
                                "arquivo não foi lido.")
                     .arg(kNfeMaxDocuments));
        // An error in one invoice leaves through the whole search, so the caller gets all the
        // invoices of a file or none.
        documents.append(buildDocument(nfe, int(documents.size()) + 1));
    });
    // Because an empty list is refused, the result has at least one element, which both readNfe
    // functions need for first().
    if (documents.isEmpty())
        fail(whatInstead(document));
    return documents;
}

// The path appears only in errors of opening and reading; errors about the content do not mention
// it.
QList<NfeDocument> readNfeFile(const QString& path)
{
    return readNfeDocuments(readLimited(path));
}

NfeDocument readNfe(const QByteArray& xml)
{
    // The other invoices of the file are read and checked too, so a fault in a later one also
    // refuses the first.
    return readNfeDocuments(xml).first();
}

NfeDocument readNfe(const QString& path)
{
    return readNfeFile(path).first();
}

QList<NfeEvent> readNfeEvents(const QByteArray& data)
{
    pugi::xml_document document;
    QByteArray converted;
    parseStrict(document, data, converted);
    QList<NfeEvent> events;
    // A file with an NFe counts as an invoice file even when events stand beside it, as in an
    // nfeProc with its cancellation; those are handled by readProtocol.
    if (!holds(document, "NFe"))
        forEachElement(document, "evento",
            [&events](pugi::xml_node evento) { events.append(buildEvent(evento, int(events.size()) + 1)); });
    // Empty for one of two reasons, and the message tells the user which: the file is an invoice,
    // or it holds no event at all.
    if (events.isEmpty()) {
        const pugi::xml_node root = document.document_element();
        fail(holds(document, "NFe") ? QStringLiteral("O arquivo contém uma NF-e, não um evento de NF-e.")
                                    : QStringLiteral("O arquivo não contém um evento de NF-e (o documento é <%1>).")
                                          .arg(elementName(root)));
    }
    return events;
}

QList<NfeEvent> readNfeEventFile(const QString& path)
{
    return readNfeEvents(readLimited(path));
}

QString NfeSummary::situation() const
{
    // An event shows its description or, lacking one, its type code. cSitNFe is read only for
    // invoice summaries.
    if (kind == Kind::Event)
        return xEvento.isEmpty() ? QStringLiteral("Evento %1").arg(tpEvento) : xEvento;
    switch (cSitNFe) {
    case 1:
        return QStringLiteral("Autorizada");
    case 2:
        return QStringLiteral("Denegada");
    case 3:
        return QStringLiteral("Cancelada");
    default:
        // A code without a text of its own is shown as the number instead of being refused.
        return QStringLiteral("Situação %1").arg(cSitNFe);
    }
}

NfeSummary readNfeSummary(const QByteArray& data)
{
    pugi::xml_document document;
    QByteArray converted;
    parseStrict(document, data, converted);
    const pugi::xml_node root = document.document_element();
    NfeSummary summary;
    // Only the root is examined: unlike invoices, a summary inside another element is not searched
    // for.
    if (hasLocalName(root.name(), "resEvento") && inNfeNamespace(root))
        summary.kind = NfeSummary::Kind::Event;
    else if (!hasLocalName(root.name(), "resNFe") || !inNfeNamespace(root))
        fail(QStringLiteral("O documento não é um resumo de NF-e nem de evento (o documento é <%1>).").arg(elementName(root)));
    const bool event = summary.kind == NfeSummary::Kind::Event;
    ValueReader r(event ? QStringLiteral("O resumo de evento") : QStringLiteral("O resumo de NF-e"));
    summary.chNFe = textOf(root, "chNFe");
    if (summary.chNFe.isEmpty())
        r.missing(QStringLiteral("a chave da NF-e (chNFe)"));
    if (!isAccessKey(summary.chNFe))
        r.refuse(QStringLiteral("tem uma chave de acesso inválida em chNFe: %1").arg(shownValue(summary.chNFe)));
    // From here on messages name the key, so a user with many summaries can tell which one is at
    // fault.
    r.setSubject((event ? QStringLiteral("O resumo de evento da NF-e %1") : QStringLiteral("O resumo da NF-e %1"))
                     .arg(summary.chNFe));
    summary.CNPJ = textOf(root, "CNPJ");
    summary.CPF = textOf(root, "CPF");
    summary.IE = textOf(root, "IE");
    summary.nProt = textOf(root, "nProt");
    // An absent date is left unset rather than refused, and one without an offset is read as UTC.
    // The same holds for the other dates of a summary.
    if (const std::string_view when = r.text(root, "dhRecbto"); !when.empty())
        summary.dhRecbto = r.dateTime(when, "dhRecbto", true);
    if (event) {
        const std::string_view type = r.text(root, "tpEvento");
        int typeNumber;
        // Also refuses an absent type, since empty text does not have six characters.
        if (type.size() != 6 || !readDigits(type, 0, 6, typeNumber))
            r.refuse(QStringLiteral("tem um tipo de evento inválido em tpEvento: %1").arg(shownValue(type)));
        summary.tpEvento = toQString(type);
        summary.nSeqEvento = r.number(root, "nSeqEvento");
        summary.xEvento = textOf(root, "xEvento");
        if (const std::string_view when = r.text(root, "dhEvento"); !when.empty())
            summary.dhEvento = r.dateTime(when, "dhEvento", true);
        // The fields below belong to invoice summaries alone.
        return summary;
    }
    summary.xNome = textOf(root, "xNome");
    if (const std::string_view when = r.text(root, "dhEmi"); !when.empty())
        summary.dhEmi = r.dateTime(when, "dhEmi", true);
    // An absent number or amount reads as 0 here; a present amount still has to be in the layout's
    // form.
    summary.tpNF = r.number(root, "tpNF");
    summary.vNF = r.amount(root, "vNF");
    summary.cSitNFe = r.number(root, "cSitNFe");
    return summary;
}

// Gives an answer for any data and throws nothing, so it can sort files before a reader is chosen.
// It uses parse rather than parseStrict for that reason, and the result says only what kind of
// element was found, not that the file can be read.
NfeFileKind nfeFileKind(const QByteArray& data)
{
    try {
        // A file that does not parse to the end, or is not in the encoding it declares, is still
        // told by what can be read of it; the readers then say what is wrong.
        pugi::xml_document document;
        QByteArray converted;
        try {
            // The parse result is ignored on purpose: after a syntax error the tree still holds
            // what came before it.
            parse(document, utf8Text(data, converted));
        } catch (const Error&) {
            // When the text cannot be brought to UTF-8, the raw bytes are loaded and pugixml
            // detects the encoding itself. The element names are plain ASCII, so bad characters in
            // the values do not hide them.
            document.load_buffer(data.constData(), size_t(data.size()), pugi::parse_default | pugi::parse_doctype);
        }
        // Invoices first, in agreement with readNfeEvents: an nfeProc that also holds an event is
        // an invoice file.
        if (holds(document, "NFe"))
            return NfeFileKind::Invoices;
        if (holds(document, "evento"))
            return NfeFileKind::Events;
    } catch (...) { }
    // Reached for summaries, other XML and anything that threw.
    return NfeFileKind::Other;
}

} // namespace lumaro::br
