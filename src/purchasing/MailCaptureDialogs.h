#pragma once

#include "mailbox/MailCapture.h"

class QWidget;

namespace lumaro {

// What the goods entry shows around a capture of the office mailbox.

// The capture with a progress dialog ("Importar E-mails"): message n of N; "Cancelar" stops
// before the next message (those left stay in the mailbox for the next time).
mailcapture::Run runMailCapture(QWidget* parent, const MailboxSettings& settings, const nfeimport::Options& options,
    bool postStock);

// "Resumo da Importação de E-mails": the counts (and why the run stopped, if it did), then one
// line per file of each message (situation, entry, supplier, value or the reason) with what
// became of its message.
void showMailSummary(QWidget* parent, const mailcapture::Run& run);

} // namespace lumaro
