/*
 * Joins a table of samples, the fit's options, the result and the graph in one window tied to at
 * most one file. Edits of the table or the options start a timer, whose refit reads both and hands
 * the outcome to the result panel and the chart; the exports write what that refit left. The path,
 * stamp, partly-read mark and file error describe the tie to the file, and openFile and saveTo set
 * them together. The undo stack's clean state decides the mark in the title and whether closing
 * asks about unsaved edits.
 */
#include "ui/measurements/measurements_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <new>
#include <span>

#include "fit/analysis/batch_summary.h"
#include "fit/output/plot_view.h"
#include "fit/output/result_text_parts.h"
#include "fit/output/result_views.h"
#include "plot/decay_chart.h"
#include "plot/plot_files.h"
#include "runtime/run_time_error.h"
#include "ui/measurements/chart_view.h"
#include "ui/measurements/guide_window.h"
#include "ui/measurements/options_panel.h"
#include "ui/measurements/recent_files.h"
#include "ui/measurements/result_panel.h"
#include "ui/measurements/sample_table_model.h"
#include "ui/measurements/sample_table_view.h"
#include "ui/measurements/user_questions.h"

namespace decayfit {

namespace {

const QString windowName = QStringLiteral("Свои измерения");
// The message in saveTo spells this number out, so the two must change together.
constexpr int mostSamples = 32767;

std::string fileNameBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// Turns an item's number in the sample text into its place in the table. Item 7 gives (7 - 2) / 2
// + 1 = row 3 and (7 - 2) % 2 = 1, the second column. The count and anything below it have no
// place there and add nothing to the message.
QString whereInTable(long long item)
{
    // Item 1 is the count; then each sample's time and intensity.
    if (item < 2)
        return {};
    return QStringLiteral(" (в таблице: строка %1, «%2»)")
        .arg((item - 2) / 2 + 1)
        .arg(SampleTableModel::columnName(static_cast<int>((item - 2) % 2)));
}

}  // namespace

// The widgets come first: the edit and view menus, the tab order and the placing on the screen all
// use them. The last step fits at once, so that the panels have their first texts before the event
// loop runs.
MeasurementsWindow::MeasurementsWindow(UserQuestions& questions, QWidget* parent)
    : QMainWindow(parent), questions_(questions)
{
    setObjectName(QStringLiteral("measurements"));
    setAcceptDrops(true);
    refitTimer_.setSingleShot(true);
    // At zero the timer fires when control is back in the event loop, and starting it again while
    // it waits adds no second run: many cells changed by one paste lead to one fit.
    refitTimer_.setInterval(0);
    connect(&refitTimer_, &QTimer::timeout, this, &MeasurementsWindow::refit);
    createWidgets();
    createFileMenu();
    createEditMenu();
    createViewMenu();
    createHelpMenu();
    setTabOrder();
    connect(&undo_, &QUndoStack::cleanChanged, this, &MeasurementsWindow::updateTitle);
    // The graph's own window follows the graph.
    connect(this, &MeasurementsWindow::refitted, this, [this] {
        if (largeGraph_)
            largeGraph_->showAsIn(*chart_);
    });
    updateTitle();
    placeOnScreen();
    refitNow();
}

MeasurementsWindow::~MeasurementsWindow()
{
    // The members end before the widgets, which the base class deletes. The
    // widgets go first, while the undo stack that a cell's last edit may
    // still be committed to is there; the stack, which tells of its own end
    // (cleanChanged), no longer tells this window, whose title it would read.
    disconnect(&undo_, nullptr, this, nullptr);
    delete centralWidget();
}

void MeasurementsWindow::createWidgets()
{
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    setCentralWidget(splitter);
    auto* left = new QWidget(splitter);
    auto* right = new QWidget(splitter);

    model_ = new SampleTableModel(undo_, this);
    view_ = new SampleTableView(*model_, left);
    options_ = new OptionsPanel(left);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(8, 8, 4, 8);
    leftLayout->addWidget(view_, 1);
    leftLayout->addWidget(options_);

    result_ = new ResultPanel(right);
    chart_ = new ChartView(right);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(4, 8, 8, 8);
    rightLayout->addWidget(result_);
    rightLayout->addWidget(chart_, 1);
    // Width gained by enlarging the window goes to the result and the graph, and neither side can
    // be dragged down to nothing.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setAccessibleName(QStringLiteral("Сообщение"));
    statusBar()->addWidget(message_, 1);

    // Once a row is edited the table stands for itself and no longer for the file that failed to
    // read; refit would otherwise stop at the old error. The fit itself waits for the timer, so it
    // finds the error cleared whichever signal comes first.
    connect(model_, &SampleTableModel::rowsEdited, this, [this] { fileError_.clear(); });
    connect(model_, &SampleTableModel::samplesChanged, &refitTimer_, qOverload<>(&QTimer::start));
    connect(options_, &OptionsPanel::changed, &refitTimer_, qOverload<>(&QTimer::start));
    connect(view_, &SampleTableView::notice, this, &MeasurementsWindow::say);
}

void MeasurementsWindow::createFileMenu()
{
    // Keeps the menu bar inside the window on desktops with a common one at the screen's edge;
    // placeOnScreen counts its height.
    menuBar()->setNativeMenuBar(false);
    menuBar()->setAccessibleName(QStringLiteral("Команды"));
    menuBar()->setAccessibleDescription(QStringLiteral("Файл, правка таблицы и справка"));
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
    file->addAction(QStringLiteral("Новая таблица"), QKeySequence::New, this,
                    [this] { openMeasurementsWindow(questions_, QString()); });
    file->addAction(QStringLiteral("Открыть…"), QKeySequence::Open, this,
                    &MeasurementsWindow::askAndOpen);
    recentMenu_ = file->addMenu(QStringLiteral("Недавние файлы"));
    // Filled at each opening, because other windows add to the same list while this one is open.
    connect(recentMenu_, &QMenu::aboutToShow, this, &MeasurementsWindow::fillRecentMenu);
    file->addAction(QStringLiteral("Сохранить"), QKeySequence::Save, this,
                    &MeasurementsWindow::save);
    file->addAction(QStringLiteral("Сохранить как…"), QKeySequence::SaveAs, this,
                    &MeasurementsWindow::saveAs);
    file->addSeparator();
    file->addAction(QStringLiteral("Экспорт графика (PNG, SVG, PDF)…"),
                    QKeySequence(Qt::CTRL | Qt::Key_E), this,
                    &MeasurementsWindow::askAndExportGraph);
    file->addAction(QStringLiteral("Экспорт результата (текст, CSV, JSON)…"),
                    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), this,
                    &MeasurementsWindow::askAndExportResult);
    file->addSeparator();
    file->addAction(QStringLiteral("Закрыть"), QKeySequence::Close, this, &QWidget::close);
}

