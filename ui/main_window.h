// The program's only window: the list box (List1) with every on-screen result,
// the four commands on the menu bar, the fit results and the report file.
#pragma once

#include <QMainWindow>
#include <functional>
#include <optional>
#include <string>

#include "fit/numerics/decay_model.h"
#include "runtime/output_channel.h"

class QListWidget;
class MainWindowTest;

namespace decayfit {

class ProgramEnd;

class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Builds the window and runs its Load, which opens the report file. A
    // failure there goes to programEnd before the window is ever shown.
    explicit MainWindow(ProgramEnd& programEnd, QWidget* parent = nullptr);

private:
    // The window's tests look at the fit results, which no part of the
    // window shows before a run.
    friend class ::MainWindowTest;

private slots:
    void runBa();
    void runP();
    void about();
    void exitProgram();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createActions();
    void createList();
    void placeWindow();
    void sizeToDesign();
    void keepInsideScreen();
    void toggleMenuBarKeyboardMode();
    void showRunFrom(int headingRow);
    void load();
    void calculationRun(const std::string& sampleFile, const std::string& heading);
    // Runs a handler's work; any error in it is fatal.
    void handle(const std::function<void()>& work);
    void fatalError(const QString& text);

    ProgramEnd& programEnd_;
    QListWidget* list_ = nullptr;
    FitResults results_;
    std::optional<OutputChannel> report_;
};

}  // namespace decayfit
