/*
 * Lists the registered copies of the database and runs the making or verifying of one as a child
 * process. Both jobs go through run(), which starts the single QProcess m_job; its standard output
 * feeds readProgress() line by line, and its end calls finished(), which reads the list again,
 * emits copiesChanged() and reports the result. busy() is simply the state of that process, so one
 * job runs at a time. reload() touches the dataset and the verify button, so buildBar() and
 * buildList() must both have run before it.
 */
#include "app/TfrmCopiaSeguranca.h"

#include "backup/Backup.h"
#include "core/ActionGuard.h"
#include "core/LoginState.h"
#include "core/Prompt.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "widgets/BarButton.h"
#include "widgets/DatasetModel.h"
#include "widgets/GridView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumaro {

namespace {

// Newest first, with codcopia settling copies made at the same moment. Anything but 'S' in
// verificada, null included, reads as NÃO. The text 'SIM' is compared again in buildList() to
// colour the rows, so the two must change together.
const QString kListSql = QStringLiteral(
    "select codcopia, feitaem, arquivo, pasta, bytes, "
    "case verificada when 'S' then 'SIM' else 'NÃO' end as verificadatexto, verificadaem, verificacao "
    "from copiaseguranca order by feitaem desc, codcopia desc limit 500");

// A size as the office reads it: 74 KB, 12,3 MB, 1,25 GB.
QString sizeText(qint64 bytes)
{
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    // Kilobytes are rounded up, so a file of 1 byte shows 1 KB rather than 0 KB: (1 + 1023) / 1024
    // = 1.
    if (bytes < 1024 * 1024)
        return brazil.toString((bytes + 1023) / 1024) + QStringLiteral(" KB");
    if (bytes < qint64(1024) * 1024 * 1024)
        return brazil.toString(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    // 1342177280 bytes divided by 1073741824 gives 1.25, written "1,25 GB" with the Brazilian
    // decimal comma.
    return brazil.toString(double(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
}

} // namespace

TfrmCopiaSeguranca::TfrmCopiaSeguranca(QWidget* parent)
    : TfrmModelo(QStringLiteral("Cópias de Segurança"), QStringLiteral("frmCopiaSeguranca"), parent)
    , m_program(QCoreApplication::applicationFilePath())
{
    buildBar();
    buildList();
    connect(&m_job, &QProcess::readyReadStandardOutput, this, [this] { readProgress(); });
    connect(&m_job, &QProcess::finished, this, [this] { finished(); });
    // A failing query is reported by the guard instead of leaving the constructor as an exception,
    // so the window still opens, with its list empty.
    guarded([this] { reload(); });
    resize(sizeHint().expandedTo(QSize(900, 420)));
}

TfrmCopiaSeguranca::~TfrmCopiaSeguranca()
{
    // A copy under way goes on by itself only if the window is gone with the program; here it
    // is stopped with the window (closing asks first).
    m_job.disconnect(this);
    // The signals are cut before the kill: waitForFinished() would otherwise emit finished() and
    // bring up a failure message from a window that is being destroyed. The wait is limited to 5
    // seconds.
    if (m_job.state() != QProcess::NotRunning) {
        m_job.kill();
        m_job.waitForFinished(5000);
    }
}

// Spaces around the profile code are ignored. An empty code, as before a login, is not "1" and
// gives false.
bool TfrmCopiaSeguranca::allowed()
{
    return Session::login().profileCode.trimmed() == QLatin1String("1");
}

void TfrmCopiaSeguranca::buildBar()
{
    auto* bar = new QHBoxLayout(panel1());
    bar->setContentsMargins(6, 3, 4, 3);
    m_copy = barButton(panel1(), QStringLiteral("Fazer Cópia"), "btnFazerCopia", 2);
    m_verify = barButton(panel1(), QStringLiteral("Verificar"), "btnVerificar", 5);
    m_refresh = barButton(panel1(), QStringLiteral("Atualizar"), "btnAtualizar", 10);
    m_sair = barButton(panel1(), QStringLiteral("Sair"), "btnSair", 6);
    bar->addWidget(m_copy);
    bar->addWidget(m_verify);
    bar->addWidget(m_refresh);
    // The stretch pushes "Sair" to the right edge, away from the three buttons that work on the
    // list.
    bar->addStretch(1);
    bar->addWidget(m_sair);
    // The guard is needed because run() throws an Error when the program does not start.
    connect(m_copy, &QPushButton::clicked, this, [this] { guarded([this] { startCopy(); }); });
    connect(m_verify, &QPushButton::clicked, this, [this] { guarded([this] { startVerify(); }); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { guarded([this] { reload(); }); });
    // close() passes through closeEvent(), so a running job is asked about here too.
    connect(m_sair, &QPushButton::clicked, this, [this] { close(); });
}

void TfrmCopiaSeguranca::buildList()
{
    auto* client = new QVBoxLayout(panel2());
    client->setContentsMargins(4, 4, 4, 4);
    m_folder = new QLabel(panel2());
    m_folder->setObjectName(QStringLiteral("lblPasta"));
    m_folder->setWordWrap(true);
    // The folder is read from the settings once, while the window is built; reload() does not
    // refresh it.
    m_folder->setText(QStringLiteral("Pasta das cópias: ")
        + QDir::toNativeSeparators(backup::Options::fromSettings().folder));
    client->addWidget(m_folder);

    m_copies = new Dataset(Connection::main(), this);
    m_copies->setObjectName(QStringLiteral("qryCopias"));
    m_grid = new GridView(panel2());
    m_grid->setObjectName(QStringLiteral("grdCopias"));
    m_grid->setAccessibleName(QStringLiteral("Cópias de segurança"));
    m_grid->setShowGrid(true);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The size column is computed by sizeText() from the raw byte count; the other columns show
    // their field directly.
    m_model = new DatasetModel(m_copies,
        { { QStringLiteral("Feita em"), QStringLiteral("feitaem"), 150, Format::DateTime },
            { QStringLiteral("Tamanho"), QStringLiteral("bytes"), 90, Format::Text, Qt::AlignRight | Qt::AlignVCenter,
                [](const Dataset& d, int row) { return QVariant(sizeText(d.value(row, QStringLiteral("bytes")).toLongLong())); } },
            { QStringLiteral("Verificada"), QStringLiteral("verificadatexto"), 80 },
            { QStringLiteral("Verificada em"), QStringLiteral("verificadaem"), 150, Format::DateTime },
            { QStringLiteral("Resultado da verificação"), QStringLiteral("verificacao"), 330 },
            { QStringLiteral("Arquivo"), QStringLiteral("arquivo"), 300 } },
        this);
    // Copies not verified are written in dark red. An empty QVariant leaves the default text
    // colour in place.
    m_model->setRowRole(Qt::ForegroundRole, [](const Dataset& d, int row) -> QVariant {
        return d.value(row, QStringLiteral("verificadatexto")).toString() == QLatin1String("SIM") ? QVariant()
                                                                                                 : QVariant(QColor(160, 0, 0));
    });
    m_grid->setDatasetModel(m_model);
    client->addWidget(m_grid, 1);

    auto* progressRow = new QHBoxLayout;
    m_progressText = new QLabel(panel2());
    m_progressText->setObjectName(QStringLiteral("lblProgresso"));
    m_progressText->setText(QStringLiteral("Nenhuma cópia em andamento."));
    m_progress = new QProgressBar(panel2());
    m_progress->setObjectName(QStringLiteral("pbProgresso"));
    m_progress->setAccessibleName(QStringLiteral("Andamento da cópia"));
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(220);
    m_progress->hide(); // shown while a copy or a verification runs
    progressRow->addWidget(m_progressText, 1);
    progressRow->addWidget(m_progress);
    client->addLayout(progressRow);
}

void TfrmCopiaSeguranca::reload()
{
    m_copies->close();
    m_copies->open(kListSql);
    // Verifying needs a row to work on and no job under way.
    m_verify->setEnabled(!busy() && !m_copies->isEmpty());
}

void TfrmCopiaSeguranca::startCopy()
{
    run({ QStringLiteral("backup"), QStringLiteral("--progress") }, QStringLiteral("A cópia de segurança"));
}

void TfrmCopiaSeguranca::startVerify()
{
    if (m_copies->isEmpty())
        return;
    // The path comes from the row's own folder and file name, not from the folder in the settings,
    // so a copy made before that setting changed is still looked for where it was registered.
    const QString file = QDir(m_copies->asString(QStringLiteral("pasta"))).filePath(m_copies->asString(QStringLiteral("arquivo")));
    run({ QStringLiteral("verify"), file, QStringLiteral("--progress") }, QStringLiteral("A verificação da cópia"));
}

void TfrmCopiaSeguranca::run(const QStringList& arguments, const QString& what)
{
    if (busy())
        return;
    m_what = what;
    // Drops an unfinished line left by the previous job, which would otherwise be glued to the
    // first line of this one.
    m_pending.clear();
    m_job.setProgram(m_program);
    m_job.setArguments(arguments);
    // The channels stay apart because standard output carries the progress lines, while standard
    // error carries the text shown in the final message.
    m_job.setProcessChannelMode(QProcess::SeparateChannels);
    setBusy(true);
    m_progressText->setText(what + QStringLiteral(": iniciando..."));
    m_job.start();
    // A process that fails to start does not emit finished(), so the buttons are given back here
    // before the error goes to the guarded caller. The window does not answer during this wait, at
    // most 10 seconds.
    if (!m_job.waitForStarted(10000)) {
        setBusy(false);
        throw Error(QStringLiteral("Não foi possível iniciar %1: %2").arg(m_program, m_job.errorString()));
    }
}

// Output arrives in arbitrary pieces. Only text up to a line feed is handled, and the rest waits
// in m_pending for the next call.
void TfrmCopiaSeguranca::readProgress()
{
    m_pending += m_job.readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QStringList f = QString::fromUtf8(m_pending.left(end)).split(QLatin1Char('\t'));
        m_pending.remove(0, end + 1);
        // A progress line has three fields parted by tabs: the word progresso, the stage and a
        // number. Other lines are skipped.
        if (f.size() != 3 || f[0] != QLatin1String("progresso"))
            continue;
        const qint64 bytes = f[2].toLongLong();
        // The number means seconds in the stage "Restaurando" and bytes in the others: 12 gives
        // "Restaurando (12 s)", while 2048 in another stage adds ": 2 KB". Zero, or text that is
        // no number, adds nothing outside "Restaurando".
        QString text = f[1];
        if (text == QLatin1String("Restaurando"))
            text += QStringLiteral(" (%1 s)").arg(bytes);
        else if (bytes > 0)
            text += QStringLiteral(": ") + sizeText(bytes);
        m_progressText->setText(m_what + QStringLiteral(" — ") + text);
    }
}

void TfrmCopiaSeguranca::finished()
{
    // Takes in the last lines that came together with the end of the process.
    readProgress();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    const bool ok = m_job.exitStatus() == QProcess::NormalExit && m_job.exitCode() == 0;
    const QString said = QString::fromUtf8(m_job.readAllStandardError()).trimmed();
    setBusy(false);
    m_progressText->setText(m_what + (ok ? QStringLiteral(" terminou bem.") : QStringLiteral(" falhou.")));
    // The list is read again after a failure as well, and before the message, so the rows behind
    // it are already current. The process has stopped by now, so reload() can enable "Verificar".
    guarded([this] { reload(); });
    emit copiesChanged();
    if (ok)
        Prompt::message(caption(), m_what + QStringLiteral(" terminou bem.\n\n") + said, Prompt::Icon::Information);
    else
        Prompt::message(caption(), m_what + QStringLiteral(" falhou.\n\n") + said, Prompt::Icon::Error);
}

void TfrmCopiaSeguranca::setBusy(bool busy)
{
    m_copy->setEnabled(!busy);
    m_verify->setEnabled(!busy && !m_copies->isEmpty());
    // A range of 0 to 0 makes the bar move without a percentage, since the length of the job is
    // not known. The range 0 to 1 with value 0 is the idle, empty bar.
    m_progress->setRange(0, busy ? 0 : 1);
    m_progress->setValue(0);
    m_progress->setVisible(busy);
}

void TfrmCopiaSeguranca::keyPressEvent(QKeyEvent* event)
{
    // The template handles the key first; Esc then closes through closeEvent(), with its question.
    TfrmModelo::keyPressEvent(event);
    if (event->key() == Qt::Key_Escape)
        close();
}

void TfrmCopiaSeguranca::closeEvent(QCloseEvent* event)
{
    // Answering no keeps the window and the job. Answering yes does not stop the process here; the
    // destructor does that.
    if (busy()
        && !Prompt::question(caption(), m_what + QStringLiteral(" está em andamento. Interromper e fechar a janela?"))) {
        event->ignore();
        return;
    }
    TfrmModelo::closeEvent(event);
}

} // namespace lumaro