void MeasurementsWindow::createEditMenu()
{
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Правка"));
    // The stack's own actions: they are enabled only while there is something to undo or redo, and
    // add the command's name to their text.
    QAction* undo = undo_.createUndoAction(this, QStringLiteral("Отменить"));
    undo->setShortcuts(QKeySequence::Undo);
    QAction* redo = undo_.createRedoAction(this, QStringLiteral("Повторить"));
    redo->setShortcuts(QKeySequence::Redo);
    edit->addAction(undo);
    edit->addAction(redo);
    edit->addSeparator();
    edit->addAction(QStringLiteral("Копировать"), QKeySequence::Copy, this,
                    &MeasurementsWindow::copy);
    edit->addAction(QStringLiteral("Вставить"), QKeySequence::Paste, this, [this] {
        // The paste goes to the table even when the focus was in a field of the options, and the
        // keys then go on from there.
        view_->setFocus(Qt::ShortcutFocusReason);
        view_->pasteClipboard();
    });
    edit->addSeparator();
    QAction* insertRows = edit->addAction(QStringLiteral("Вставить строку"), view_,
                                          &SampleTableView::insertRowsAtCurrent);
    // On many keyboards the plus is the shifted equals key, so the command answers to Ctrl with
    // either.
    insertRows->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
    edit->addAction(QStringLiteral("Удалить строки"), QKeySequence(Qt::CTRL | Qt::Key_Minus), view_,
                    &SampleTableView::removeSelectedRows);
    // Delete itself is the table's key: in a field of the options it deletes a character.
    edit->addAction(QStringLiteral("Очистить ячейки\tDel"), view_,
                    &SampleTableView::clearSelectedCells);
}

