// decayfit::ReportSink over a QListWidget. A run's lines are collected and go
// into the widget in one insertion, so that even 32767 rows show at once.
#pragma once

#include <QStringList>
#include <string_view>

#include "fit/run/report_sink.h"

class QListWidget;

namespace decayfit {

class ListWidgetSink : public ReportSink {
public:
    explicit ListWidgetSink(QListWidget& list);
    ListWidgetSink(const ListWidgetSink&) = delete;
    ListWidgetSink& operator=(const ListWidgetSink&) = delete;
    // Inserts what is still collected and never throws: the lines of a run
    // that fails reach the list while the stack unwinds, before the error box.
    ~ListWidgetSink() override;

    // Collects a UTF-8 line; running out of memory is a run-time error.
    void append(std::string_view text) override;
    // Inserts the collected lines after the list's last line, in order.
    void flush();

private:
    QListWidget& list_;
    QStringList pending_;
};

}  // namespace decayfit
