#include "core/UsageLog.h"

#include "br/Documents.h"
#include "core/Settings.h"
#include "core/TextUtils.h"
#include "data/Connection.h"

#include <QDir>
#include <QFileInfo>

namespace lumaro {

void writeUsageLog(Connection& db, const QString& routine, const QString& cnpj, const QString& componentName) noexcept
{
    if (QFileInfo::exists(QDir(Settings::workFolder()).filePath(QStringLiteral("rotinas.txt"))))
        return;
    db.tryExecute(QStringLiteral("CREATE TABLE cadusosis (    codID INT AUTO_INCREMENT,    rotina VARCHAR(50),    data "
                                 "DATE,    hora TIME,   cnpj VARCHAR(20),   PRIMARY KEY (codID) ) ENGINE = InnoDB "
                                 "ROW_FORMAT = DEFAULT"));
    db.tryExecute(QStringLiteral("alter table cadusosis add nome varchar(20)"));
    // The company's CNPJ without punctuation; an alphanumeric one keeps its letters.
    const QString cnpjChars = br::cnpjCharacters(cnpj);
    db.tryExecute(QStringLiteral("INSERT INTO cadusosis(rotina  ,data  ,hora  ,cnpj  ,nome) VALUES "
                                 "(?,current_date,current_time,?,?)"),
        { CleanText(routine).toUpper(), cnpjChars.isEmpty() ? DigitsOnly(cnpj) : cnpjChars, componentName });
}

} // namespace lumaro
