// The analysis options as widgets: the unit of the times, the background
// (none, measured apart as B ± S, or fitted), the counter's dead time τ with
// its counting interval Δt, and one or two components. Each says in its
// tooltip what --help says of its option; the rules the options obey
// together are the command line's own (countingOptionsProblem).
#pragma once

#include <QGroupBox>
#include <QString>
#include <optional>

#include "fit/analysis/analysis_options.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace decayfit {

class OptionsPanel : public QGroupBox {
    Q_OBJECT

public:
    explicit OptionsPanel(QWidget* parent = nullptr);

    // The options as set, or what is wrong with them (also shown below them).
    struct Reading {
        AnalysisOptions options;
        QString problem;  // empty when the options make a model
    };
    Reading reading() const;

    // The widgets in the order the Tab key takes them.
    QList<QWidget*> focusOrder() const;

signals:
    void changed();

private:
    QLineEdit* field(const char* name, const QString& accessible, const QString& placeholder,
                     const QString& toolTip);
    void createFields();
    void createChoices();
    void layOut();
    void update();
    std::optional<double> numberOf(const QLineEdit& field, const QString& name,
                                   QString& problem) const;

    QLineEdit* timeUnit_ = nullptr;
    QComboBox* background_ = nullptr;
    QLineEdit* backgroundValue_ = nullptr;
    QLineEdit* backgroundError_ = nullptr;
    QCheckBox* deadTime_ = nullptr;
    QLineEdit* deadTimeValue_ = nullptr;
    QLineEdit* interval_ = nullptr;
    QComboBox* components_ = nullptr;
    QLabel* problem_ = nullptr;
};

}  // namespace decayfit