void MeasurementsWindow::createViewMenu()
{
    QMenu* view = menuBar()->addMenu(QStringLiteral("&Вид"));
    view->addAction(QStringLiteral("График в отдельном окне"), QKeySequence(Qt::CTRL | Qt::Key_G),
                    this, &MeasurementsWindow::showLargeGraph);
    connect(chart_, &ChartView::enlargeRequested, this, &MeasurementsWindow::showLargeGraph);
}

// Opens the window first, so that there is a view to refer to. The reference holds until that
// window is closed, which deletes the view.
ChartView& MeasurementsWindow::largeGraph()
{
    showLargeGraph();
    return *largeGraph_;
}

void MeasurementsWindow::showLargeGraph()
{
    if (!largeGraph_) {
        // A window of this one's, which goes with it; at --plot's size where the screen has room.
        largeGraph_ = new ChartView(this);
        largeGraph_->setWindowFlag(Qt::Window);
        largeGraph_->setAttribute(Qt::WA_DeleteOnClose);
        largeGraph_->setObjectName(QStringLiteral("large_graph"));
        const QSize room = screen()->availableGeometry().size() * 9 / 10;
        largeGraph_->resize(
            DecayChart::size.scaled(room.boundedTo(DecayChart::size), Qt::KeepAspectRatio));
        // A plain widget has no closing key of its own, unlike a dialog. The action belongs to the
        // view, so its keys work while that window is active and it goes away with it.
        auto* close = new QAction(largeGraph_);
        close->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence::Close});
        connect(close, &QAction::triggered, largeGraph_.data(), &QWidget::close);
        largeGraph_->addAction(close);
    }
    // windowTitle() returns the text with its [*], the place of the mark for unsaved edits, which
    // the graph's window does not carry. The title is set at each call, so a table saved under a
    // new name shows it the next time.
    largeGraph_->setWindowTitle(QStringLiteral("График — ")
                                + windowTitle().remove(QStringLiteral("[*]")));
    largeGraph_->showAsIn(*chart_);
    largeGraph_->show();
    largeGraph_->raise();
    largeGraph_->activateWindow();
}

void MeasurementsWindow::createHelpMenu()
{
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Справка"));
    help->addAction(QStringLiteral("Руководство пользователя"), QKeySequence::HelpContents, this,
                    [this] { showGuide(this); });
}

void MeasurementsWindow::fillRecentMenu()
{
    recentMenu_->clear();
    const QStringList files = recentFiles();
    for (int k = 0; k < files.size(); ++k) {
        const QString& path = files[k];
        // The path is captured as a copy: the list it comes from is gone by the time the item is
        // chosen. The number after the ampersand is the item's key in the open menu.
        QAction* action = recentMenu_->addAction(
            QStringLiteral("&%1 %2").arg(k + 1).arg(QFileInfo(path).fileName()), this,
            [this, path] { openFiles({path}); });
        action->setToolTip(path);
        action->setStatusTip(path);
    }
    if (files.isEmpty())
        recentMenu_->addAction(QStringLiteral("(пока нет)"))->setEnabled(false);
}

void MeasurementsWindow::setTabOrder()
{
    // The table, the options, the result, the graph: as a student works.
    QList<QWidget*> order{view_};
    order += options_->focusOrder();
    order += result_->focusOrder();
    order << chart_;
    // Qt links two widgets at a time, so each one is joined to its successor; both must already be
    // in the same window.
    for (int k = 0; k + 1 < order.size(); ++k)
        QWidget::setTabOrder(order[k], order[k + 1]);
    view_->setFocus(Qt::OtherFocusReason);
    view_->goTo(0, 0);
}

void MeasurementsWindow::placeOnScreen()
{
    // As tall as the graph needs at the width left beside the table, within
    // the screen; the table and the options keep their own width.
    const QSize room = screen()->availableGeometry().size() * 9 / 10;
    // The cast rests on createWidgets having made the splitter the central widget.
    auto* splitter = static_cast<QSplitter*>(centralWidget());
    const int width = std::min(room.width(), 1180);
    const int left = std::min({splitter->widget(0)->sizeHint().width(), 380, width * 2 / 5});
    // With the window 1180 wide, the left side at 380 and a handle of 4, the graph gets 1180 - 380
    // - 4 - 16 = 780 in width and 780 * 2 / 3 = 520 in height.
    const int graphWidth = width - left - splitter->handleWidth() - 16;
    const int height = menuBar()->sizeHint().height() + statusBar()->sizeHint().height()
        + result_->sizeHint().height() + graphWidth * 2 / 3 + 40;
    // A height of at least 720 is wanted, but the screen has the last word: with 768 available,
    // room is 691 and the window takes that.
    resize(width, std::min(room.height(), std::max(height, 720)));
    splitter->setSizes({left, width - left});
}

