/*
 * Lays out a one-page payment authorization at fixed line numbers, wrapping only the amount in
 * words. The caller supplies the report with its page setup, whose column count sets the wrapping
 * width. The issue time and user come from Session, the rest from the struct's own fields.
 */
#include "printing/PaymentAuthorization.h"

#include "br/Documents.h"
#include "core/LoginState.h"
#include "core/TextUtils.h"
#include "data/Formats.h"
#include "printing/TextReport.h"

namespace lumaro {

QString PaymentAuthorization::title()
{
    return QStringLiteral("Autorização de Pagamento");
}

void PaymentAuthorization::print(TextReport& report) const
{
    // The words first: a failure leaves no half-built report open.
    const QString words = CleanText(br::amountInWords(amount,
                                        { QStringLiteral("Real"), QStringLiteral("Reais"), QStringLiteral("Centavo"),
                                            QStringLiteral("Centavos") }))
                              .toUpper();
    const TextStyle plain = TextStyle::plain(Pitch::Cpi12);
    const TextStyle strong = TextStyle::strong(Pitch::Cpi12);
    report.open();
    report.setWithoutAccents(true);
    report.printCentred(1, 46, TextStyle::strong(Pitch::Cpi10), QStringLiteral("AUTORIZAÇÃO DE PAGAMENTO"));
    report.printRight(2, 96, plain, QStringLiteral("LANÇAMENTO: ") + formatDate(entered));
    report.print(3, 1, plain, QStringLiteral("CÓDIGO....: ") + code);
    report.printRight(3, 96, plain, QStringLiteral("VENCIMENTO: ") + formatDate(due));
    report.print(5, 1, strong, QStringLiteral("FAVORECIDO: ") + payee);
    report.print(7, 1, strong, QStringLiteral("VALOR.....: ") + formatMoney(amount));
    // Long amounts take more than one line: the words go on under the first, never past the edge.
    const QString wordsLabel = QStringLiteral("EXTENSO...: ");
    // The label's 12 letters are taken off for each line, since later lines are indented by the
    // same amount: 96 columns would leave 84 letters.
    const int room = report.setup().columns - int(wordsLabel.size());
    int line = 8;
    QString current;
    for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The 1 is the blank between words: with room for 84, a line of 80 still takes a word of 3
        // but not one of 4. A word longer than the room is not split, and the test for an empty
        // current keeps it from printing a blank line first.
        if (!current.isEmpty() && current.size() + 1 + word.size() > room) {
            report.print(line, line == 8 ? 1 : 1 + int(wordsLabel.size()), strong,
                line == 8 ? wordsLabel + current : current);
            ++line;
            current.clear();
        }
        current += (current.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The loop prints a line only when the next word does not fit, so the last words, or the label
    // alone when there are none, are printed here.
    report.print(line, line == 8 ? 1 : 1 + int(wordsLabel.size()), strong, line == 8 ? wordsLabel + current : current);
    report.printRight(20, 96, plain, QString(49, QLatin1Char('_')));
    report.printRight(21, 96, plain, QStringLiteral("VISTO/AUTORIZAÇÃO"));
    report.print(25, 1, plain,
        QStringLiteral("EMISSÃO...: ") + Session::now().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    report.print(26, 1, plain, QStringLiteral("EMISSOR...: ") + Session::login().userName);
    report.print(33, 1, ruleLine());
    report.close();
}

} // namespace lumaro
