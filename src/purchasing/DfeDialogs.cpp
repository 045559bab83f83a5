/*
 * Runs a download of NF-e documents from SEFAZ behind a progress window, shows the outcome as a
 * table, and lists the summaries received earlier. Control starts in downloadInvoices, which reads
 * the service settings, checks the stored waiting state, calls runDfeDownload and hands the run to
 * showDfeSummary. Both the waiting notice and the result table lead to DfeSummariesDialog, whose
 * key query calls downloadInvoices again, so these windows can nest.
 */
#include "purchasing/DfeDialogs.h"

#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "core/Settings.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Formats.h"
#include "purchases/PurchaseEntryStore.h"
#include "purchasing/BatchSummary.h"
#include "purchasing/EntryImportDialogs.h"
#include "widgets/Captions.h"
#include "widgets/DatasetModel.h"
#include "widgets/GridView.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace lumaro {

namespace {

const QString kTitle = QStringLiteral("Baixar XML");

QString documentStatus(const dfe::DocumentResult& d)
{
    using Kind = dfe::DocumentResult::Kind;
    QString text;
    switch (d.kind) {
    case Kind::Invoice:
    case Kind::Event:
        text = d.results.isEmpty() ? QStringLiteral("sem efeito") : mailcapture::statusText(d.results.first().status);
        break;
    case Kind::Summary:
        text = QStringLiteral("resumo");
        break;
    case Kind::EventSummary:
        text = QStringLiteral("resumo de evento");
        break;
    case Kind::Other:
        text = QStringLiteral("guardado");
        break;
    case Kind::Refused:
        text = QStringLiteral("recusado");
        break;
    }
    // Indexing needs a non-empty text, so a new kind must get its own case above. "resumo de
    // evento" becomes "Resumo de evento".
    text[0] = text[0].toUpper();
    return text;
}

} // namespace

// Blocks until the download ends and returns its run: dfe::download for an empty key,
// dfe::downloadKey for a filled one. The hooks let Qt handle events along the way, so that the
// window repaints and a click on "Cancelar" is noticed.
dfe::Run runDfeDownload(QWidget* parent, dfe::DistributionClient& client, const dfe::ServiceSettings& settings,
    const dfe::Options& options, const QString& key)
{
    // Minimum and maximum both 0 make Qt show a busy bar, as the amount of work is unknown until
    // afterAnswer learns maxNSU.
    QProgressDialog progress(QStringLiteral("Consultando a SEFAZ (%1)...").arg(settings.environmentName()),
        QStringLiteral("Cancelar"), 0, 0, parent);
    progress.setObjectName(QStringLiteral("dlgProgressoDFe"));
    progress.setWindowTitle(kTitle);
    progress.setWindowModality(Qt::WindowModal);
    // By default Qt holds a progress window back for a few seconds; 0 lets it appear before the
    // first answer.
    progress.setMinimumDuration(0);
    progress.setMinimumWidth(520);
    progress.setValue(0);
    QCoreApplication::processEvents();
    // Counted by `done` and shown by `beforeAnswer`, which is given no run to take the number
    // from. The hooks hold this and `progress` by reference, so they must not be kept past this
    // function.
    int received = 0;
    dfe::Hooks hooks;
    hooks.beforeAnswer = [&](const QString& from, int answer) {
        progress.setLabelText(key.isEmpty()
                ? QStringLiteral("Consultando a SEFAZ: documentos depois do NSU %1 (resposta %2)\n%3 documento(s) recebido(s)")
                      .arg(from)
                      .arg(answer)
                      .arg(received)
                : QStringLiteral("Consultando a SEFAZ: NF-e de chave %1").arg(key));
        // Events are handled before wasCanceled is read, so that a click made meanwhile counts.
        // Returning false is how the cancellation reaches the download.
        QCoreApplication::processEvents();
        return !progress.wasCanceled();
    };
    hooks.afterAnswer = [&](const dfe::Answer& answer, const dfe::Run& run) {
        const qlonglong last = answer.maxNSU.toLongLong();
        // The bar counts in int while an NSU may be longer. A maxNSU that is zero, unreadable or
        // above the int range leaves the bar as it was.
        if (last > 0 && last <= std::numeric_limits<int>::max()) {
            // The bar measures the distance from where the run began: fromNSU 100, maxNSU 400 and
            // ultNSU 150 give a maximum of 300 and a value of 50. With nothing ahead the maximum
            // is 1, since 0 would bring the busy bar back.
            progress.setMaximum(int(last - run.fromNSU.toLongLong()) > 0 ? int(last - run.fromNSU.toLongLong()) : 1);
            progress.setValue(std::clamp(int(answer.ultNSU.toLongLong() - run.fromNSU.toLongLong()), 0, progress.maximum()));
        }
        progress.setLabelText(QStringLiteral("NSU %1 a %2 de %3\n%4 documento(s) recebido(s)")
                                  .arg(run.fromNSU, answer.ultNSU, answer.maxNSU)
                                  .arg(run.documents.size()));
        QCoreApplication::processEvents();
    };
    hooks.done = [&](const dfe::DocumentResult&) {
        ++received;
        if (progress.maximum() == 0)
            progress.setValue(0);
        QCoreApplication::processEvents();
    };
    // A function rather than a number, so the percentage is asked for when the download calls it
    // and not before the run starts.
    hooks.percent = [] { return askCommissionPercent(); };
    const dfe::Run run = key.isEmpty()
        ? dfe::download(Connection::main(), client, settings, options, Session::login(), hooks)
        : dfe::downloadKey(Connection::main(), client, settings, key, options, Session::login(), hooks);
    progress.setValue(progress.maximum());
    return run;
}

