#pragma once

#include "widgets/TfrmModelo.h"

#include <QProcess>

class QLabel;
class QProgressBar;
class QPushButton;

namespace lumaro {

class Dataset;
class DatasetModel;
class GridView;

// "Cópias de Segurança": the copies of the database in the register (date, size, verified or
// not and what the last verification found), for the administrator. "Fazer Cópia" runs
// `lumaro backup` (the copy, its checks and its verification by restoring it) and
// "Verificar" runs `lumaro verify` on the chosen copy, each as a process of its own so that
// the window keeps answering while it works; their progress shows below the list.
class TfrmCopiaSeguranca : public TfrmModelo
{
    Q_OBJECT
public:
    explicit TfrmCopiaSeguranca(QWidget* parent = nullptr);
    ~TfrmCopiaSeguranca() override;

    // Only the administrator (the profile that holds every right) sees and runs the copies.
    static bool allowed();

    // The program run for the copies (this executable by default; tests give the built one).
    void setProgram(const QString& program) { m_program = program; }

    Dataset* copies() const { return m_copies; }
    GridView* grid() const { return m_grid; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* verifyButton() const { return m_verify; }
    QLabel* progressText() const { return m_progressText; }
    bool busy() const { return m_job.state() != QProcess::NotRunning; }

    void reload();
    void startCopy();
    void startVerify();

signals:
    // A copy was made or verified (the main window says the age of the last verified copy).
    void copiesChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildBar();
    void buildList();
    void run(const QStringList& arguments, const QString& what);
    void readProgress();
    void finished();
    void setBusy(bool busy);

    QString m_program;
    QString m_what;
    QByteArray m_pending;
    QProcess m_job;
    Dataset* m_copies = nullptr;
    DatasetModel* m_model = nullptr;
    GridView* m_grid = nullptr;
    QLabel* m_folder = nullptr;
    QLabel* m_progressText = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_verify = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_sair = nullptr;
};

} // namespace lumaro
