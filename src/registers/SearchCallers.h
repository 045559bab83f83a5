#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace lumaro {

// What the search dialogs hand back to the one window that opened them. A caller implements
// the interface of the dialog it opens and passes itself to the dialog's constructor; the
// dialog calls it once, when the user chooses a row, and then closes. Closing the dialog
// without a choice calls nothing.
//
// Values are the chosen row's columns read as text; a choice on an empty list hands back
// empty texts. Boxes and fields are named by the column they hold ("codcli", "codconta",
// "codfornec", ...), so one window can serve several dialogs.

// The chosen row's values, by column name, in the order the caller writes them.
using SearchFields = QList<QPair<QString, QString>>;

// A caller with a code box: the dialog puts the code into the box, then asks the caller to run
// that box's look-up (as when the user leaves the box).
//   customer search (TfrmProcCli9):        setCode("codcli", code),   lookUpCode("codcli")
//   instalment account search (TfrmProcContaG): setCode("codconta", code), lookUpCode("codconta")
class CodeBoxCaller
{
public:
    virtual ~CodeBoxCaller() = default;
    // Shows the code in the box that holds `box` codes; nothing else happens yet.
    virtual void setCode(const QString& box, const QString& code) = 0;
    // Runs the look-up of that box.
    virtual void lookUpCode(const QString& box) = 0;
};

// A caller editing a record: the dialog writes the fields into the record being edited (the
// caller has it in editing before it opens the dialog; no edit is started), then, where the
// dialog has one, asks for the look-up that belongs to the field.
//   management-account search (TfrmPesquisaContaGerencial): setFields({codconta}), lookUpField("codconta")
//   supplier search (TfrmPesquisaFornecedores):            setFields({codfornec}), lookUpField("codfornec")
//   municipality search (TfrmProcMunicipiosFornec):         setFields({cidade, codpais, uf, pais, codmunicipio})
//                                                           and no look-up
class RecordCaller
{
public:
    virtual ~RecordCaller() = default;
    // Writes the values, in this order, into the record being edited.
    virtual void setFields(const SearchFields& fields) = 0;
    // Runs the look-up that belongs to `field`.
    virtual void lookUpField(const QString& field) { Q_UNUSED(field); }
};

} // namespace lumaro
