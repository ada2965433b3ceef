// Start-up probe, loaded into a window program with LD_PRELOAD so that the
// program itself needs no hook. When the application object is made, it
// notes the time and watches for the first top-level window to be exposed;
// once that window has been painted it writes
//     <application ns> <shown ns> <paint events>\n
// (CLOCK_MONOTONIC) to the file named by WINDOW_PROBE_FILE and quits the
// event loop, so that the program ends as if its window were closed.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>

namespace {

std::int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

class StartProbe : public QObject {
public:
    StartProbe(std::string path, std::int64_t applicationNs)
        : QObject(QCoreApplication::instance()), path_(std::move(path)),
          applicationNs_(applicationNs)
    {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints_;
        } else if (event->type() == QEvent::Expose && !armed_) {
            const auto* window = qobject_cast<QWindow*>(watched);
            if (window != nullptr && window->isTopLevel() && window->isExposed()) {
                // The expose is handled (and the window painted) before a
                // zero timer fires.
                armed_ = true;
                QTimer::singleShot(0, this, [this] { shown(); });
            }
        }
        return false;
    }

private:
    void shown()
    {
        if (paints_ == 0 && ++waits_ < 1000) {  // painted on a later update
            QTimer::singleShot(0, this, [this] { shown(); });
            return;
        }
        const std::string line = std::to_string(applicationNs_) + ' '
            + std::to_string(monotonicNs()) + ' ' + std::to_string(paints_) + '\n';
        std::FILE* file = std::fopen(path_.c_str(), "w");
        const bool written =
            file != nullptr && std::fwrite(line.data(), 1, line.size(), file) == line.size();
        if (file == nullptr || std::fclose(file) != 0 || !written)
            std::perror("window probe");
        QCoreApplication::quit();
    }

    std::string path_;
    std::int64_t applicationNs_;
    bool armed_ = false;
    int paints_ = 0;
    int waits_ = 0;
};

void startProbe()
{
    const std::int64_t applicationNs = monotonicNs();
    const char* path = std::getenv("WINDOW_PROBE_FILE");
    if (path == nullptr)
        return;
    auto* app = QCoreApplication::instance();
    app->installEventFilter(new StartProbe(path, applicationNs));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
