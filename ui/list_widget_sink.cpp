/*
 * Lines gather in a string list and enter the widget in one call, either at an explicit flush or
 * from the destructor; failed allocations on the way become RunTimeError.
 */
#include "ui/list_widget_sink.h"

#include <QListWidget>
#include <new>

#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

[[noreturn]] void outOfMemory()
{
    throw RunTimeError(ErrorCode::OutOfMemory,
                       "недостаточно памяти: список «List1» не может принять строку");
}

}  // namespace

ListWidgetSink::ListWidgetSink(QListWidget& list) : list_(list) {}

ListWidgetSink::~ListWidgetSink()
{
    try {
        flush();
    } catch (...) {
        // The error that is unwinding the run is the one to report.
    }
}

void ListWidgetSink::append(std::string_view text)
{
    try {
        pending_.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    } catch (const std::bad_alloc&) {
        outOfMemory();
    }
}

void ListWidgetSink::flush()
{
    if (pending_.isEmpty())
        return;
    try {
        list_.addItems(pending_);
    } catch (const std::bad_alloc&) {
        // Dropped before throwing, or the destructor's flush would try the same insertion again
        // during unwinding.
        pending_.clear();
        outOfMemory();
    }
    pending_.clear();
}

}  // namespace decayfit
