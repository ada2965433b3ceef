/*
 * Shows a fitted result, a reason for having none, or an error. All three pass through showLine(),
 * setWarnings() and setDetails(), so a new state replaces the texts of the last one. showLine()
 * also records whether the line is a quote, which decides its font and whether copyLine() may put
 * it on the clipboard. The toggle alone folds and unfolds the details, so they stay as the user
 * left them from one result to the next.
 */
#include "ui/measurements/result_panel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "fit/output/result_text_parts.h"

namespace decayfit {

namespace {

constexpr double quoteFontScale = 1.5;

}  // namespace

ResultPanel::ResultPanel(QWidget* parent)
    : QGroupBox(QStringLiteral("Результат для отчёта"), parent)
{
    setObjectName(QStringLiteral("result"));
    // The panel is named; its line is read as the text it holds.
    setAccessibleName(QStringLiteral("Результат для отчёта"));
    setAccessibleDescription(QStringLiteral(
        "Период полураспада для отчёта с погрешностью, интервалом и способом подгонки, его "
        "предупреждения и подробности подгонки"));

    line_ = new QLabel(this);
    line_->setObjectName(QStringLiteral("quote"));
    line_->setWordWrap(true);
    // Keeps a "<" in the text as a character; by default QLabel guesses and may take it for
    // markup.
    line_->setTextFormat(Qt::PlainText);
    line_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Must follow setTextInteractionFlags(), which sets a click-only focus policy of its own. With
    // this one the Tab key reaches the line, as focusOrder() expects.
    line_->setFocusPolicy(Qt::StrongFocus);
    line_->setAccessibleDescription(QStringLiteral("Строка для отчёта"));

    copy_ = new QPushButton(QStringLiteral("Копировать"), this);
    copy_->setObjectName(QStringLiteral("copy_quote"));
    copy_->setAccessibleDescription(
        QStringLiteral("Копирует строку для отчёта в буфер обмена как обычный текст"));
    copy_->setToolTip(copy_->accessibleDescription());
    connect(copy_, &QPushButton::clicked, this, &ResultPanel::copyLine);

    warnings_ = new QLabel(this);
    warnings_->setObjectName(QStringLiteral("quote_warnings"));
    warnings_->setWordWrap(true);
    warnings_->setTextFormat(Qt::PlainText);
    warnings_->setStyleSheet(QStringLiteral("color: #8a4b00"));
    warnings_->setAccessibleDescription(QStringLiteral("Предупреждения к строке для отчёта"));

    detailsToggle_ = new QToolButton(this);
    detailsToggle_->setObjectName(QStringLiteral("details_toggle"));
    detailsToggle_->setText(QStringLiteral("Подробности"));
    detailsToggle_->setCheckable(true);
    detailsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    detailsToggle_->setArrowType(Qt::RightArrow);
    detailsToggle_->setAutoRaise(true);
    detailsToggle_->setAccessibleDescription(QStringLiteral(
        "Показывает или скрывает прямую МНК, пуассоновскую подгонку, χ² и модели отсчётов"));
    detailsToggle_->setToolTip(detailsToggle_->accessibleDescription());

    details_ = new QPlainTextEdit(this);
    details_->setObjectName(QStringLiteral("details"));
    details_->setReadOnly(true);
    details_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    details_->setAccessibleName(QStringLiteral("Подробности подгонки"));
    details_->setAccessibleDescription(
        QStringLiteral("Прямая МНК по ln y, пуассоновская подгонка, χ² и модели отсчётов"));
    // Hidden at first, in step with the unchecked toggle and its right arrow; the handler below
    // changes arrow and visibility together.
    details_->setVisible(false);
    connect(detailsToggle_, &QToolButton::toggled, this, [this](bool shown) {
        detailsToggle_->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
        details_->setVisible(shown);
    });

    auto* top = new QHBoxLayout;
    top->addWidget(line_, 1);
    top->addWidget(copy_, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(warnings_);
    layout->addWidget(detailsToggle_, 0, Qt::AlignLeft);
    layout->addWidget(details_, 1);
    // Starts with no line, no warnings and both buttons disabled. It needs every widget above to
    // exist.
    showWaiting(QString());
}

QList<QWidget*> ResultPanel::focusOrder() const
{
    return {line_, copy_, detailsToggle_, details_};
}

void ResultPanel::showLine(const QString& text, bool quote)
{
    // Starts from the panel's font and not from the label's own, which may already be enlarged: a
    // 10-point font gives 15 each time, where scaling the label's would go on to 22.5.
    QFont font = this->font();
    if (quote) {
        font.setPointSizeF(font.pointSizeF() * quoteFontScale);
        font.setBold(true);
    }
    line_->setFont(font);
    // Removes the red left by an earlier showError().
    line_->setStyleSheet(QString());
    line_->setText(text);
    hasQuote_ = quote;
    copy_->setEnabled(quote);
}

void ResultPanel::setWarnings(const QString& text)
{
    warnings_->setText(text);
    warnings_->setVisible(!text.isEmpty());
    // Read as its text; empty, a label in a group box would take the box's name.
    warnings_->setAccessibleName(text.isEmpty() ? QStringLiteral("Предупреждений нет") : text);
}

void ResultPanel::setDetails(const QString& details)
{
    details_->setPlainText(details);
    // Without details there is nothing to unfold, so the toggle is disabled.
    detailsToggle_->setEnabled(!details.isEmpty());
}

// With hasQuote false the line is still shown, but in the ordinary font and not for copying.
// Warnings become one bulleted line each; with none the joined text is empty and setWarnings()
// hides the label.
void ResultPanel::showResult(const ResultTextParts& parts, bool hasQuote)
{
    showLine(QString::fromStdString(parts.quote), hasQuote);
    QStringList warnings;
    for (const std::string& warning : parts.warnings)
        warnings << QStringLiteral("• ") + QString::fromStdString(warning);
    setWarnings(warnings.join(QLatin1Char('\n')));
    setDetails(QString::fromStdString(parts.details));
}

void ResultPanel::showWaiting(const QString& reason)
{
    showLine(reason, false);
    setWarnings(QString());
    setDetails(QString());
}

void ResultPanel::showError(const QString& text)
{
    showWaiting(text);
    // Set after showWaiting(), because showLine() clears the style sheet on its way.
    line_->setStyleSheet(QStringLiteral("color: #a00000"));
}

QString ResultPanel::line() const
{
    return line_->text();
}

void ResultPanel::copyLine() const
{
    // The button is disabled without a quote; this check holds a direct call to the same rule, so
    // a reason or an error does not replace what is on the clipboard.
    if (hasQuote_)
        QGuiApplication::clipboard()->setText(line_->text());
}

}  // namespace decayfit
