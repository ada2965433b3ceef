#include "ui/main_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <exception>
#include <new>

#include "fit/run/calculation.h"
#include "fit/run/report.h"
#include "runtime/file_streams.h"
#include "runtime/run_time_error.h"
#include "ui/application_title.h"
#include "ui/list_widget_sink.h"
#include "ui/menu_bar_style.h"
#include "ui/program_end.h"
#include "ui/twips.h"
#include "ui/widest_line_delegate.h"

namespace decayfit {

namespace {

// The window's design, in twips: its client area below the menu bar, where
// that area starts on the screen, and the list (List1) inside it.
constexpr QSize clientTwips(5625, 6150);
constexpr QPoint clientTopLeftTwips(3165, 1080);
constexpr QRect listTwips(120, 120, 5295, 5910);

TwipsScale twipsScale(const QScreen& screen)
{
    return {screen.logicalDotsPerInchX(), screen.logicalDotsPerInchY()};
}

// The frame around a window, as far as the window system has told it.
QMargins frameMargins(const QWidget& window)
{
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

const std::string reportFileName = "res.txt";
const std::string sampleFileNames[] = {"input_ba.txt", "input_p.txt"};

// The box's text on one line, which the box would otherwise wrap at a width
// of its own choosing (half a narrow screen at a large scale, before «116»):
// the label is never narrower than the text, while the screen has room.
void keepOnOneLine(QMessageBox& box, const QString& text)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    const QMargins margins = label->contentsMargins();
    const int textWidth = label->fontMetrics().horizontalAdvance(text) + margins.left()
        + margins.right() + 2 * label->margin() + qMax(label->indent(), 0);
    const QMargins boxMargins = box.layout() ? box.layout()->contentsMargins() : QMargins();
    const QScreen* screen = box.parentWidget() ? box.parentWidget()->screen() : box.screen();
    const int room = screen->availableGeometry().width() - boxMargins.left() - boxMargins.right();
    label->setMinimumWidth(qMin(textWidth, room));
}

}  // namespace

MainWindow::MainWindow(ProgramEnd& programEnd, QWidget* parent)
    : QMainWindow(parent), programEnd_(programEnd)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Метод наименьших квадратов"));
    createActions();
    createList();
    placeWindow();
    load();
}

void MainWindow::createActions()
{
    // The commands sit on the bar itself; a native (global) menu bar cannot
    // show such items, so the bar stays inside the window.
    menuBar()->setNativeMenuBar(false);

    struct Command {
        const char* objectName;
        QString caption;
        void (MainWindow::*slot)();
    };
    // The Р of "Расчет (Р)" is Cyrillic, like the rest of the caption.
    const Command commands[] = {
        {"run_ba", QStringLiteral("Расчет (Ba)"), &MainWindow::runBa},
        {"run_p", QStringLiteral("Расчет (Р)"), &MainWindow::runP},
        {"about", QStringLiteral("О работе"), &MainWindow::about},
        {"exit", QStringLiteral("Выход"), &MainWindow::exitProgram},
    };
    for (const Command& command : commands) {
        QAction* action = menuBar()->addAction(command.caption);
        action->setObjectName(QString::fromLatin1(command.objectName));
        connect(action, &QAction::triggered, this, command.slot);
    }
    // What a screen reader says of the bar; its items speak for themselves.
    menuBar()->setAccessibleName(QStringLiteral("Команды"));
    menuBar()->setAccessibleDescription(
        QStringLiteral("Расчёты для 139 Ba и для 32 P, сведения о работе и выход из программы"));

    // The command under the pointer or the keyboard's focus is highlighted.
    auto* style = new MenuBarStyle;
    style->setParent(menuBar());
    menuBar()->setStyle(style);
    // F10 goes to the bar and back as Alt does.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, &MainWindow::toggleMenuBarKeyboardMode);
}

void MainWindow::toggleMenuBarKeyboardMode()
{
    // QMenuBar enters and leaves its keyboard mode on Alt pressed and released
    // alone and has no call for it; F10 plays that key to the window, so that
    // it does all that Alt does (the focus back to the list on leaving too).
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(this, &release);
}