void MeasurementsWindow::updateTitle()
{
    const QString name =
        path_.isEmpty() ? QStringLiteral("Новая таблица") : QFileInfo(path_).fileName();
    // setWindowModified shows its mark only where the title holds [*], so the placeholder has to
    // stay in the text.
    setWindowTitle(name + QStringLiteral("[*] — ") + windowName);
    setWindowModified(!undo_.isClean());
}

QString MeasurementsWindow::analysisName() const
{
    return path_.isEmpty() ? QStringLiteral("новая таблица") : QFileInfo(path_).fileName();
}

void MeasurementsWindow::say(const QString& text)
{
    message_->setText(text);
}

// Tells whether a file may take this window over with nothing lost. A table emptied by Undo does
// not count, since the stack still holds the commands that Redo would bring back.
bool MeasurementsWindow::isPristine() const
{
    return path_.isEmpty() && model_->sampleCount() == 0 && undo_.count() == 0
        && fileError_.isEmpty();
}

void MeasurementsWindow::openFile(const QString& path)
{
    // The path is taken even when the reading fails: the window then stays tied to that file, with
    // whatever pairs were read in the table and the error in the result panel.
    path_ = path;
    const OpenedSampleFile opened =
        openSampleFile(fileNameBytes(path), fileNameBytes(QFileInfo(path).fileName()));
    QList<SampleTableModel::Row> rows;
    rows.reserve(static_cast<qsizetype>(opened.pairs.size()));
    for (const SampleTextPair& pair : opened.pairs)
        rows.push_back({QString::fromStdString(pair.time), QString::fromStdString(pair.intensity)});
    model_->load(rows);
    stamp_ = opened.stamp;
    partlyRead_ = opened.partlyRead;
    // Set after the table is loaded, because a signal of edited rows clears it. It keeps refit
    // from fitting the rows until one of them is edited.
    fileError_ = QString::fromStdString(opened.error);
    // The cell at fault, or the first: the keys go on from there.
    if (opened.errorPair > 0)
        view_->goTo(static_cast<int>(opened.errorPair) - 1, opened.errorColumn);
    else
        view_->goTo(0, 0);
    if (stamp_)
        noteRecentFile(path);
    // After a failure the status line is emptied, as an earlier message there would belong to
    // another state of the window; the error itself is shown by the refit below.
    say(fileError_.isEmpty() ? QStringLiteral("Открыт файл «%1».").arg(QFileInfo(path).fileName())
                             : QString());
    updateTitle();
    // Not left to the timer: the result stands when this returns, before openMeasurementsWindow
    // shows the window. refit also stops a run that loading the table may have started.
    refitNow();
}

// The question is put again for each path: the first file may fill an untouched window, and as it
// then has a path, the next ones get windows of their own. An empty list, as from a cancelled
// dialog, does nothing.
void MeasurementsWindow::openFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (isPristine())
            openFile(path);
        else
            openMeasurementsWindow(questions_, path);
    }
}

void MeasurementsWindow::askAndOpen()
{
    const QString folder = path_.isEmpty() ? QDir::currentPath() : QFileInfo(path_).path();
    openFiles(questions_.askFilesToOpen(this, folder));
}

// Returns true only when the table has been written, which closeEvent relies on; a cancelled name
// dialog counts as not saved.
bool MeasurementsWindow::save()
{
    // Over a file that holds more than the table, Save would drop the rest:
    // the name is asked for, as for a new table.
    if (partlyRead_) {
        say(QStringLiteral("В файле «%1» есть элементы, которых нет в таблице; "
                           "сохраните таблицу под другим именем.")
                .arg(QFileInfo(path_).fileName()));
        return saveAs();
    }
    return path_.isEmpty() ? saveAs() : saveTo(path_);
}

bool MeasurementsWindow::saveAs()
{
    const QString suggested =
        path_.isEmpty() ? QDir::current().filePath(QStringLiteral("отсчёты.txt")) : path_;
    const QString path = questions_.askFileToWrite(
        this, QStringLiteral("Сохранить таблицу отсчётов"), suggested,
        {QStringLiteral("Файлы отсчётов (*.txt)"), QStringLiteral("Все файлы (*)")});
    return !path.isEmpty() && saveTo(path);
}

