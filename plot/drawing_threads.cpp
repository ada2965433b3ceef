#include "plot/drawing_threads.h"

#include <QMessageLogContext>
#include <QSemaphore>
#include <QString>
#include <QThreadPool>
#include <QtGlobal>
#include <memory>
#include <new>

#include "runtime/memory_tuning.h"

namespace decayfit {

namespace {

// Qt's raster engine needs little stack on these threads (a few buffers of
// 1024 pixels); the default would be 8 MiB of address space each.
constexpr unsigned stackBytes = 1024 * 1024;
// A thread that did start runs its first task within milliseconds.
constexpr int startWaitMilliseconds = 10000;

// Qt 6.6 and later give image conversions and large fills a pool of their own,
// which starts threads while drawing. Its switch is read once, when drawing
// first asks for that pool, so set while these threads live it keeps that work
// on the drawing thread.
constexpr char guiPoolSwitch[] = "QT_NO_GUI_THREADPOOL";

// QThread::start says with a message, and with nothing else, that a thread
// could not be made (a critical one, from qErrnoWarning); the message comes on
// the thread that asked, and this program says it in its own words.
thread_local bool warnedHere = false;
QtMessageHandler outerHandler = nullptr;

void noteWarning(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        warnedHere = true;
        return;
    }
    if (outerHandler != nullptr)
        outerHandler(type, context, text);
}

// Held by every task of the start, so that it outlives a task that never runs.
struct StartGate {
    QSemaphore started;
    QSemaphore go;
};

// Gives `count` tasks to the pool at once, so that each has a thread of its own.
// A thread that could not start keeps its task for ever, and the pool counts it
// as busy: later work would wait for it without end, and so would the pool's
// end when the application goes. So a failed start is told here, before any
// drawing.
bool startThreads(QThreadPool& pool)
{
    std::shared_ptr<StartGate> gate;
    int given = 0;
    bool failed = false;
    warnedHere = false;
    outerHandler = qInstallMessageHandler(noteWarning);
    try {
        gate = std::make_shared<StartGate>();
        for (; given < DrawingThreads::count && !warnedHere; ++given)
            pool.start([gate] {
                gate->started.release();
                gate->go.acquire();
            });
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    qInstallMessageHandler(outerHandler);
    if (!gate)
        return false;
    failed = failed || warnedHere;
    const bool allStarted = !failed && gate->started.tryAcquire(given, startWaitMilliseconds);
    gate->go.release(DrawingThreads::count);
    return allStarted;
}

}  // namespace

DrawingThreads::DrawingThreads() : guiPoolSwitchSet_(!qEnvironmentVariableIsSet(guiPoolSwitch))
{
    if (guiPoolSwitchSet_)
        qputenv(guiPoolSwitch, "1");
    tuneMalloc(MallocUse::fewThreads);
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool == nullptr) {
        error_ = "внутренняя ошибка: нет пула потоков Qt";
        return;
    }
    previousMaxThreads_ = pool->maxThreadCount();
    previousExpiry_ = pool->expiryTimeout();
    previousStackSize_ = pool->stackSize();
    pool->setMaxThreadCount(count);
    pool->setStackSize(stackBytes);
    // Threads that never expire: restarting one while drawing could fail too.
    pool->setExpiryTimeout(-1);
    if (!startThreads(*pool))
        error_ = "недостаточно памяти: поток для рисования не запускается";
}

DrawingThreads::~DrawingThreads()
{
    if (guiPoolSwitchSet_)
        qunsetenv(guiPoolSwitch);
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool == nullptr || previousMaxThreads_ == 0)
        return;
    pool->setExpiryTimeout(previousExpiry_);
    pool->setStackSize(previousStackSize_);
    pool->setMaxThreadCount(previousMaxThreads_);
}

}  // namespace decayfit