// An empty key respects the waiting state. A filled key skips that check and goes straight to the
// query, so a single NF-e can be asked for during the wait.
dfe::Run downloadInvoices(QWidget* parent, const nfeimport::Options& importOptions, const QString& key)
{
    const dfe::ServiceSettings settings = dfe::ServiceSettings::fromSettings(Connection::main(), Session::login());
    // Captures copies of the settings and options, as the function is passed on and copied into a
    // button's connection. `parent` is a plain pointer and must outlive the windows.
    auto openSummaries = [parent, settings, importOptions] {
        DfeSummariesDialog summaries(settings, [parent, importOptions](const QString& typed) {
            downloadInvoices(parent, importOptions, typed);
        }, parent);
        summaries.exec();
    };
    if (key.isEmpty()) {
        const dfe::State state = dfe::state(Connection::main(), settings.cnpj, settings.environment);
        if (state.waiting) {
            Prompt::information(kTitle,
                QStringLiteral("A última consulta à SEFAZ respondeu \"%1\". Uma nova consulta só é aceita %2.\n\nA "
                               "seguir, os resumos recebidos e a consulta de uma NF-e pela chave de acesso.")
                    .arg(state.lastStatus, dfe::whenText(state.nextQuery)));
            openSummaries();
            // This call downloaded nothing. A key asked for from the list has its own run and
            // result window, which the caller does not receive.
            return {};
        }
    }
    dfe::Options options;
    options.import = importOptions;
    // The stock choice goes into both the import options and the run's own; taking both from one
    // value keeps them in agreement.
    options.postStock = importOptions.postsStock;
    options.workFolder = Settings::workFolder();
    dfe::DistributionClient client(settings);
    const dfe::Run run = runDfeDownload(parent, client, settings, options, key);
    showDfeSummary(parent, run, openSummaries);
    return run;
}

