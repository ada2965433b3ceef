// The graph «График» in the window: the chart --plot draws (DecayChart), of
// the last result, scaled into the widget with its proportions kept, or a
// sentence in its place while there is no result. Return or a double click
// asks for it in a window of its own, at the size --plot draws it.
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "fit/output/decay_plot.h"

namespace decayfit {

class DecayChart;

class ChartView : public QWidget {
    Q_OBJECT

public:
    explicit ChartView(QWidget* parent = nullptr);
    ~ChartView() override;

    void showPlot(const DecayPlot& plot);
    void showNothing(const QString& why);
    // The plot shown, when there is one (what the graph's export writes).
    const DecayPlot* plot() const { return plot_ ? &*plot_ : nullptr; }

    // What another view shows, shown here too.
    void showAsIn(const ChartView& other);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void enlargeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<DecayPlot> plot_;
    std::unique_ptr<DecayChart> chart_;
    QString nothing_;
    QPixmap drawn_;  // the chart at the widget's size, until it changes
};

}  // namespace decayfit
