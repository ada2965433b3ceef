// The window «Свои измерения»: the table of samples a student types, pastes
// or opens, the analysis options, the result to quote and the graph, which
// follow every edit; the file saved in the format --fit reads, and the graph
// and the result exported through the command line's writers. It touches no
// file of the seed window (res.txt, input_ba.txt, input_p.txt).
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUndoStack>
#include <optional>

#include "fit/analysis/file_analysis.h"
#include "ui/measurements/sample_file.h"

class QLabel;
class QMenu;

namespace decayfit {

class ChartView;
class OptionsPanel;
class ResultPanel;
class SampleTableModel;
class SampleTableView;
class UserQuestions;

class MeasurementsWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MeasurementsWindow(UserQuestions& questions, QWidget* parent = nullptr);
    ~MeasurementsWindow() override;

    // Reads the file into this window's table; a file that cannot be read
    // opens with its error in place of the result.
    void openFile(const QString& path);
    // To the window's file (asking for one when it has none); false when not saved.
    bool save();
    bool saveAs();
    bool saveTo(const QString& path);
    // The graph (PNG, SVG or PDF) and the result (text, CSV or JSON, by the
    // extension) through the command line's writers; false when not written.
    bool exportGraph(const QString& path);
    bool exportResult(const QString& path);

    // An empty table of no file, never edited: a file opened goes here.
    bool isPristine() const;
    const QString& filePath() const { return path_; }
    SampleTableModel& table() const { return *model_; }
    SampleTableView& tableView() const { return *view_; }
    OptionsPanel& options() const { return *options_; }
    ResultPanel& result() const { return *result_; }
    ChartView& graph() const { return *chart_; }
    // The graph in a window of its own, shown (Return on the graph).
    ChartView& largeGraph();
    QUndoStack& undoStack() { return undo_; }
    // The analysis the result and the graph show, when the samples fitted.
    const std::optional<FileAnalysis>& analysis() const { return analysis_; }
    // Refits now rather than at the next turn of the event loop.
    void refitNow();

signals:
    // The result and the graph show the table and the options as they are now.
    void refitted();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createWidgets();
    void createFileMenu();
    void createEditMenu();
    void createViewMenu();
    void createHelpMenu();
    void showLargeGraph();
    void fillRecentMenu();
    void setTabOrder();
    void placeOnScreen();
    void updateTitle();
    void openFiles(const QStringList& paths);
    void askAndOpen();
    void askAndExportGraph();
    void askAndExportResult();
    bool refusedAsOwnFile(const QString& path);
    void copy();
    void refit();
    void showAnalysis(FileAnalysis analysis);
    QString analysisName() const;
    void say(const QString& text);

    UserQuestions& questions_;
    QUndoStack undo_;
    SampleTableModel* model_ = nullptr;
    SampleTableView* view_ = nullptr;
    OptionsPanel* options_ = nullptr;
    ResultPanel* result_ = nullptr;
    ChartView* chart_ = nullptr;
    QPointer<ChartView> largeGraph_;  // the graph in a window of its own, while open
    QLabel* message_ = nullptr;
    QMenu* recentMenu_ = nullptr;
    QTimer refitTimer_;

    QString path_;                    // the file, as opened or saved; empty for a new table
    std::optional<FileStamp> stamp_;  // of the file when it was read or saved
    QString fileError_;               // the file's error, shown until the table is edited
    bool partlyRead_ = false;         // the file holds more than the table: no Save over it
    std::optional<FileAnalysis> analysis_;
};

// A new window for the file (none: an empty table), shown; it goes when closed.
MeasurementsWindow* openMeasurementsWindow(UserQuestions& questions, const QString& path);

}  // namespace decayfit