void showDfeSummary(QWidget* parent, const dfe::Run& run, const std::function<void()>& openSummaries)
{
    QString said = run.summary();
    if (run.stopped)
        said += QStringLiteral(" Download interrompido pelo usuário; continua deste ponto na próxima vez.");
    // A busy run is not reported as a stopped download: its failure line is left out and the
    // totals text is turned red below instead.
    BatchSummaryDialog summary(parent, QStringLiteral("dlgResumoDFe"), QStringLiteral("Resumo do Download de XML"), said,
        !run.failure.isEmpty() && !run.busy ? QStringLiteral("O download parou: %1").arg(run.failure) : QString(),
        QStringLiteral("Documentos recebidos da SEFAZ"),
        { QStringLiteral("NSU"), QStringLiteral("Situação"), QStringLiteral("Chave de Acesso"), QStringLiteral("Entrada"),
            QStringLiteral("Fornecedor / Emitente"), QStringLiteral("Valor / Motivo"), QStringLiteral("Arquivo") });
    if (run.busy)
        BatchSummaryDialog::warn(summary.totals());
    // A document takes one of three paths: a summary gives one row, a document without results
    // gives one row with its reason, and one with results gives a row for each, repeating the NSU,
    // key and file. Rows have seven cells in the order of the headers above.
    for (const dfe::DocumentResult& d : run.documents) {
        using Kind = dfe::DocumentResult::Kind;
        if (d.kind == Kind::Summary || d.kind == Kind::EventSummary) {
            // The amount is left out for an event summary, which has no invoice value to show.
            summary.addRow({ d.nsu, documentStatus(d), d.key, QString(), d.summary.xNome,
                d.kind == Kind::Summary ? formatMoney(d.summary.vNF) + QStringLiteral(" — ") + d.summary.situation()
                                        : d.summary.situation(),
                d.file });
            continue;
        }
        if (d.results.isEmpty()) {
            summary.addRow({ d.nsu, documentStatus(d), d.key, QString(), QString(), d.reason, d.file });
            continue;
        }
        for (const mailcapture::FileResult& f : d.results) {
            const auto [status, detail] = BatchSummaryDialog::fileLine(f);
            summary.addRow({ d.nsu, status, d.key, f.entry ? QString::number(f.entry) : QString(), f.supplier, detail, d.file });
        }
    }

    auto* summaries = summary.buttons()->addButton(QStringLiteral("Resumos Recebidos"), QDialogButtonBox::ActionRole);
    summaries->setObjectName(QStringLiteral("btnResumos"));
    // accept comes first, so the result window is hidden before the list opens. This handler still
    // runs inside that window's event loop, so summary.show returns only after the list is closed,
    // and `summary` stays alive meanwhile.
    QObject::connect(summaries, &QPushButton::clicked, &summary, [&summary, openSummaries] {
        summary.accept();
        guarded(openSummaries);
    });
    // Limits by column index from 0: key, supplier, value or reason, file. They must follow the
    // header list when a column is added or moved.
    summary.show({ { 2, 380 }, { 4, 220 }, { 5, 260 }, { 6, 200 } });
}

