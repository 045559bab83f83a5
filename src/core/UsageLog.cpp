#include "core/UsageLog.h"

#include "br/Documents.h"
#include "core/Settings.h"
#include "core/TextUtils.h"
#include "data/Connection.h"
#include "data/Errors.h"

#include <QDir>
#include <QFileInfo>

namespace lumaro {

void writeUsageLog(Connection& db, const QString& routine, const QString& cnpj, const QString& componentName) noexcept
{
    if (QFileInfo::exists(QDir(Settings::workFolder()).filePath(QStringLiteral("rotinas.txt"))))
        return;
    // The company's CNPJ without punctuation; an alphanumeric one keeps its letters.
    const QString cnpjChars = br::cnpjCharacters(cnpj);
    const QString insert = QStringLiteral("INSERT INTO cadusosis(rotina  ,data  ,hora  ,cnpj  ,nome) VALUES "
                                          "(?,current_date,current_time,?,?)");
    const QVariantList values { CleanText(routine).toUpper(), cnpjChars.isEmpty() ? DigitsOnly(cnpj) : cnpjChars,
        componentName };
    // The usual case: the row alone. The table, or its later column, is made only when the server
    // says it is missing (the first window opened on a database), never at each window.
    try {
        db.execute(insert, values);
        return;
    } catch (const DbError& e) {
        const QString missingTable = QStringLiteral("1146"), missingColumn = QStringLiteral("1054");
        if (e.nativeCode() != missingTable && e.nativeCode() != missingColumn)
            return;
    } catch (...) {
        return;
    }
    db.tryExecute(QStringLiteral("CREATE TABLE IF NOT EXISTS cadusosis (    codID INT AUTO_INCREMENT,    rotina "
                                 "VARCHAR(50),    data DATE,    hora TIME,   cnpj VARCHAR(20),   PRIMARY KEY (codID) ) "
                                 "ENGINE = InnoDB ROW_FORMAT = DEFAULT"));
    db.tryExecute(QStringLiteral("alter table cadusosis add if not exists nome varchar(20)"));
    db.tryExecute(insert, values);
}

} // namespace lumaro
