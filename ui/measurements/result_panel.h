// The panel «Результат для отчёта»: the line to quote in large type as text
// a screen reader reads, «Копировать» (the line as plain text to the
// clipboard), its warnings below it, and the details (the line fit, the
// Poisson fit, χ², the models) folded under it. While the fit waits for the
// table, or when it failed, the line says why.
#pragma once

#include <QGroupBox>
#include <QString>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace decayfit {

struct ResultTextParts;

class ResultPanel : public QGroupBox {
    Q_OBJECT

public:
    explicit ResultPanel(QWidget* parent = nullptr);

    void showResult(const ResultTextParts& parts, bool hasQuote);
    // Why there is no result yet: the table or the options wait for an edit.
    void showWaiting(const QString& reason);
    // The error that stopped the fit, as the command line words it.
    void showError(const QString& text);

    // The line as shown, which «Копировать» copies.
    QString line() const;
    bool hasQuote() const { return hasQuote_; }
    void copyLine() const;

    QList<QWidget*> focusOrder() const;

private:
    void showLine(const QString& text, bool quote);
    void setWarnings(const QString& text);
    void setDetails(const QString& details);

    QLabel* line_ = nullptr;
    QPushButton* copy_ = nullptr;
    QLabel* warnings_ = nullptr;
    QToolButton* detailsToggle_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
    bool hasQuote_ = false;
};

}  // namespace decayfit
