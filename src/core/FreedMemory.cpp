/*
 * Trims the heap in a pool task, or directly without a pool.
 */
#include "core/FreedMemory.h"

#include <QThreadPool>
#include <malloc.h>

void returnFreedMemory()
{
    if (QThreadPool* pool = QThreadPool::globalInstance())
        pool->start([] { malloc_trim(0); });
    else
        malloc_trim(0);
}
