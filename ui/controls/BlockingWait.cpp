/*
 * Runs a nested event loop until a single-shot timer quits it.
 */
#include "BlockingWait.h"

#include <QEventLoop>
#include <QTimer>

void BlockingWait(int ms) {
    if (ms <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
