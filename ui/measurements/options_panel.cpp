/*
 * Turns the state of a set of input widgets into the options of a fit. Each edit, choice or toggle
 * runs update(), which enables the fields in use, reads the panel anew through reading(), shows
 * the problem found and then emits changed(). No options are stored: reading() derives them from
 * the widgets on each call, so a listener that calls it on changed() gets the state the problem
 * label describes. The constructor must create the widgets before it lays them out and calls
 * update() for the first time.
 */
#include "ui/measurements/options_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <charconv>
#include <cmath>
#include <string>

#include "ui/measurements/cell_text.h"

namespace decayfit {

namespace {

// What --help says of each option, with its name on the command line.
QString meaning(const char* text, const char* option)
{
    // The text is Cyrillic and needs UTF-8, while an option name is plain ASCII. For "interval"
    // the second line of the tooltip ends in "--interval)".
    return QString::fromUtf8(text) + QStringLiteral("\n(в командной строке: --")
        + QString::fromLatin1(option) + QLatin1Char(')');
}

// The values are the row indexes of background_, in the order createChoices() adds the items.
// reading() and update() compare currentIndex() with them, so a reordered or inserted item needs
// the same change here.
enum BackgroundChoice { noBackground = 0, measuredBackground = 1, fittedBackground = 2 };

QString measuredBackgroundMeaning()
{
    return meaning("Фон, измеренный отдельно, в единицах интенсивностей; пуассоновская подгонка "
                   "берёт закон I0·exp(−λx) + B.",
                   "background");
}

QString deadTimeMeaning()
{
    return meaning("Мёртвое время счётчика в секундах (счётчик непродлевающегося типа).",
                   "dead-time");
}

}  // namespace

OptionsPanel::OptionsPanel(QWidget* parent)
    : QGroupBox(QStringLiteral("Параметры подгонки"), parent)
{
    setObjectName(QStringLiteral("options"));
    setAccessibleName(title());
    setAccessibleDescription(
        QStringLiteral("Единица времени, число компонент, фон и мёртвое время счётчика"));
    createFields();
    createChoices();
    // Gives a screen reader the help that a mouse user gets from the tooltip. It runs after both
    // create methods, because focusOrder() returns null pointers before them.
    for (QWidget* widget : focusOrder())
        if (widget->accessibleDescription().isEmpty())
            widget->setAccessibleDescription(widget->toolTip());
    layOut();
    // Nothing has been edited yet, so no signal has run this. It disables the B, S, τ and Δt
    // fields to match "no background" and the unticked dead time, and hides the empty problem
    // label.
    update();
}

QLineEdit* OptionsPanel::field(const char* name, const QString& accessible,
                               const QString& placeholder, const QString& toolTip)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(accessible);
    // A placeholder is not text: an untouched field still reads as empty in numberOf().
    edit->setPlaceholderText(placeholder);
    edit->setToolTip(toolTip);
    connect(edit, &QLineEdit::textChanged, this, &OptionsPanel::update);
    return edit;
}

void OptionsPanel::createFields()
{
    timeUnit_ =
        field("time_unit", QStringLiteral("Единица времени"), QStringLiteral("например, мин"),
              meaning("Единица времени в файлах отсчётов (например, «мин»); её пишут "
                      "после T и на оси времени графика.",
                      "time-unit"));
    backgroundValue_ = field("background_value", QStringLiteral("Фон B"), QStringLiteral("B"),
                             measuredBackgroundMeaning());
    backgroundError_ =
        field("background_error", QStringLiteral("Погрешность фона S"), QStringLiteral("S: √B"),
              meaning("Погрешность фона (по умолчанию √B, если B — целое число "
                      "отсчётов, иначе 0).",
                      "background-error"));
    deadTimeValue_ = field("dead_time_value", QStringLiteral("Мёртвое время τ, с"),
                           QStringLiteral("τ, с"), deadTimeMeaning());
    interval_ = field("interval", QStringLiteral("Время счёта одного отсчёта Δt, с"),
                      QStringLiteral("Δt, с"),
                      meaning("Время счёта одного отсчёта в секундах.", "interval"));
}

void OptionsPanel::createChoices()
{
    // Both combo boxes are connected after their items are added. The first addItem() moves the
    // index from -1 to 0, and an earlier connection would run update() while deadTime_ or problem_
    // is still null.
    background_ = new QComboBox(this);
    background_->setObjectName(QStringLiteral("background"));
    background_->setAccessibleName(QStringLiteral("Фон"));
    background_->addItem(QStringLiteral("нет"));
    background_->addItem(QStringLiteral("измерен: B ± S"));
    background_->addItem(QStringLiteral("подгоняется"));
    const QString fitted =
        meaning("Фон — свободный параметр пуассоновской подгонки.", "fit-background");
    // These tooltips belong to rows of the open list; the one set on the box itself below explains
    // all three choices at once.
    background_->setItemData(measuredBackground, measuredBackgroundMeaning(), Qt::ToolTipRole);
    background_->setItemData(fittedBackground, fitted, Qt::ToolTipRole);
    background_->setToolTip(QStringLiteral("Нет: закон без фона.\nИзмерен отдельно: ")
                            + measuredBackgroundMeaning() + QStringLiteral("\nПодгоняется: ")
                            + fitted);
    connect(background_, &QComboBox::currentIndexChanged, this, &OptionsPanel::update);

    deadTime_ = new QCheckBox(QStringLiteral("Мёртвое время"), this);
    deadTime_->setObjectName(QStringLiteral("dead_time"));
    deadTime_->setToolTip(deadTimeMeaning());
    connect(deadTime_, &QCheckBox::toggled, this, &OptionsPanel::update);

    components_ = new QComboBox(this);
    components_->setObjectName(QStringLiteral("components"));
    components_->setAccessibleName(QStringLiteral("Компоненты"));
    components_->addItem(QStringLiteral("одна"));
    components_->addItem(QStringLiteral("две"));
    components_->setToolTip(QStringLiteral("Одна (одна компонента, по умолчанию) или две (две "
                                           "компоненты, два периода полураспада).\n(в командной "
                                           "строке: --model one или two)"));
    connect(components_, &QComboBox::currentIndexChanged, this, &OptionsPanel::update);

    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("options_problem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #a00000"));
}