// All refusals come before the writing, and the window's own state changes only after it has
// succeeded. A failed save therefore leaves the title, the stamp and the unsaved mark as they
// were.
bool MeasurementsWindow::saveTo(const QString& path)
{
    const QString cannot = QStringLiteral("Таблицу нельзя сохранить в файл отсчётов: ");
    if (const auto problem = model_->firstProblem()) {
        questions_.tellFailure(
            this,
            cannot
                + QStringLiteral("в строке %1, «%2» — %3. Исправьте "
                                 "ячейку или удалите строку.")
                      .arg(problem->row + 1)
                      .arg(SampleTableModel::columnName(problem->column), problem->reason));
        return false;
    }
    // Both ends are allowed: 2 and 32767 samples are saved, 1 and 32768 are refused.
    if (model_->sampleCount() < 2 || model_->sampleCount() > mostSamples) {
        questions_.tellFailure(this,
                               cannot
                                   + QStringLiteral("в нём должно быть от 2 до 32767 "
                                                    "отсчётов, а в таблице их %1.")
                                         .arg(model_->sampleCount()));
        return false;
    }
    const std::string target = fileNameBytes(path);
    // The file may be reached by another name than the one it was opened by, so the names alone do
    // not settle it. Only for this file is there a stamp of the last reading or writing; when it
    // no longer matches, the file has changed since, and the user decides.
    const bool ownFile =
        !path_.isEmpty() && (path == path_ || sameFile(target, fileNameBytes(path_)));
    if (ownFile && !(fileStampOf(target) == stamp_)
        && !questions_.askToOverwriteChangedFile(this, QFileInfo(path).fileName()))
        return false;
    try {
        writeFileWhole(target, model_->sampleFileText());
    } catch (const RunTimeError& error) {
        questions_.tellFailure(this, QString::fromStdString(error.text()));
        return false;
    }
    path_ = path;
    // Taken anew after the writing, or the next save would take this window's own change for
    // somebody else's.
    stamp_ = fileStampOf(target);
    // The file now holds the table and nothing else, so Save may write over it again.
    partlyRead_ = false;
    fileError_.clear();
    undo_.setClean();
    noteRecentFile(path);
    // Needed besides setClean, which signals only a change of the clean state: an unedited table
    // saved under a new name would keep its old title.
    updateTitle();
    say(QStringLiteral("Таблица сохранена в «%1».").arg(QFileInfo(path).fileName()));
    // The analysis carries the file's name, which may be new, and a file error that held the fit
    // back is now gone.
    refitTimer_.start();
    return true;
}

// Returns true when the path is the table's own file, having already told the user, so callers
// just stop. Absolute paths are compared first, so a relative spelling is recognised too; sameFile
// covers other names of one file.
bool MeasurementsWindow::refusedAsOwnFile(const QString& path)
{
    if (path_.isEmpty()
        || (QFileInfo(path).absoluteFilePath() != QFileInfo(path_).absoluteFilePath()
            && !sameFile(fileNameBytes(path), fileNameBytes(path_))))
        return false;
    questions_.tellFailure(this,
                           QStringLiteral("«%1» — файл отсчётов этого окна, графики и "
                                          "результаты в него не пишутся: выберите другое имя.")
                               .arg(QFileInfo(path).fileName()));
    return true;
}

void MeasurementsWindow::askAndExportGraph()
{
    // Only the last suffix is cut: for "run.2.txt" the name suggested is "run.2.png", in the same
    // folder.
    const QString stem = path_.isEmpty()
        ? QDir::current().filePath(QStringLiteral("график"))
        : QFileInfo(path_).path() + QLatin1Char('/') + QFileInfo(path_).completeBaseName();
    const QString path = questions_.askFileToWrite(
        this, QStringLiteral("Экспорт графика"), stem + QStringLiteral(".png"),
        {QStringLiteral("PNG (*.png)"), QStringLiteral("SVG (*.svg)"),
         QStringLiteral("PDF (*.pdf)")});
    if (!path.isEmpty())
        exportGraph(path);
}