// Builds the window and loads the first rows before it is shown. `askKey` receives the text
// exactly as typed; without one, the button only reloads the list.
DfeSummariesDialog::DfeSummariesDialog(const dfe::ServiceSettings& settings, std::function<void(const QString&)> askKey,
    QWidget* parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_askKey(std::move(askKey))
{
    setObjectName(QStringLiteral("dlgResumosDFe"));
    setWindowTitle(QStringLiteral("Resumos de NF-e Recebidos da SEFAZ"));
    auto* layout = new QVBoxLayout(this);
    m_state = new QLabel(this);
    m_state->setObjectName(QStringLiteral("lblSituacao"));
    m_state->setWordWrap(true);
    layout->addWidget(m_state);

    auto* keyRow = new QHBoxLayout;
    m_key = new QLineEdit(this);
    m_key->setObjectName(QStringLiteral("edtChave"));
    // Longer than the 44 digits of a key, so one pasted with a space after every four digits (44 +
    // 10 = 54 characters) is not cut.
    m_key->setMaxLength(60);
    m_key->setMinimumWidth(m_key->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 48);
    m_key->setPlaceholderText(QStringLiteral("44 algarismos"));
    m_ask = new QPushButton(QStringLiteral("Consultar Chave"), this);
    m_ask->setObjectName(QStringLiteral("btnConsultarChave"));
    m_ask->setToolTip(QStringLiteral("Baixa da SEFAZ a NF-e da chave de acesso digitada"));
    keyRow->addWidget(captionFor(QStringLiteral("Chave de acesso:"), m_key, this));
    keyRow->addWidget(m_key);
    keyRow->addWidget(m_ask);
    keyRow->addStretch(1);
    layout->addLayout(keyRow);

    m_summaries = new Dataset(Connection::main(), this);
    m_summaries->setObjectName(QStringLiteral("qryResumos"));
    m_grid = new GridView(this);
    m_grid->setObjectName(QStringLiteral("grdResumos"));
    m_grid->setAccessibleName(QStringLiteral("Resumos de NF-e recebidos"));
    m_grid->setShowGrid(true);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The second value of each column names a field of the select in reload, so a renamed field or
    // alias, such as `lancada`, has to change in both places.
    m_model = new DatasetModel(m_summaries,
        { { QStringLiteral("Emitente"), QStringLiteral("emitente"), 220 },
            { QStringLiteral("CNPJ"), QStringLiteral("cnpjemitente"), 120 },
            { QStringLiteral("Número"), QStringLiteral("numero"), 80, Format::Integer },
            { QStringLiteral("Valor"), QStringLiteral("valor"), 100, Format::Money },
            { QStringLiteral("Emissão"), QStringLiteral("dtemissao"), 90, Format::Date },
            { QStringLiteral("Chave de Acesso"), QStringLiteral("chnfe"), 375 },
            { QStringLiteral("Situação"), QStringLiteral("situacao"), 90 },
            { QStringLiteral("Lançada"), QStringLiteral("lancada"), 70 } },
        this);
    m_grid->setDatasetModel(m_model);
    m_grid->setHint(QStringLiteral("Resumos que a SEFAZ entregou no lugar da NF-e completa; um resumo não é lançado como nota."));
    layout->addWidget(m_grid, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Set by hand, since Qt's own label for a standard button depends on the translation loaded.
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fechar"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_ask, &QPushButton::clicked, this, [this] {
        guarded([this] {
            if (m_askKey)
                m_askKey(m_key->text());
            // An invoice entered by the key query changes its "Lançada" cell from "NÃO" to "SIM",
            // so the rows are read again.
            reload();
        });
    });
    connect(m_key, &QLineEdit::returnPressed, m_ask, &QPushButton::click);
    guarded([this] { reload(); });
    resize(sizeHint().expandedTo(QSize(1240, 460)));
    m_key->setFocus();
}

void DfeSummariesDialog::reload()
{
    // The newest first, a window at a time as the grid scrolls (years of summaries are never read whole).
    m_summaries->close();
    // Both order columns are selected below although the grid does not show them, because the next
    // window continues after the last row read. The second one orders rows that share a
    // `recebidoem`, which could otherwise be repeated or skipped at a window's edge.
    m_summaries->setFetchWindow(200, { QStringLiteral("recebidoem"), QStringLiteral("coddferesumo") }, true);
    // `exists` keeps one row per summary even when several entries hold its key, where a join
    // would repeat it. The two placeholders take the CNPJ and the environment code, in that order.
    m_summaries->open(QStringLiteral("select r.emitente, r.cnpjemitente, r.numero, r.valor, r.dtemissao, r.chnfe, r.situacao, "
                                     "case when exists (select 1 from nfentradas e where e.ChaveNFe = r.chnfe) then 'SIM' "
                                     "else 'NÃO' end as lancada, r.recebidoem, r.coddferesumo from dferesumo r "
                                     "where r.cnpj = ? and r.ambiente = ? and r.tipo = 'N'"),
        { m_settings.cnpj, m_settings.tpAmb() });
    const dfe::State state = dfe::state(Connection::main(), m_settings.cnpj, m_settings.environment);
    QString text = QStringLiteral("CNPJ %1, ambiente de %2: último NSU recebido %3").arg(m_settings.cnpj, m_settings.environmentName(), state.ultNSU);
    // Optional parts are added in turn and the full stop last: with 150 received and no maximum
    // the text ends in "recebido 150.", with a maximum of 400 in "recebido 150 (máximo 400).".
    if (!state.maxNSU.isEmpty())
        text += QStringLiteral(" (máximo %1)").arg(state.maxNSU);
    if (state.waiting)
        text += QStringLiteral("; nova consulta à SEFAZ só %1").arg(dfe::whenText(state.nextQuery));
    m_state->setText(text + QLatin1Char('.'));
}

} // namespace lumaro