void OptionsPanel::layOut()
{
    // Constructed with the panel as parent, the form becomes its layout, and the nested rows added
    // to it are owned through it.
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Единица времени:"), timeUnit_);
    form->addRow(QStringLiteral("Компоненты:"), components_);
    form->addRow(QStringLiteral("Фон:"), background_);
    auto* backgroundValues = new QHBoxLayout;
    backgroundValues->addWidget(backgroundValue_);
    backgroundValues->addWidget(new QLabel(QStringLiteral("±"), this));
    backgroundValues->addWidget(backgroundError_);
    form->addRow(QString(), backgroundValues);
    auto* deadTimeValues = new QHBoxLayout;
    deadTimeValues->addWidget(deadTimeValue_);
    deadTimeValues->addWidget(interval_);
    // The check box takes the place of the row's label, so it names the two fields it enables.
    form->addRow(deadTime_, deadTimeValues);
    form->addRow(problem_);
}

// Disabled fields are listed too, so the order holds whichever choices are made later. The
// constructor also walks this list to fill in the accessible descriptions.
QList<QWidget*> OptionsPanel::focusOrder() const
{
    return {timeUnit_,        components_, background_,    backgroundValue_,
            backgroundError_, deadTime_,   deadTimeValue_, interval_};
}

// Reads one field as a finite number, or returns nothing and describes the fault in problem. A
// problem already there is kept, so with several bad fields the user sees the first one read. An
// empty field is a fault here; a caller for which it is allowed must test for that first, as
// reading() does for S.
std::optional<double> OptionsPanel::numberOf(const QLineEdit& field, const QString& name,
                                             QString& problem) const
{
    const std::string text = cellTextOf(field.text()).text.toStdString();
    if (text.empty()) {
        if (problem.isEmpty())
            problem = QStringLiteral("введите ") + name;
        return std::nullopt;
    }
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [stop, fault] = std::from_chars(text.data(), end, value);
    // The number must take up the whole text: "12abc" parses as 12 but stops before the end, so it
    // is refused. A value too large for a double, such as "1e999", comes back as a fault, and
    // isfinite() turns away "inf" and "nan", which from_chars accepts.
    if (fault != std::errc() || stop != end || !std::isfinite(value)) {
        if (problem.isEmpty())
            problem = name + QStringLiteral(": нужно число, а дано «") + field.text().trimmed()
                + QStringLiteral("»");
        return std::nullopt;
    }
    return value;
}

// Builds the options from the widgets without changing them. When problem is not empty the options
// may be only partly filled, so a caller has to look at problem before using them.
OptionsPanel::Reading OptionsPanel::reading() const
{
    Reading read;
    CountingOptions& counting = read.options.counting;
    read.options.timeUnit = timeUnit_->text().trimmed().toStdString();
    // Fields that the choice does not use are skipped, though they keep their text. After a switch
    // from measured to none, a B of 12 stays in its disabled field but counting.background is left
    // unset.
    switch (background_->currentIndex()) {
    case measuredBackground:
        counting.background = numberOf(*backgroundValue_, QStringLiteral("фон B"), read.problem);
        // An empty S is the default one.
        if (!backgroundError_->text().trimmed().isEmpty())
            counting.backgroundError =
                numberOf(*backgroundError_, QStringLiteral("погрешность фона S"), read.problem);
        break;
    case fittedBackground:
        counting.fitBackground = true;
        break;
    default:
        break;
    }
    if (deadTime_->isChecked()) {
        counting.deadTime =
            numberOf(*deadTimeValue_, QStringLiteral("мёртвое время τ"), read.problem);
        counting.interval = numberOf(*interval_, QStringLiteral("время счёта Δt"), read.problem);
    }
    counting.components =
        components_->currentIndex() == 1 ? ComponentCount::two : ComponentCount::one;
    // The joint rules are asked about only when the fields could be read. A number that failed to
    // parse is left unset, and the rules would judge it as not given, hiding the real cause.
    if (read.problem.isEmpty())
        if (const auto problem = countingOptionsProblem(counting))
            read.problem = QString::fromStdString(*problem);
    return read;
}

// This hides QWidget::update(), so a plain update() inside the class refreshes the options and
// does not ask for a repaint. The signals connected to it carry a text, an index or a flag, which
// Qt drops because it takes no arguments.
void OptionsPanel::update()
{
    const bool measured = background_->currentIndex() == measuredBackground;
    backgroundValue_->setEnabled(measured);
    backgroundError_->setEnabled(measured);
    deadTimeValue_->setEnabled(deadTime_->isChecked());
    interval_->setEnabled(deadTime_->isChecked());
    const QString problem = reading().problem;
    problem_->setText(problem.isEmpty() ? QString() : QStringLiteral("Параметры: ") + problem);
    problem_->setVisible(!problem.isEmpty());
    // Emitted last, so that listeners find the fields and the label already up to date. It is sent
    // for faulty options as well, which lets a listener replace a result that no longer applies.
    emit changed();
}

}  // namespace decayfit