void MainWindow::createList()
{
    auto* client = new QWidget(this);
    setCentralWidget(client);

    list_ = new QListWidget(client);
    list_->setObjectName(QStringLiteral("List1"));
    list_->setAccessibleName(QStringLiteral("Результаты расчётов"));
    list_->setAccessibleDescription(QStringLiteral(
        "Заголовок, результаты и таблица каждого расчёта с запуска программы, по порядку"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSortingEnabled(false);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A line wider than the list is scrolled to, never cut short with "…".
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setTextElideMode(Qt::ElideNone);
    // Every line is one text line of the same font: the view need not
    // measure each of a run's thousands of rows. They all get the size of
    // the widest, so that the view scrolls as far as that one reaches.
    list_->setUniformItemSizes(true);
    new WidestLineDelegate(*list_);
}

void MainWindow::placeWindow()
{
    sizeToDesign();
    // The window's geometry includes the menu bar but not the frame, so the
    // client area starts one menu bar height below its top.
    const QScreen& screen = *this->screen();
    const QPoint clientTopLeft =
        screen.geometry().topLeft() + twipsScale(screen).point(clientTopLeftTwips);
    setGeometry(QRect(clientTopLeft - QPoint(0, height() - centralWidget()->height()), size()));
    keepInsideScreen();
}

void MainWindow::sizeToDesign()
{
    const QScreen& screen = *this->screen();
    const TwipsScale scale = twipsScale(screen);
    QSize client = scale.size(clientTwips);
    QRect list = scale.rect(listTwips);
    const QMargins listMargins(list.left(), list.top(), client.width() - list.right() - 1,
                               client.height() - list.bottom() - 1);

    // All four commands stay on the bar, none behind its extension button:
    // a font too large for the designed width widens the window (and the
    // client area with it; List1 keeps its place and size).
    client.setWidth(qMax(client.width(), menuBar()->sizeHint().width()));
    const int barHeight = menuBar()->sizeHint().height();

    // A screen too small for the window still shows all of it: the client
    // area and List1 give up what does not fit.
    const QMargins frame = frameMargins(*this);
    const QSize room = screen.availableGeometry().size().shrunkBy(frame) - QSize(0, barHeight);
    client = client.boundedTo(room).expandedTo(QSize(0, 0));
    list.setSize(list.size().boundedTo(client.shrunkBy(listMargins)).expandedTo(QSize(0, 0)));

    centralWidget()->setFixedSize(client);
    list_->setGeometry(list);
    setFixedSize(client.width(), client.height() + barHeight);
}

void MainWindow::keepInsideScreen()
{
    // Where the design puts it, unless part of it (frame included) would be
    // off the available area: then moved in just as far as needed.
    const QRect available = screen()->availableGeometry();
    const QMargins frame = frameMargins(*this);
    QRect outer = geometry().marginsAdded(frame);
    outer.moveRight(qMin(outer.right(), available.right()));
    outer.moveBottom(qMin(outer.bottom(), available.bottom()));
    outer.moveLeft(qMax(outer.left(), available.left()));
    outer.moveTop(qMax(outer.top(), available.top()));
    const QRect inner = outer.marginsRemoved(frame);
    if (inner != geometry())
        setGeometry(inner);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Now that the window exists for its screen, the frame around it is
    // known on most platforms: it counts for what fits.
    if (!event->spontaneous()) {
        sizeToDesign();
        keepInsideScreen();
    }
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Another font makes other captions' widths and another bar height.
    if (event->type() == QEvent::FontChange && list_) {
        sizeToDesign();
        keepInsideScreen();
    }
}

void MainWindow::load()
{
    // A res.txt that is a sample file under another name is refused, not emptied.
    handle([this] {
        report_.emplace(openReportFile(reportFileName, sampleFileNames), reportFileName);
    });
}

void MainWindow::runBa()
{
    calculationRun(sampleFileNames[0], headingFor(Isotope::barium139));
}

void MainWindow::runP()
{
    calculationRun(sampleFileNames[1], headingFor(Isotope::phosphorus32));
}

void MainWindow::calculationRun(const std::string& sampleFile, const std::string& heading)
{
    const int headingRow = list_->count();
    handle([&] {
        // The new run comes into view, a failed one too: its lines are in the
        // list by then (the adapter, made after this, goes first).
        const auto showRun = qScopeGuard([&] { showRunFrom(headingRow); });
        ListWidgetSink list(*list_);
        // Opened before the heading: a missing file adds nothing to the list.
        InputChannel samples(sampleFile);
        list.append(heading);
        runCalculation(samples, *report_, list, results_);
        samples.close();
        list.flush();
    });
}

void MainWindow::showRunFrom(int headingRow)
{
    // The run's heading on the list's top line, or the list's end when
    // fewer lines follow; its lines from their start. The heading is the
    // current line too, so that the keys go on from what is shown.
    if (QListWidgetItem* heading = list_->item(headingRow)) {
        list_->setCurrentItem(heading);
        list_->setFocus(Qt::OtherFocusReason);
        list_->scrollToItem(heading, QAbstractItemView::PositionAtTop);
        list_->horizontalScrollBar()->setValue(0);
    }
}

void MainWindow::about()
{
    handle([this] {
        const QString text = QStringLiteral("Курсовая работа Ворсуниной Ульвены гр. 116");
        QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(applicationTitle), text,
                        QMessageBox::Ok, this);
        keepOnOneLine(box, text);
        box.exec();
    });
}

void MainWindow::exitProgram()
{
    handle([this] {
        report_->close();
        programEnd_.end(0);
    });
}

void MainWindow::handle(const std::function<void()>& work)
{
    // Nothing may leave a handler into the event loop: every error ends the
    // program through its error box.
    try {
        work();
    } catch (const RunTimeError& e) {
        fatalError(QString::fromStdString(e.text()));
    } catch (const std::bad_alloc&) {
        fatalError(QString::fromStdString(
            RunTimeError(ErrorCode::OutOfMemory, "недостаточно памяти").text()));
    } catch (const std::exception&) {
        fatalError(QStringLiteral("Внутренняя ошибка программы"));
    }
}

void MainWindow::fatalError(const QString& text)
{
    programEnd_.showFatalError(isVisible() ? this : nullptr, text);
    if (report_) {
        try {
            report_->close();
        } catch (const RunTimeError&) {
            // The error just shown is the one that ends the program.
        }
    }
    programEnd_.end(1);
}

}  // namespace decayfit