bool MeasurementsWindow::exportGraph(const QString& path)
{
    // Points into the chart view and holds until the view shows something else. It is fetched
    // here, after the name dialog, and not before it, since a refit may run while a dialog is
    // open.
    const DecayPlot* plot = chart_->plot();
    if (!plot) {
        questions_.tellFailure(this, QStringLiteral("Графика пока нет: ") + result_->line());
        return false;
    }
    if (refusedAsOwnFile(path))
        return false;
    // The command line's writer: the same chart, written beside the file and put in place whole.
    if (const auto failure = writePlotFiles(std::span(plot, 1), fileNameBytes(path))) {
        questions_.tellFailure(this, QString::fromStdString(*failure));
        return false;
    }
    say(QStringLiteral("График записан в «%1».").arg(QFileInfo(path).fileName()));
    return true;
}

void MeasurementsWindow::askAndExportResult()
{
    // The added ending keeps the suggested .txt from being the sample file itself, which
    // refusedAsOwnFile would turn down.
    const QString stem = path_.isEmpty() ? QDir::current().filePath(QStringLiteral("результат"))
                                         : QFileInfo(path_).path() + QLatin1Char('/')
            + QFileInfo(path_).completeBaseName() + QStringLiteral("-результат");
    const QString path = questions_.askFileToWrite(
        this, QStringLiteral("Экспорт результата"), stem + QStringLiteral(".txt"),
        {QStringLiteral("Текст (*.txt)"), QStringLiteral("CSV (*.csv)"),
         QStringLiteral("JSON (*.json)")});
    if (!path.isEmpty())
        exportResult(path);
}

bool MeasurementsWindow::exportResult(const QString& path)
{
    if (!analysis_) {
        questions_.tellFailure(this, QStringLiteral("Результата пока нет: ") + result_->line());
        return false;
    }
    // The ending alone decides the format, in capitals or not; the filter picked in the dialog
    // plays no part. A name with no ending or an unknown one is refused, and nothing is written.
    const QString suffix = QFileInfo(path).suffix().toLower();
    OutputFormat format = OutputFormat::text;
    if (suffix == QStringLiteral("csv"))
        format = OutputFormat::csv;
    else if (suffix == QStringLiteral("json"))
        format = OutputFormat::json;
    else if (suffix != QStringLiteral("txt")) {
        questions_.tellFailure(this,
                               QStringLiteral("Результат «%1» не записан: вид файла "
                                              "узнаётся по его окончанию, нужно .txt, .csv "
                                              "или .json.")
                                   .arg(QFileInfo(path).fileName()));
        return false;
    }
    if (refusedAsOwnFile(path))
        return false;
    // The command line's views, as --fit --format writes them for one file,
    // the batch's summary of that one file after it.
    try {
        // The whole output is gathered in memory before the file is touched, so an error while it
        // is being made leaves an existing file as it was. The pieces must come in the order head,
        // file, tail.
        std::string bytes;
        const TextSink sink = [&bytes](std::string_view piece) { bytes += piece; };
        const auto view = makeResultView(format, asksForModel(analysis_->options.counting));
        BatchSummary summary(analysis_->options);
        summary.add(*analysis_);
        view->head(sink);
        view->file(*analysis_, sink);
        view->tail(summary, sink);
        writeFileWhole(fileNameBytes(path), bytes);
    } catch (const RunTimeError& error) {
        questions_.tellFailure(this, QString::fromStdString(error.text()));
        return false;
    } catch (const std::bad_alloc&) {
        questions_.tellFailure(this,
                               QStringLiteral("Результат «%1» не записан: недостаточно памяти.")
                                   .arg(QFileInfo(path).fileName()));
        return false;
    }
    say(QStringLiteral("Результат записан в «%1».").arg(QFileInfo(path).fileName()));
    return true;
}

void MeasurementsWindow::copy()
{
    QWidget* focus = QApplication::focusWidget();
    // An open cell editor is a child of the table, so it counts as the table here. Anywhere else
    // in the window Copy takes the line for the report, and without one it leaves the clipboard
    // alone.
    if (focus == view_ || view_->isAncestorOf(focus)) {
        view_->copySelection();
        return;
    }
    if (result_->hasQuote()) {
        result_->copyLine();
        say(QStringLiteral("Строка для отчёта скопирована."));
    }
}

void MeasurementsWindow::refitNow()
{
    refit();
}

