#include "engines/ComputeThread.h"

#include <QThreadPool>

namespace {

struct OneThreadPool : QThreadPool {
    OneThreadPool() { setMaxThreadCount(1); }
};

} // namespace

void ComputeThread::run(std::function<void()> work)
{
    static OneThreadPool pool; // destroyed at exit once what it runs has ended
    pool.start(std::move(work));
}