// Stops at the first obstacle: the file's error, the options, a faulty cell, then too few samples.
// Each of these ways out, like the fit itself, sends refitted once, so the graph's own window
// follows failures as well as results.
void MeasurementsWindow::refit()
{
    // A direct call does the work of a run still waiting, which would only fit the same input
    // again.
    refitTimer_.stop();
    // Dropped before the checks, so that analysis_ is set only while the fit shown succeeded and
    // exportResult cannot write an outdated one.
    analysis_.reset();
    const auto wait = [this](const QString& why) {
        result_->showWaiting(why);
        chart_->showNothing(QStringLiteral("График появится, когда будет подгонка."));
        emit refitted();
    };
    if (!fileError_.isEmpty()) {
        result_->showError(fileError_);
        chart_->showNothing(QStringLiteral("Графика нет: файл не прочитан."));
        emit refitted();
        return;
    }
    const OptionsPanel::Reading options = options_->reading();
    if (!options.problem.isEmpty())
        return wait(QStringLiteral("Подгонка ждёт параметров: ") + options.problem);
    if (const auto problem = model_->firstProblem()) {
        // The first faulty cell is named and the rest only counted: three of them add "(и ещё
        // ячеек: 2)", a single one adds nothing.
        const int others = model_->problemCount() - 1;
        return wait(QStringLiteral("Подгонка ждёт исправления таблицы: строка %1, «%2» — %3")
                        .arg(problem->row + 1)
                        .arg(SampleTableModel::columnName(problem->column), problem->reason)
                    + (others > 0 ? QStringLiteral(" (и ещё ячеек: %1)").arg(others) : QString()));
    }
    if (model_->sampleCount() == 0)
        return wait(QStringLiteral("Таблица пуста: введите время и интенсивность каждого "
                                   "отсчёта, вставьте их из электронной таблицы (Ctrl+V) или "
                                   "откройте файл отсчётов (Ctrl+O)."));
    if (model_->sampleCount() == 1)
        return wait(QStringLiteral("Для подгонки нужно хотя бы два отсчёта."));
    // The fit reads the same text that saveTo writes, so a saved table holds what was fitted. An
    // error's item number also refers to this text, which whereInTable depends on.
    showAnalysis(
        analyseSampleText(analysisName().toStdString(), model_->sampleFileText(), options.options));
    emit refitted();
}

void MeasurementsWindow::showAnalysis(FileAnalysis analysis)
{
    // analysis_ stays empty on this way out, so there is nothing to export after a failed fit.
    if (analysis.error) {
        result_->showError(QString::fromStdString(analysis.error->text())
                           + whereInTable(analysis.error->details().item));
        chart_->showNothing(QStringLiteral("Графика нет: подгонка не удалась."));
        return;
    }
    result_->showResult(resultTextParts(analysis), analysis.quote.has_value());
    chart_->showPlot(decayPlotOf(analysis, std::string()));
    // Moved last, because the lines above still read it.
    analysis_ = std::move(analysis);
}

void MeasurementsWindow::closeEvent(QCloseEvent* event)
{
    // Only edits on the undo stack count; the options panel is not given that stack, so changes
    // there do not hold up the closing.
    if (!undo_.isClean()) {
        const QString name =
            path_.isEmpty() ? QStringLiteral("Новая таблица") : QFileInfo(path_).fileName();
        switch (questions_.askAboutUnsavedEdits(this, name)) {
        case UserQuestions::UnsavedAnswer::save:
            // A save that failed or was cancelled keeps the window open, since closing would lose
            // the edits.
            if (!save()) {
                event->ignore();
                return;
            }
            break;
        case UserQuestions::UnsavedAnswer::discard:
            break;
        case UserQuestions::UnsavedAnswer::cancel:
            event->ignore();
            return;
        }
    }
    event->accept();
}

void MeasurementsWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // One local file among the links is enough. Without this acceptance Qt would send no drop;
    // dropEvent then leaves out the links that are not local files.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
}

void MeasurementsWindow::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    openFiles(paths);
}

// The window owns itself and is deleted when closed, so the pointer returned is good only until
// then. The questions object is passed on to the windows opened from this one and must outlive
// them. The file is read before the window is shown, so it appears already filled.
MeasurementsWindow* openMeasurementsWindow(UserQuestions& questions, const QString& path)
{
    auto* window = new MeasurementsWindow(questions);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!path.isEmpty())
        window->openFile(path);
    window->show();
    return window;
}

}  // namespace decayfit
